// Whole files as the engine reads them: one opening, what is not a plain file refused without
// waiting on it, the size bound kept.
#include "base/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/types.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string Refusal(const std::string& path, std::size_t max_bytes) {
    try {
        ReadWholeFile(path, max_bytes);
    } catch (const InputError& e) {
        return e.what();
    }
    return "read";
}

TEST(ReadWholeFile, ReadsAFileAndRefusesWhatIsNoPlainFileOrTooLarge) {
    const fs::path dir = fs::temp_directory_path() / ("orvex_files_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "f.txt").string();
    std::ofstream(file) << std::string(3 << 20, 'x');
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    EXPECT_EQ(ReadWholeFile(file, 4 << 20).size(), std::size_t{3} << 20);
    EXPECT_EQ(Refusal(file, 2 << 20), file + ": the file is larger than 2 MiB");
    // A FIFO would block a reader until something writes to it: refused at once.
    EXPECT_EQ(Refusal(fifo, 1 << 20), fifo + ": cannot open the file: not a file");
    EXPECT_EQ(Refusal(dir.string(), 1 << 20), dir.string() + ": cannot open the file: not a file");
    EXPECT_EQ(Refusal((dir / "none").string(), 1 << 20),
              (dir / "none").string() + ": cannot open the file: no such file");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orvex
