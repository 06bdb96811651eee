#pragma once
// Symbols of the automation runtime seen by the libraries and programs that use it.
#define AUTOMATION_API __attribute__((visibility("default")))
