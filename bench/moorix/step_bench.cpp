// One control step (EpochSecond, then the Z, Y and X engines) with the docking rule base, for
// thrust and pulse engines, with all three files on and all off, beside fwrite alone of the
// bytes the files receive. The files add (on - off) per step; the fwrite benchmark is what
// the same bytes cost through the C library. Every so many steps both restart their files,
// so the benchmark's files stay small. The time of one iteration is the time of one step.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "moorix/moorix.h"

namespace {

constexpr int kSteps = 4096;  // the inputs repeat after this many steps; files restart too

struct Input {
    double t, x, xv, y, yv, z, zv;
};

// An approach from 150 m out, with lateral offsets that wander and shrink.
const std::vector<Input>& Inputs() {
    static const std::vector<Input> inputs = [] {
        std::vector<Input> v;
        for (int i = 0; i < kSteps; ++i) {
            const double t = i * 0.5;
            const double fade = 1.0 - i / double(kSteps);
            v.push_back({t, 150 * fade + 0.3, -0.0366 - 0.01 * std::sin(t / 7),
                         8 * fade * std::cos(t / 40), -0.2 * fade * std::sin(t / 40),
                         -5 * fade * std::cos(t / 55), 0.09 * fade * std::sin(t / 55)});
        }
        return v;
    }();
    return inputs;
}

// A folder on a memory file system where there is one, so that the disk's write-back does
// not stall the runs at random; in the system's temporary folder otherwise. Removed at exit.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        const std::filesystem::path root = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        path = (root / "moorix-bench-XXXXXX").string();
        if (!mkdtemp(path.data())) throw std::runtime_error("mkdtemp failed");
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::string& Scratch() {
    static const ScratchFolder folder;
    return folder.path;
}

struct Controller {
    moorix::Moorix m;
    bool files;

    Controller(bool pulse, bool with_files, const std::string& tag) : files(with_files) {
        m.SetArticulationFile(automation::Variant(with_files));
        m.SetTraceFile(automation::Variant(with_files));
        m.SetFTFile(automation::Variant(with_files));
        if (with_files) {
            m.SetArticulationFilePath(Scratch() + "/" + tag + ".art");
            m.SetTraceFilePath(Scratch() + "/" + tag + ".csv");
            m.SetFTFilePath(Scratch() + "/" + tag + ".rec");
        }
        m.SetEngineType(pulse ? moorix::EngType::Pulse : moorix::EngType::Thrust);
        m.SetPulseEngineNewtons(20);
        m.SetFuzzyEvalFreq(10);
        std::string serr;
        if (!m.LoadFuzzySystem(MOORIX_DOCKING_RULES, serr)) throw std::runtime_error(serr);
    }

    double Step(const Input& in) {
        double x = in.x, xv = in.xv, y = in.y, yv = in.yv, z = in.z, zv = in.zv;
        int16_t zi = 0, yi = 0, xi = 0;
        std::string serr;
        m.SetEpochSecond(in.t);
        double sum = m.FuzzyZEngine(x, z, zv, zi, serr);
        sum += m.FuzzyYEngine(x, y, yv, yi, serr);
        sum += m.FuzzyXEngine(xv, x, xi, serr);
        return sum;
    }

    // Closes the files; the next line creates each anew.
    void Restart() {
        if (!files) return;
        m.ArticulationWriter()->CloseFile();
        m.TraceWriter()->CloseFile();
        m.RecordWriter()->CloseFile();
    }
};

void Step(benchmark::State& state, bool pulse, bool files) {
    Controller c(pulse, files, pulse ? "pulse" : "thrust");
    const auto& inputs = Inputs();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.Step(inputs[i]));
        if (++i == inputs.size()) {
            i = 0;
            c.Restart();
        }
    }
}

// The lines each step adds to each file, captured from one pass with the files on.
struct StepBytes {
    std::vector<std::vector<std::string>> articulation, trace, record;
};

