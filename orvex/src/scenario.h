#pragma once
// The scenario the engine keeps: its settings and its objects.
#include <string>

#include "types.h"

namespace orvex {

class Scenario {
public:
    std::string name = "Scenario1";
};

}  // namespace orvex
