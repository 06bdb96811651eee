// moorix-dock: flies a docking approach with the fuzzy docking controller in closed loop.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "run.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = dock::DockMain(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
    // A summary that cannot be written out (a full disk) fails the run, with the reason.
    errno = 0;
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0) {
        const int err = errno;
        std::cerr << "moorix-dock: cannot write the standard output"
                  << (err != 0 ? ": " + std::error_code(err, std::generic_category()).message()
                               : std::string())
                  << '\n';
        return 2;
    }
    return status;
}