std::vector<std::string> Lines(const std::string& path, std::size_t skip) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end + 2 - at));
        at = end + 2;
    }
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(skip));
    return lines;
}

const StepBytes& Captured(bool pulse) {
    static StepBytes captured[2];
    StepBytes& bytes = captured[pulse];
    if (!bytes.trace.empty()) return bytes;
    const std::string tag = pulse ? "capture-pulse" : "capture-thrust";
    std::vector<bool> evaluated;
    {
        Controller c(pulse, true, tag);
        for (const Input& in : Inputs()) {
            c.Step(in);
            evaluated.push_back(c.m.State().EvaluateNow);
        }
        c.Restart();
    }
    const auto art = Lines(Scratch() + "/" + tag + ".art", 9);
    const auto trace = Lines(Scratch() + "/" + tag + ".csv", 2);
    const auto rec = Lines(Scratch() + "/" + tag + ".rec", 2);
    std::size_t r = 0;
    for (int s = 0; s < kSteps; ++s) {
        bytes.articulation.emplace_back(art.begin() + 6 * s, art.begin() + 6 * s + 6);
        bytes.trace.push_back({trace[static_cast<std::size_t>(s)]});
        std::vector<std::string> rec_lines;
        if (evaluated[static_cast<std::size_t>(s)]) {
            rec_lines = {rec[r], rec[r + 1]};
            r += 2;
        }
        bytes.record.push_back(rec_lines);
    }
    if (r != rec.size() || art.size() != 6u * kSteps || trace.size() != kSteps) {
        throw std::runtime_error("captured lines do not match the steps");
    }
    return bytes;
}

// fwrite alone of the same lines to three files of the same folder, one call a line,
// restarting as above. Each stream has a buffer of the writers' size, so that both write the
// files in blocks of the same size; a created articulation file opens with the same lines.
void Fwrite(benchmark::State& state, bool pulse) {
    const StepBytes& bytes = Captured(pulse);
    const std::string base = Scratch() + "/fwrite-" + (pulse ? "pulse" : "thrust");
    constexpr std::size_t kBuffer = moorix::LineFileWriter::kBufferSize;
    static const std::string kOpening = "SPREADSHEET\r\n\r\n";
    std::vector<char> buffers[3] = {std::vector<char>(kBuffer), std::vector<char>(kBuffer),
                                    std::vector<char>(kBuffer)};
    FILE* files[3] = {};
    auto open = [&] {
        for (int f = 0; f < 3; ++f) {
            if (files[f]) std::fclose(files[f]);
            files[f] = std::fopen((base + std::to_string(f)).c_str(), "wb");
            if (!files[f] || std::setvbuf(files[f], buffers[f].data(), _IOFBF, kBuffer) != 0) {
                throw std::runtime_error("cannot create " + base + std::to_string(f));
            }
        }
        std::fwrite(kOpening.data(), 1, kOpening.size(), files[0]);
    };
    open();
    std::size_t s = 0;
    for (auto _ : state) {
        for (const auto& l : bytes.articulation[s]) std::fwrite(l.data(), 1, l.size(), files[0]);
        for (const auto& l : bytes.trace[s]) std::fwrite(l.data(), 1, l.size(), files[1]);
        for (const auto& l : bytes.record[s]) std::fwrite(l.data(), 1, l.size(), files[2]);
        if (++s == bytes.trace.size()) {
            s = 0;
            open();
        }
    }
    for (FILE* f : files) std::fclose(f);
}

BENCHMARK_CAPTURE(Step, thrust_files_off, false, false);
BENCHMARK_CAPTURE(Step, thrust_files_on, false, true);
BENCHMARK_CAPTURE(Fwrite, thrust_same_bytes, false);
BENCHMARK_CAPTURE(Step, pulse_files_off, true, false);
BENCHMARK_CAPTURE(Step, pulse_files_on, true, true);
BENCHMARK_CAPTURE(Fwrite, pulse_same_bytes, true);

}  // namespace
