// Rule evaluation: a rule file (before the first NUL) evaluated for inputs read as doubles
// from the bytes after it. Every output reads back, and an output that fired from moderate
// inputs is a number (unless it is Takagi-Sugeno: a formula may well give NaN). A second
// runtime without generated code gives the same bits and flags.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "rule_readers.h"
#include "runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view tail;
    const std::string_view text = fuzz::HeadBeforeNul(fuzz::AsText(data, size), tail);
    ftr::ParseOutcome parsed = ftr::ParseRules(text);
    if (!parsed.ok) return 0;
    std::vector<bool> formulas;
    for (const ftr::OutputVariable& v : parsed.model.outputs) formulas.push_back(v.takagiSugeno);
    ftr::ParseOutcome twin = ftr::ParseRules(text);
    if (!twin.ok) std::abort();
    ftr::Runtime runtime(std::move(parsed.model));
    setenv("FTRUN32_NATIVE", "0", 1);
    ftr::Runtime interpreted(std::move(twin.model));
    unsetenv("FTRUN32_NATIVE");
    const std::size_t shells = runtime.inputCount() + runtime.outputCount();
    const std::vector<double> values = fuzz::Doubles(tail);
    // Each group of values is one set of inputs; the outputs are read after each group.
    const std::size_t group = runtime.inputCount() ? runtime.inputCount() : 1;
    for (std::size_t start = 0; start == 0 || start < values.size(); start += group) {
        bool moderate = true;
        for (std::size_t i = 0; i < runtime.inputCount(); ++i) {
            const double x = start + i < values.size() ? values[start + i] : 0.0;
            moderate = moderate && std::fabs(x) <= 1e6;
            if (!runtime.set(i, x) || !interpreted.set(i, x)) std::abort();
        }
        for (std::size_t index = runtime.inputCount(); index < shells; ++index) {
            double value = 0;
            bool fired = false;
            if (!runtime.get(index, value, fired)) std::abort();
            double other = 0;
            bool otherFired = false;
            if (!interpreted.get(index, other, otherFired) || fired != otherFired) std::abort();
            if (!(std::isnan(value) && std::isnan(other)) &&
                std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(other))
                std::abort();
            const bool sugeno = formulas[index - runtime.inputCount()];
            if (fired && moderate && !sugeno && std::isnan(value)) std::abort();
        }
        if (values.empty()) break;
    }
    double value;
    bool fired;
    if (runtime.get(shells, value, fired) || runtime.set(runtime.inputCount(), 0.0)) std::abort();
    return 0;
}
