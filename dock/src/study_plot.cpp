// The study's plots, in the docking plot's style: the Δv histogram, the miss at contact and
// success over the plane of the initial offset.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "plot.h"
#include "study.h"
#include "xmldom/xmldom.h"

namespace dock {
namespace {

namespace fs = std::filesystem;

// The plot area is what the margins leave: 760 - 80 - 170 = 510 wide and 560 - 84 - 60 = 416 high.
// The wide right margin holds the legend, the top one the title and subtitle.
constexpr double kW = 760, kH = 560, kLeft = 80, kRight = 170, kTop = 84, kBottom = 60;
constexpr const char* kPalette[] = {"#1f5fbf", "#c0392b", "#2a9d3a", "#8e44ad",
                                    "#d68910", "#17a2b8", "#6c757d", "#e83e8c"};
constexpr const char* kDocked = "#2a9d3a";
constexpr const char* kFailed = "#c0392b";

// One chart's frame: title, axes with ticks and labels; maps values to the drawing.
class Frame {
  public:
    Frame(double x_lo, double x_hi, double y_lo, double y_hi) {
        // An empty or reversed range becomes one unit wide, so X and Y never divide by zero: 0..0
        // turns into 0..1. Written as a negated comparison, the test also catches NaN bounds.
        if (!(x_hi > x_lo)) x_hi = x_lo + 1;
        if (!(y_hi > y_lo)) y_hi = y_lo + 1;
        x_ticks_ = NiceTicks(x_lo, x_hi, 8);
        y_ticks_ = NiceTicks(y_lo, y_hi, 6);
        // The axis grows to its outer ticks but never shrinks below the data, so both stay inside
        // the frame. Without ticks the given range stands.
        x_lo_ = std::min(x_lo, x_ticks_.empty() ? x_lo : x_ticks_.front());
        x_hi_ = std::max(x_hi, x_ticks_.empty() ? x_hi : x_ticks_.back());
        y_lo_ = std::min(y_lo, y_ticks_.empty() ? y_lo : y_ticks_.front());
        y_hi_ = std::max(y_hi, y_ticks_.empty() ? y_hi : y_ticks_.back());
    }
    // Linear and unclamped: x_lo_ lands on 80 and x_hi_ on 590, and a value outside the range is
    // drawn outside the frame.
    double X(double v) const {
        return kLeft + (v - x_lo_) / (x_hi_ - x_lo_) * (kW - kLeft - kRight);
    }
    // SVG's y grows downwards, so the value is subtracted from the bottom edge: y_lo_ lands on 500
    // and y_hi_ on 84.
    double Y(double v) const {
        return kH - kBottom - (v - y_lo_) / (y_hi_ - y_lo_) * (kH - kTop - kBottom);
    }

    // Must come before anything else is drawn: it opens the svg element, which stays open for the
    // chart's shapes until Finished closes it. The background and grid are written first so that
    // later shapes lie on top of them.
    void Begin(std::ostringstream& svg, const std::string& title, const std::string& subtitle,
               const std::string& x_label, const std::string& y_label) const {
        svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kW << "\" height=\"" << kH
            << "\" viewBox=\"0 0 " << kW << ' ' << kH
            << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
            << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
            << "<text x=\"" << kLeft << "\" y=\"24\" font-size=\"17\" font-weight=\"bold\">"
            << xmldom::EscapeText(title) << "</text>\n"
            << "<text x=\"" << kLeft << "\" y=\"46\" fill=\"#444\">" << xmldom::EscapeText(subtitle)
            << "</text>\n"
            << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kW - kLeft - kRight
            << "\" height=\"" << kH - kTop - kBottom << "\" fill=\"#fafafa\" stroke=\"#888\"/>\n";
        // TickLabel is given the spacing between ticks along with the value; with fewer than two
        // ticks there is none to measure, and 1 stands in.
        const double xs = x_ticks_.size() > 1 ? x_ticks_[1] - x_ticks_[0] : 1;
        const double ys = y_ticks_.size() > 1 ? y_ticks_[1] - y_ticks_[0] : 1;
        for (double v : x_ticks_) {
            svg << "<line x1=\"" << Fixed(X(v)) << "\" x2=\"" << Fixed(X(v)) << "\" y1=\"" << kTop
                << "\" y2=\"" << kH - kBottom << "\" stroke=\"#eeeeee\"/>\n<text x=\""
                << Fixed(X(v)) << "\" y=\"" << kH - kBottom + 16 << "\" text-anchor=\"middle\">"
                << TickLabel(v, xs) << "</text>\n";
        }
        // The zero line is drawn darker than the other grid lines. The label's baseline sits 4
        // units below its line, which roughly centres the text on it.
        for (double v : y_ticks_) {
            svg << "<line x1=\"" << kLeft << "\" x2=\"" << kW - kRight << "\" y1=\"" << Fixed(Y(v))
                << "\" y2=\"" << Fixed(Y(v)) << "\" stroke=\"" << (v == 0 ? "#999" : "#e2e2e2")
                << "\"/>\n<text x=\"" << kLeft - 6 << "\" y=\"" << Fixed(Y(v) + 4)
                << "\" text-anchor=\"end\">" << TickLabel(v, ys) << "</text>\n";
        }
        // Both axis labels are centred on the plot area, not on the whole picture: x = (80 + 760 -
        // 170) / 2 = 335. The y label is moved into place before it is rotated, so it turns about
        // its own anchor.
        svg << "<text x=\"" << Fixed((kLeft + kW - kRight) / 2) << "\" y=\"" << kH - 20
            << "\" text-anchor=\"middle\">" << xmldom::EscapeText(x_label) << "</text>\n"
            << "<text transform=\"translate(22," << Fixed((kTop + kH - kBottom) / 2)
            << ") rotate(-90)\" text-anchor=\"middle\">" << xmldom::EscapeText(y_label)
            << "</text>\n";
    }

