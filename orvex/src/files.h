#pragma once
// Whole files, as the engine reads and writes them.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvex {

// The file's bytes; InputError "<path>: cannot open the file: no such file" (or the reason),
// "<path>: the file is larger than <n> MiB" beyond the bound, or a read error.
std::string ReadWholeFile(const std::string& path, std::size_t max_bytes);
// Writes the text beside the target and renames it over the target, so the file is complete
// or absent when the call returns; InputError with the reason on failure.
void WriteWholeFile(const std::string& path, std::string_view text);

}  // namespace orvex
