// The fuzzy runtime used from many threads at once, each with its own handles: whole studies
// on a pool of threads and, beside them, failing loads whose diagnostics each thread reads
// as its own. Built also under ThreadSanitizer by scripts/tsan.sh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ftrun32/ftrun32.h"
#include "study.h"

namespace dock {
namespace {

namespace fs = std::filesystem;

TEST(StudyThreads, HandlesAndDiagnosticsPerThread) {
    const fs::path dir =
        fs::temp_directory_path() / ("study_threads_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    constexpr int kThreads = 6;
    std::vector<std::string> bad(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        bad[i] = (dir / ("bad" + std::to_string(i) + ".fcl")).string();
        std::ofstream(bad[i]) << "FUNCTION_BLOCK b" << i << "\nVAR_INPUT\n"
                              << std::string(i + 1, ' ') << "x : NUMBER;\n";
    }
    const Study s =
        ParseStudy("cases = 24\nseed = 3\nrules = \"" DOCK_EXAMPLES
                   "/docking.fcl\"\nwaypoints = \"" DOCK_EXAMPLES
                   "/waypoints.xml\"\n[initial.offset]\ny = { normal = [0, 5] }\nx = 150\n"
                   "[errors]\nnav_distance_sigma = 0.05\n",
                   "threads.toml", "");
    std::vector<CaseRow> one;
    std::atomic<int> wrong{0};
    std::thread study([&] { one = RunStudy(s, 0, s.cases, 4); });
    std::vector<std::thread> loaders;
    for (int i = 0; i < kThreads; ++i) {
        loaders.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                int32_t handle = 0;
                if (ftrOpen(0, bad[i].c_str(), &handle) != 0) ++wrong;
                const FtrDiagnostic* d = ftrLastError();
                // Each thread sees its own file and its own column: NUMBER after i+1 spaces and "x
                // : ".
                if (std::string(d->file) != bad[i] || d->line != 3 || d->column != i + 6) ++wrong;
                int32_t good = 0;
                if (ftrOpen(0, DOCK_EXAMPLES "/docking.fcl", &good) == 0) ++wrong;
                double v = 0;
                int32_t flag = 0;
                ftrSetShellValue(good, 0, 0.01 * round);
                if (ftrGetShellValue(good, 6, &v, &flag) == 0) ++wrong;
                if (ftrClose(good) == 0) ++wrong;
            }
        });
    }
    study.join();
    for (std::thread& t : loaders) t.join();
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_EQ(one.size(), 24U);
    std::vector<std::string> a, b;
    for (const CaseRow& r : one) a.push_back(CsvLine(r));
    for (const CaseRow& r : RunStudy(s, 0, s.cases, 1)) b.push_back(CsvLine(r));
    EXPECT_EQ(a, b);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace dock
