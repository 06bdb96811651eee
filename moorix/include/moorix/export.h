#pragma once
// Symbols of the docking controller library seen by its clients.
#define MOORIX_API __attribute__((visibility("default")))
