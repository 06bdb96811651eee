// The lines of an output's point-list terms, tabled once per output so that
// defuzzification only looks them up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model.h"

namespace ftr {

// The lines of an output's point-list terms between consecutive abscissas of
// all of them, built once so that an evaluation only looks them up.
class LinearTable {
  public:
    LinearTable() = default;
    explicit LinearTable(const OutputVariable& v);

    bool usable() const { return !cuts_.empty(); }

    // One term on one interval: m0 + (x - x0) slope.
    struct Line {
        double x0, m0, slope;
    };
    std::size_t intervals() const { return cuts_.size() - 1; }
    double cut(std::size_t c) const { return cuts_[c]; }
    const Line& line(std::size_t c, std::uint32_t term) const { return lines_[c * terms_ + term]; }
    // Intervals on which a term is not zero: first(t) to last(t), none when first > last.
    std::uint32_t first(std::uint32_t term) const { return first_[term]; }
    std::uint32_t last(std::uint32_t term) const { return last_[term]; }

    std::size_t terms() const { return terms_; }

    // A linear piece of a function, from (x0, y0) to (x1, y1).
    struct Piece {
        double x0, y0, x1, y1;
    };
    // The area and moment (about the range's centre) of a function g clipped
    // at degree c, min(c, g), for c in [from, from + width]: g's degrees at its
    // bends bound the segments, and inside one both are polynomials in
    // d = c - from, area[0] + area[1] d + area[2] d^2 and the moment's likewise
    // up to d^3. Above the last segment they stay at its end.
    struct ClipSegment {
        double from, width;
        double area[3], moment[4];
    };
    struct Clip {
        std::uint32_t first = 0, count = 0;  // its segments
        std::uint32_t term0 = 0, term1 = 0;  // of a pair, its two terms
    };
    // When no more than two terms are above zero at any point, MAX over the
    // clipped terms is their sum less the smaller of each overlapping pair:
    // its area and moment come from each term's clip less each pair's. Kept
    // for COG of MAX when every term is a point list and no three overlap.
    bool clipped() const { return !termClips_.empty(); }
    double centre() const { return centre_; }
    std::span<const Clip> termClips() const { return termClips_; }
    // The pairs whose first term is this one.
    std::span<const Clip> pairsOf(std::uint32_t term) const {
        return std::span(pairClips_)
            .subspan(pairStart_[term], pairStart_[term + 1] - pairStart_[term]);
    }
    const ClipSegment* segments() const { return segments_.data(); }

    // Tables beyond this many lines are not kept (the pieces are then merged
    // at each evaluation).
    static constexpr std::size_t kMaxLines = std::size_t{1} << 18;
    // Nor clips for functions with so many pieces that building them would
    // take longer than this many pieces integrated (times four).
    static constexpr std::size_t kMaxClipWork = std::size_t{1} << 20;

  private:
    std::size_t terms_ = 0;
    std::vector<double> cuts_;  // ascending, lo to hi
    std::vector<Line> lines_;   // interval-major
    std::vector<std::uint32_t> first_, last_;
    double centre_ = 0.0;
    std::vector<ClipSegment> segments_;
    std::vector<Clip> termClips_, pairClips_;  // termClips_ one per term
    std::vector<std::uint32_t> pairStart_;     // per term, its first pair; last, the count

    Clip addClip(const std::vector<Piece>& g);
};
}  // namespace ftr