    // Rows count from 0 and lie 18 units apart in the right margin: row 0 has its baseline at 84 +
    // 14 = 98, row 1 at 116.
    void Legend(std::ostringstream& svg, int row, const std::string& color,
                const std::string& text) const {
        const double y = kTop + 14 + 18 * row;
        svg << "<rect x=\"" << kW - kRight + 12 << "\" y=\"" << Fixed(y - 9)
            << "\" width=\"12\" height=\"10\" fill=\"" << color << "\"/>\n<text x=\""
            << kW - kRight + 30 << "\" y=\"" << Fixed(y) << "\">" << xmldom::EscapeText(text)
            << "</text>\n";
    }

  private:
    std::vector<double> x_ticks_, y_ticks_;
    double x_lo_ = 0, x_hi_ = 1, y_lo_ = 0, y_hi_ = 1;
};

// The chart's whole document.
std::string Finished(const std::ostringstream& svg) {
    return svg.str() + "</svg>\n";
}

// Distinct rule files in order of first appearance. That position picks the colour in the
// histogram and the number in the file names, so reordering the rows can change both.
std::vector<std::string> RuleNames(const std::vector<CaseRow>& rows) {
    std::vector<std::string> names;
    for (const CaseRow& r : rows) {
        if (std::find(names.begin(), names.end(), r.rules) == names.end()) names.push_back(r.rules);
    }
    return names;
}

// Rows with these two failures are left out of the histogram; a case that failed in any other way
// still counts.
bool Flown(const CaseRow& r) {
    return r.failure != "invalid-start" && r.failure != "error";
}

// Δv of every flown case, one outlined histogram per rule file on shared bins.
std::string DvHistogram(const std::vector<CaseRow>& rows) {
    const std::vector<std::string> names = RuleNames(rows);
    // Starting inverted lets the first flown case set both bounds. If none was flown, lo stays
    // above hi, which the test after the loop recognises.
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const CaseRow& r : rows) {
        if (!Flown(r)) continue;
        lo = std::min(lo, r.DvTotal());
        hi = std::max(hi, r.DvTotal());
    }
    if (lo > hi) lo = 0, hi = 1;
    // Equal values would give bins of zero width and a division by zero below. If every case needs
    // 2.5, the range becomes 2.5..2.501 and all fall into bin 0.
    if (hi <= lo) hi = lo + 1e-3;
    constexpr int kBins = 30;
    const double width = (hi - lo) / kBins;
    std::vector<std::vector<long>> counts(names.size(), std::vector<long>(kBins, 0));
    // Starts at 1 so that the count axis has a height even when no case was flown.
    long top = 1;
    for (const CaseRow& r : rows) {
        if (!Flown(r)) continue;
        const auto k = static_cast<std::size_t>(std::find(names.begin(), names.end(), r.rules) -
                                                names.begin());
        // The largest value falls on the upper edge of the last bin: with lo = 1, hi = 4 and a
        // width of 0.1 it gives about 30, which the clamp brings back to bin 29.
        const int bin = std::clamp(static_cast<int>((r.DvTotal() - lo) / width), 0, kBins - 1);
        top = std::max(top, ++counts[k][static_cast<std::size_t>(bin)]);
    }
    // Five per cent of headroom keeps the tallest bar off the frame's top. The frame may widen the
    // range to its ticks, so bars are placed through f.X from lo and width rather than from the
    // frame's edge.
    const Frame f(lo, hi, 0, static_cast<double>(top) * 1.05);
    std::ostringstream svg;
    f.Begin(svg, "Delta-v of the study's cases",
            std::to_string(rows.size()) + " runs; " + std::to_string(kBins) + " bins of " +
                Fixed(width, 4) + " m/s",
            "total delta-v (m/s)", "cases");
    for (std::size_t k = 0; k < names.size(); ++k) {
        // Colours repeat after the palette's eight: a ninth rule file gets the first one again.
        const char* color = kPalette[k % (sizeof kPalette / sizeof kPalette[0])];
        for (int b = 0; b < kBins; ++b) {
            const long c = counts[k][static_cast<std::size_t>(b)];
            if (c == 0) continue;
            const double x0 = f.X(lo + b * width), x1 = f.X(lo + (b + 1) * width);
            // A bar hangs from its top at Y(c) down to Y(0), hence the reversed subtraction for
            // its height. With several rule files the fill is fainter, so overlapping histograms
            // show through each other.
            svg << "<rect x=\"" << Fixed(x0) << "\" y=\"" << Fixed(f.Y(static_cast<double>(c)))
                << "\" width=\"" << Fixed(x1 - x0) << "\" height=\""
                << Fixed(f.Y(0) - f.Y(static_cast<double>(c))) << "\" fill=\"" << color
                << "\" fill-opacity=\"" << (names.size() > 1 ? "0.35" : "0.75") << "\" stroke=\""
                << color << "\"/>\n";
        }
        f.Legend(svg, static_cast<int>(k), color, names[k]);
    }
    return Finished(svg);
}

// Where the contacts were in the port's plane, with the capture circle.
std::string MissPlot(const std::vector<CaseRow>& rows, double capture_radius) {
    // At least one and a half capture radii, so the whole circle shows even when all contacts are
    // near the centre or there are none. With a radius of 0.1, a contact at Y = 0.2 widens the
    // extent to 0.22.
    double extent = capture_radius * 1.5;
    long contacts = 0;
    for (const CaseRow& r : rows) {
        if (!r.contact) continue;
        ++contacts;
        extent = std::max({extent, std::fabs(r.contact_y) * 1.1, std::fabs(r.contact_z) * 1.1});
    }
    const Frame f(-extent, extent, -extent, extent);
    std::ostringstream svg;
    f.Begin(svg, "Miss at contact",
            std::to_string(contacts) + " contacts of " + std::to_string(rows.size()) +
                " runs; circle: capture radius " + Fixed(capture_radius, 2) + " m",
            "Y at contact (m)", "Z at contact (m)");
    // Both axes cover the same metres but the plot area is 510 by 416, so the capture circle is
    // drawn as an ellipse with a radius scaled for each axis.
    const double rx = f.X(capture_radius) - f.X(0), ry = f.Y(0) - f.Y(capture_radius);
    svg << "<ellipse cx=\"" << Fixed(f.X(0)) << "\" cy=\"" << Fixed(f.Y(0)) << "\" rx=\""
        << Fixed(rx) << "\" ry=\"" << Fixed(ry)
        << "\" fill=\"none\" stroke=\"#888\" stroke-dasharray=\"6,4\"/>\n";
    for (const CaseRow& r : rows) {
        if (!r.contact) continue;
        svg << "<circle cx=\"" << Fixed(f.X(r.contact_y)) << "\" cy=\"" << Fixed(f.Y(r.contact_z))
            << "\" r=\"2.5\" fill=\"" << (r.docked ? kDocked : kFailed)
            << "\" fill-opacity=\"0.6\"/>\n";
    }
    f.Legend(svg, 0, kDocked, "docked");
    f.Legend(svg, 1, kFailed, "not docked");
    return Finished(svg);
}

// Docked or not over the two components of the initial offset that vary most.
std::string SuccessPlane(const std::vector<CaseRow>& rows) {
    auto component = [](const CaseRow& r, int i) {
        return i == 0 ? r.in.offset.x : i == 1 ? r.in.offset.y : r.in.offset.z;
    };
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const CaseRow& r : rows) {
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], component(r, i));
            hi[i] = std::max(hi[i], component(r, i));
        }
    }
    // The widest spread first; ties keep the lateral plane (Y, Z).
    int order[3] = {1, 2, 0};
    // Stability makes ties keep the order Y, Z, X. Spreads of X = 10, Y = 2, Z = 2 sort to X, Y, Z
    // and choose the X-Y plane. Without rows all spreads are equally minus infinity, which leaves
    // Y and Z.
    std::stable_sort(order, order + 3, [&](int a, int b) { return hi[a] - lo[a] > hi[b] - lo[b]; });
    // The lower component always goes on the horizontal axis, whichever of the two varies more.
    const int u = std::min(order[0], order[1]), v = std::max(order[0], order[1]);
    // Replaces the infinite bounds left by an empty set before they reach the frame.
    if (rows.empty()) lo[u] = lo[v] = 0, hi[u] = hi[v] = 1;
    // Padding of 5% of the spread, and at least 1e-3 m so that a component that does not vary
    // still gets a range around its value.
    const double pu = std::max((hi[u] - lo[u]) * 0.05, 1e-3),
                 pv = std::max((hi[v] - lo[v]) * 0.05, 1e-3);
    const Frame f(lo[u] - pu, hi[u] + pu, lo[v] - pv, hi[v] + pv);
    const char* axis[] = {"X", "Y", "Z"};
    long docked = 0;
    for (const CaseRow& r : rows) docked += r.docked ? 1 : 0;
    std::ostringstream svg;
    f.Begin(svg, "Success over the initial offset",
            std::to_string(docked) + " of " + std::to_string(rows.size()) + " runs docked",
            std::string("initial ") + axis[u] + " offset (m)",
            std::string("initial ") + axis[v] + " offset (m)");
    // Every row is drawn, including those that never flew, since each has an initial offset.
    for (const CaseRow& r : rows) {
        svg << "<circle cx=\"" << Fixed(f.X(component(r, u))) << "\" cy=\""
            << Fixed(f.Y(component(r, v))) << "\" r=\"2.5\" fill=\""
            << (r.docked ? kDocked : kFailed) << "\" fill-opacity=\"0.6\"/>\n";
    }
    f.Legend(svg, 0, kDocked, "docked");
    f.Legend(svg, 1, kFailed, "not docked");
    return Finished(svg);
}

}  // namespace

