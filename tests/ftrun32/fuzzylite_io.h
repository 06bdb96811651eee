// Reading and writing rule bases with fuzzylite, for the tests that compare with it.
#pragma once

#include <fl/Headers.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ftroracle {

// fuzzylite's engine for an FLL text, checked to be ready.
inline std::unique_ptr<fl::Engine> importFll(const std::string& fll) {
    std::unique_ptr<fl::Engine> e(fl::FllImporter().fromString(fll));
    std::string status;
    EXPECT_TRUE(e->isReady(&status)) << status;
    return e;
}

// fuzzylite's FCL for the engine, with all the digits of its numbers.
inline std::string exportFcl(const fl::Engine& e) {
    const int decimals = fl::fuzzylite::decimals();
    fl::fuzzylite::setDecimals(12);
    std::string fcl = fl::FclExporter().toString(&e);
    fl::fuzzylite::setDecimals(decimals);
    return fcl;
}

}  // namespace ftroracle
