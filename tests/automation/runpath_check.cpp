// Reads the library search path (DT_RUNPATH and DT_RPATH) of every ELF executable and shared
// library under the given directories and fails when any entry is empty or relative: the
// loader reads an empty entry as the current directory and a relative one against it, so a
// library dropped where a program is started would be loaded. Every entry must be
// $ORIGIN-relative. Prints each file's path list; exit status 1 on a bad entry, 2 on a file it
// cannot read. "--skip <directory>" leaves out a tree that holds another project's binaries. Prints
// each file's path list; exit status 1 on a bad entry, 2 on a file it cannot read.
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{1} << 31;  // 2 GiB

struct Finding {
    bool is_elf = false;
    std::vector<std::string> paths;  // each DT_RUNPATH / DT_RPATH string
};

template <class T>
bool ReadAt(const std::string& bytes, std::uint64_t offset, T& out) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

// The search-path strings of one 64-bit little-endian ELF image, through its section table
// (the dynamic section and the string table it links to). Nullopt when the image is damaged.
std::optional<Finding> Inspect(const std::string& bytes) {
    Finding finding;
    if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) {
        return finding;
    }
    Elf64_Ehdr header;
    if (bytes[EI_CLASS] != ELFCLASS64 || !ReadAt(bytes, 0, header)) return std::nullopt;
    if (header.e_type != ET_EXEC && header.e_type != ET_DYN) return finding;  // objects
    finding.is_elf = true;
    if (header.e_shentsize != sizeof(Elf64_Shdr)) return std::nullopt;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (!ReadAt(bytes, header.e_shoff + i * sizeof(Elf64_Shdr), sections[i])) {
            return std::nullopt;
        }
    }
    for (const Elf64_Shdr& dynamic : sections) {
        if (dynamic.sh_type != SHT_DYNAMIC) continue;
        if (dynamic.sh_link >= sections.size()) return std::nullopt;
        const Elf64_Shdr& strings = sections[dynamic.sh_link];
        for (std::uint64_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            if (!ReadAt(bytes, dynamic.sh_offset + at, entry)) return std::nullopt;
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag != DT_RUNPATH && entry.d_tag != DT_RPATH) continue;
            const std::uint64_t start = strings.sh_offset + entry.d_un.d_val;
            if (entry.d_un.d_val >= strings.sh_size || start >= bytes.size()) {
                return std::nullopt;
            }
            const std::size_t end = bytes.find('\0', start);
            if (end == std::string::npos) return std::nullopt;
            finding.paths.push_back(bytes.substr(start, end - start));
        }
    }
    return finding;
}

// Splits a search path at ':' keeping empty entries.
std::vector<std::string> Entries(const std::string& path) {
    std::vector<std::string> entries;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = path.find(':', from);
        entries.push_back(path.substr(from, colon - from));
        if (colon == std::string::npos) return entries;
        from = colon + 1;
    }
}

// $ORIGIN itself or a path below or beside it.
bool IsOriginRelative(const std::string& entry) {
    for (const std::string origin : {"$ORIGIN", "${ORIGIN}"}) {
        if (entry.rfind(origin, 0) == 0 &&
            (entry.size() == origin.size() || entry[origin.size()] == '/')) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> roots, skipped;
    for (int a = 1; a < argc; ++a) {
        if (std::string(argv[a]) == "--skip" && a + 1 < argc) {
            skipped.push_back(fs::weakly_canonical(argv[++a]));
        } else {
            roots.emplace_back(argv[a]);
        }
    }
    if (roots.empty()) {
        std::cerr << "usage: runpath_check <directory>... [--skip <directory>]...\n";
        return 2;
    }
    int status = 0;
    std::size_t checked = 0;
    for (const fs::path& root : roots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;  // a tree not built, e.g. no install yet
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                const fs::path here = fs::weakly_canonical(it->path(), ec);
                for (const fs::path& skip : skipped) {
                    if (here == skip) it.disable_recursion_pending();
                }
                continue;
            }
            if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
            const std::uintmax_t size = it->file_size(ec);
            if (ec || size < EI_NIDENT || size > kMaxFileBytes) continue;
            std::ifstream file(it->path(), std::ios::binary);
            char magic[SELFMAG] = {};
            if (!file.read(magic, SELFMAG) || std::memcmp(magic, ELFMAG, SELFMAG) != 0) continue;
            file.seekg(0);
            std::string bytes(static_cast<std::size_t>(size), '\0');
            if (!file.read(bytes.data(), static_cast<std::streamsize>(size))) {
                std::cerr << it->path().string() << ": cannot be read\n";
                status = 2;
                continue;
            }
            const std::optional<Finding> finding = Inspect(bytes);
            if (!finding) {
                std::cerr << it->path().string() << ": damaged ELF section table\n";
                status = 2;
                continue;
            }
            if (!finding->is_elf) continue;
            ++checked;
            for (const std::string& path : finding->paths) {
                std::cout << it->path().string() << ": \"" << path << "\"\n";
                for (const std::string& entry : Entries(path)) {
                    if (IsOriginRelative(entry)) continue;
                    status = 1;
                    std::cerr << it->path().string() << ": search path \"" << path
                              << "\" has the entry \"" << entry << "\": "
                              << (entry.empty() ? "an empty entry is the current directory"
                                                : "only $ORIGIN-relative entries are allowed")
                              << "\n";
                    break;  // one report per path
                }
            }
        }
        if (ec) {
            std::cerr << root.string() << ": " << ec.message() << "\n";
            status = 2;
        }
    }
    std::cout << checked << " ELF executables and shared libraries checked\n";
    if (checked == 0) {
        std::cerr << "no ELF executable or shared library found\n";
        return 2;
    }
    return status;
}