// Builds the documents in memory and writes nothing: the histogram over all rows first, then a
// miss and a success plot for each rule file.
std::vector<StudyOutput> StudyPlots(const Study& s, const std::vector<CaseRow>& rows,
                                    const std::string& dir) {
    std::vector<StudyOutput> plots;
    const fs::path d(dir);
    plots.push_back({(d / "dv.svg").string(), DvHistogram(rows)});
    // Miss and success per rule file when several are compared.
    const std::vector<std::string> names = RuleNames(rows);
    // Runs at least once, so a study without rows still yields its miss and success plots, drawn
    // empty.
    for (std::size_t k = 0; k < std::max<std::size_t>(1, names.size()); ++k) {
        std::vector<CaseRow> mine;
        for (const CaseRow& r : rows) {
            if (names.empty() || r.rules == names[k]) mine.push_back(r);
        }
        // One rule file gives "miss.svg"; two give "miss-1.svg" and "miss-2.svg", numbered as in
        // RuleNames.
        const std::string suffix = names.size() > 1 ? "-" + std::to_string(k + 1) : "";
        plots.push_back(
            {(d / ("miss" + suffix + ".svg")).string(), MissPlot(mine, s.base.capture_radius)});
        plots.push_back({(d / ("success" + suffix + ".svg")).string(), SuccessPlane(mine)});
    }
    return plots;
}

std::vector<std::string> WriteStudyPlots(const Study& s, const std::vector<CaseRow>& rows,
                                         const std::string& dir) {
    std::error_code ec;
    // The folder must exist before the outputs are staged. One that is already there is not an
    // error.
    fs::create_directories(dir, ec);
    if (ec) throw StudyError("cannot create the output folder '" + dir + "': " + ec.message());
    const std::vector<StudyOutput> plots = StudyPlots(s, rows, dir);
    // Places all plots or throws StudyError, so the paths below are returned only when every file
    // is in place.
    WriteStudyOutputs(plots);
    std::vector<std::string> written;
    for (const StudyOutput& plot : plots) written.push_back(plot.path);
    return written;
}

}  // namespace dock
