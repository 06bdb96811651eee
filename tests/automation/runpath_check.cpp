// Reads the library search path (DT_RUNPATH and DT_RPATH) of every ELF executable and shared
// library under the given trees (a build tree, an install prefix) and fails unless each entry
// is $ORIGIN-relative and names a folder of the same tree that holds one of the tree's
// libraries (lib*.so*): the loader reads an empty entry as the current directory and a relative
// one against it, and a folder outside the tree, or one without our libraries, may hold anybody's
// library of the same name. A tree inside another is checked as its own. Prints each entry and
// the folder it resolves to; exit status 1 on a bad entry, 2 on a file it cannot read.
// "--skip <directory>" leaves out a tree that holds another project's binaries.
#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{1} << 31;  // 2 GiB

struct Finding {
    bool is_elf = false;
    bool is_shared = false;          // ET_DYN: a shared library, or a position-independent program
    std::vector<std::string> paths;  // each DT_RUNPATH / DT_RPATH string
};

// An ELF binary of a tree and its search paths.
struct Binary {
    fs::path file;
    fs::path tree;
    std::vector<std::string> paths;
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
    finding.is_shared = header.e_type == ET_DYN;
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

// What follows "$ORIGIN" in an entry that is $ORIGIN itself or a path below or beside it.
std::optional<std::string> BelowOrigin(const std::string& entry) {
    for (const std::string origin : {"$ORIGIN", "${ORIGIN}"}) {
        if (entry.rfind(origin, 0) == 0 &&
            (entry.size() == origin.size() || entry[origin.size()] == '/')) {
            return entry.substr(origin.size());
        }
    }
    return std::nullopt;
}

// The folder an $ORIGIN-relative entry names for a binary in `folder`, as the loader reaches it.
fs::path Resolve(const fs::path& folder, const std::string& below_origin) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(folder.string() + below_origin, ec);
    if (ec) resolved = fs::path(folder.string() + below_origin).lexically_normal();
    while (!resolved.has_filename() && resolved.has_relative_path()) {
        resolved = resolved.parent_path();  // trailing slashes
    }
    return resolved;
}

bool IsWithin(const fs::path& path, const fs::path& tree) {
    return std::mismatch(tree.begin(), tree.end(), path.begin(), path.end()).first == tree.end();
}

bool IsLibraryName(const std::string& name) {
    return name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos;
}

// Why an entry is refused, or empty when it names a folder of the tree that holds libraries.
std::string Refusal(const std::string& entry, const Binary& binary,
                    const std::set<fs::path>& library_folders, fs::path& resolved) {
    if (entry.empty()) return "an empty entry is the current directory";
    const std::optional<std::string> below = BelowOrigin(entry);
    if (!below) return "only $ORIGIN-relative entries are allowed";
    resolved = Resolve(binary.file.parent_path(), *below);
    if (!IsWithin(resolved, binary.tree)) {
        return "it resolves to " + resolved.string() + ", outside the tree " + binary.tree.string();
    }
    if (!library_folders.contains(resolved)) {
        return "it resolves to " + resolved.string() + ", which holds none of the tree's libraries";
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> trees, skipped;
    for (int a = 1; a < argc; ++a) {
        if (std::string(argv[a]) == "--skip" && a + 1 < argc) {
            skipped.push_back(fs::weakly_canonical(argv[++a]));
        } else {
            trees.emplace_back(argv[a]);
        }
    }
    if (trees.empty()) {
        std::cerr << "usage: runpath_check <tree>... [--skip <directory>]...\n";
        return 2;
    }
    for (fs::path& tree : trees) tree = fs::weakly_canonical(tree);
    int status = 0;
    std::vector<Binary> binaries;
    std::set<fs::path> library_folders;
    for (const fs::path& tree : trees) {
        std::error_code ec;
        if (!fs::is_directory(tree, ec)) continue;  // a tree not built, e.g. no install yet
        for (auto it = fs::recursive_directory_iterator(tree, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                const fs::path here = fs::weakly_canonical(it->path(), ec);
                for (const std::vector<fs::path>* others : {&skipped, &trees}) {
                    for (const fs::path& other : *others) {
                        if (here == other) it.disable_recursion_pending();
                    }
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
            const fs::path path = fs::weakly_canonical(it->path(), ec);
            if (finding->is_shared && IsLibraryName(path.filename().string())) {
                library_folders.insert(path.parent_path());
            }
            binaries.push_back({path, tree, finding->paths});
        }
        if (ec) {
            std::cerr << tree.string() << ": " << ec.message() << "\n";
            status = 2;
        }
    }
    for (const Binary& binary : binaries) {
        for (const std::string& path : binary.paths) {
            std::cout << binary.file.string() << ": \"" << path << "\"\n";
            for (const std::string& entry : Entries(path)) {
                fs::path resolved;
                const std::string refusal = Refusal(entry, binary, library_folders, resolved);
                if (refusal.empty()) {
                    std::cout << "    \"" << entry << "\" -> " << resolved.string() << "\n";
                    continue;
                }
                status = 1;
                std::cerr << binary.file.string() << ": search path \"" << path
                          << "\" has the entry \"" << entry << "\": " << refusal << "\n";
            }
        }
    }
    std::cout << binaries.size() << " ELF executables and shared libraries checked\n";
    if (binaries.empty()) {
        std::cerr << "no ELF executable or shared library found\n";
        return 2;
    }
    return status;
}
