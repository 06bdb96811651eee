/*
 * Keeps marked classes visible outside the library when default visibility is hidden.
 */
#pragma once
#define TELVANE_API __attribute__((visibility("default")))
