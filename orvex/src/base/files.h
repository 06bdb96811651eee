#pragma once
// Whole files, as the engine reads and writes them.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvex {

// The file's bytes; InputError "<path>: cannot open the file: no such file" (or the reason),
// "<path>: the file is larger than <n> MiB" beyond the bound, or a read error.
std::string ReadWholeFile(const std::string& path, std::size_t max_bytes);
// The same for a text the engine keeps (with the scenario): it and its name must be UTF-8.
std::string ReadTextFile(const std::string& path, std::size_t max_bytes);
// The extension of the path's last name, from its last '.', in lower case ("" without one).
std::string LowerExtension(std::string_view path);
// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view text);
// Writes the text beside the target and renames it over the target, so the file is complete
// or as it was when the call returns; InputError "<path>: cannot be written: <reason>".
void WriteWholeFile(const std::string& path, std::string_view text);

}  // namespace orvex

namespace orvex {

// A file name as a caller confined to `folder` may open it: relative names lie within the
// folder; the result is the file's real path (every link on it followed, also a dangling one
// at its end), which must lie strictly within the folder's real path. InputError for an
// empty name, a NUL byte, a ".." part, or a path that leads out of the folder (named, or
// through a link); also when the folder itself is not an absolute path to a folder.
std::string ConfinedPath(const std::string& folder, const std::string& file);

}  // namespace orvex
