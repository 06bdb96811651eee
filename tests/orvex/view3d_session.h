#pragma once
// An engine for the tests of the 3-D window and its recordings: a scenario of ten minutes
// with a facility, a folder of the test's own, and the pictures and videos it writes read
// back. Tests skip where no OpenGL context can be made.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "application/engine.h"
#include "automation/error.h"
#include "base/files.h"
#include "engine_test_support.h"
#include "model/scenario.h"
#include "view3d/gl_context.h"
#include "view3d/image.h"

namespace orvex::test3d {

namespace fs = std::filesystem;

inline constexpr char kStart[] = "1 Jan 2027 18:00:00.00";  // late morning at the facility
inline constexpr char kStop[] = "1 Jan 2027 18:10:00.00";

// Why no OpenGL context can be made here; empty where one can.
inline const std::string& NoGl() {
    static const std::string why = [] {
        try {
            view3d::GlContext context(16, 16);
            return std::string();
        } catch (const InputError& e) {
            return std::string(e.what());
        }
    }();
    return why;
}

inline view3d::Image ReadPng(const fs::path& file) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(file.c_str());
    view3d::Image image;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        image.width = cairo_image_surface_get_width(surface);
        image.height = cairo_image_surface_get_height(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                std::uint32_t word;
                std::memcpy(&word, data + y * stride + x * 4, 4);
                image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(word >> 16),
                                                     static_cast<std::uint8_t>(word >> 8),
                                                     static_cast<std::uint8_t>(word), 255});
            }
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

inline view3d::Image ReadPicture(const fs::path& file) {
    if (file.extension() == ".png") return ReadPng(file);
    return view3d::DecodeJpeg(ReadWholeFile(file.string(), std::size_t{1} << 26));
}

// Whether the pixels around the picture's centre are not the black background (the Earth's
// darkest ocean is still plainly blue).
inline bool CentreDrawn(const view3d::Image& image) {
    if (image.width < 8 || image.height < 8) return false;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const std::size_t at = (static_cast<std::size_t>(image.height / 2 + dy) * image.width +
                                    image.width / 2 + dx) *
                                   4;
            if (std::max({image.rgba[at], image.rgba[at + 1], image.rgba[at + 2]}) < 24)
                return false;
        }
    }
    return true;
}

// The centre pixel as "r g b", for messages.
inline std::string CentreText(const view3d::Image& image) {
    if (image.rgba.empty()) return "no picture";
    const std::size_t at =
        (static_cast<std::size_t>(image.height / 2) * image.width + image.width / 2) * 4;
    return std::to_string(image.rgba[at]) + " " + std::to_string(image.rgba[at + 1]) + " " +
           std::to_string(image.rgba[at + 2]);
}

// What ffprobe reads of a video's first stream, by key (codec_name, width, height,
// nb_read_frames, duration); empty when it reads nothing.
inline std::map<std::string, std::string> Probe(const fs::path& file) {
    const std::string command =
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,nb_read_frames:format=duration -of "
        "default=noprint_wrappers=1 '" +
        file.string() + "' 2>/dev/null";
    std::map<std::string, std::string> fields;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return fields;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        const auto eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    pclose(pipe);
    return fields;
}

class Session : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!NoGl().empty()) GTEST_SKIP() << NoGl();
        dir = fs::temp_directory_path() /
              ("orvex-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        Run(std::string("SetTimePeriod * \"") + kStart + "\" \"" + kStop + "\"");
        Run("New / */Facility Base");
        Run("Setposition */Facility/Base Geodetic 40 -105 1.6");
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    void Run(const std::string& command) {
        try {
            engine.Execute(command);
        } catch (const automation::Error& e) {
            FAIL() << command << ": " << e.Description();
        }
    }
    Reply Answer(const std::string& command) {
        try {
            return engine.Execute(command);
        } catch (const automation::Error& e) {
            ADD_FAILURE() << command << ": " << e.Description();
            return {};
        }
    }
    // The refusal's description, or "accepted".
    std::string Refusal(const std::string& command) { return RefusalOf(engine, command); }
    std::string AnimationTime() {
        const Reply reply = Answer("GetAnimTime *");
        return reply.empty() ? std::string() : reply[0];
    }
    const Scenario& S() { return engine.TheScenario(); }
    std::string In(const std::string& name) const { return (dir / name).string(); }

    Engine engine;
    fs::path dir;
};

}  // namespace orvex::test3d
