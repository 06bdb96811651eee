#pragma once
// Shared by the engine's benchmarks: reproducible random numbers, element set checksums, and
// the seconds a Python baseline script measured.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace orvex::bench {

// splitmix64: the same sets on every run and every machine.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    double Uniform(double lo, double hi) {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return lo + (hi - lo) * static_cast<double>(z >> 11) * 0x1.0p-53;
    }

  private:
    uint64_t state_;
};

// Writes the modulo-10 checksum of a 69-column element set line into its last column.
inline void SetChecksum(char* line) {
    int sum = 0;
    for (int i = 0; i < 68; ++i) {
        if (line[i] >= '0' && line[i] <= '9') sum += line[i] - '0';
        if (line[i] == '-') ++sum;
    }
    line[68] = static_cast<char>('0' + sum % 10);
}

// Runs bench/orvex/<script> with Debian's interpreter and returns the seconds it printed
// (negative on failure).
inline double PythonSeconds(const std::string& script, const std::string& arguments) {
    const std::filesystem::path path = std::filesystem::path(__FILE__).parent_path() / script;
    const std::string command = "/usr/bin/python3 '" + path.string() + "' " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[128] = {};
    const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
    const int status = pclose(pipe);
    if (!read || status != 0) return -1;
    return std::strtod(buffer, nullptr);
}

}  // namespace orvex::bench
