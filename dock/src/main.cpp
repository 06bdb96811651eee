// moorix-dock: flies a docking approach with the fuzzy docking controller in closed loop.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "run.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return dock::DockMain(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
