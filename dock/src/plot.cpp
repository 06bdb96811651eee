// SVG chart: panels of line series against a shared time axis, with waypoint markers.
#include "plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "xmldom/xmldom.h"

namespace dock {
namespace {

// Turns a Chart into SVG text, written front to back into one string stream. RenderSvg scans all
// series for the shared time range, then takes the panels in turn: a value range of its own,
// frame, grid, markers, curves and legend, drawn in that order so that later parts lie on top.
// NiceTicks picks the grid values and TickLabel writes them, while Polyline thins dense series to
// what a pixel column can show. Lengths are pixels, since the width and the viewBox agree.
constexpr double kWidth = 1000, kLeft = 80, kRight = 150, kTop = 84, kPanelHeight = 190, kGap = 40,
                 kBottom = 50;

struct Range {
    // Starts inverted, so that the first finite value becomes both ends and Empty can tell that
    // nothing was added.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void Add(double v) {
        // One infinite sample would otherwise stretch the axis without end and flatten the other
        // values.
        if (!std::isfinite(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    bool Empty() const { return lo > hi; }
};

// Points of one series as drawn: where several samples fall on one pixel column, the first,
// lowest, highest and last of them, so that short spikes (pulses) stay visible.
std::string Polyline(const Series& s, double t0, double t1, double x0, double x1, double v0,
                     double v1, double y0, double y1) {
    std::ostringstream pts;
    // Both maps divide by the width of their range, so t0 and t1, and v0 and v1, must differ;
    // RenderSvg widens its ranges before it calls.
    auto px = [&](double t) { return x0 + (t - t0) / (t1 - t0) * (x1 - x0); };
    auto py = [&](double v) { return y0 + (v - v0) / (v1 - v0) * (y1 - y0); };
    auto emit = [&](double x, double v) { pts << Fixed(x) << ',' << Fixed(py(v)) << ' '; };
    // Surplus entries of the longer vector are left out.
    const std::size_t n = std::min(s.t.size(), s.v.size());
    std::size_t i = 0;
    while (i < n) {
        const double column = std::floor(px(s.t[i]));
        std::size_t j = i, lo = i, hi = i;
        // Compares neighbours only, so the samples must be in time order for a column to be
        // gathered whole.
        while (j + 1 < n && std::floor(px(s.t[j + 1])) == column) {
            ++j;
            if (s.v[j] < s.v[lo]) lo = j;
            if (s.v[j] > s.v[hi]) hi = j;
        }
        emit(px(s.t[i]), s.v[i]);
        if (j > i) {
            // The extremes go out in time order, so that the line does not run backwards. Values
            // 3, 9, 1, 4 in one column have lo at the third and hi at the second, and are drawn as
            // 3, 9, 1, 4; a longer column also shrinks to four points.
            const std::size_t first = std::min(lo, hi), second = std::max(lo, hi);
            emit(px(s.t[first]), s.v[first]);
            emit(px(s.t[second]), s.v[second]);
            emit(px(s.t[j]), s.v[j]);
        }
        i = j + 1;
    }
    return pts.str();
}

}  // namespace

std::string Fixed(double v, int decimals) {
    char buf[48];
    // The text is cut at 47 characters if the number is longer.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string TickLabel(double v, double spacing) {
    int decimals = 0;
    // Adds decimals until the scaled spacing is whole within rounding: 500 needs none, 2.5 needs
    // one, 0.25 needs two. Six is the limit.
    while (decimals < 6 && std::fabs(spacing * std::pow(10, decimals) -
                                     std::round(spacing * std::pow(10, decimals))) > 1e-6) {
        ++decimals;
    }
    // Rounding residue around zero becomes an exact 0, which also avoids a label such as -0.
    if (std::fabs(v) < spacing * 1e-9) v = 0;
    return Fixed(v, decimals);
}

std::vector<double> NiceTicks(double lo, double hi, int count) {
    std::vector<double> ticks;
    // Written so that a NaN bound is refused too. RenderSvg falls back to a spacing of 1 when
    // there are fewer than two ticks.
    if (!(hi > lo) || count < 1) return ticks;
    const double raw = (hi - lo) / count;
    const double magnitude = std::pow(10, std::floor(std::log10(raw)));
    double step = magnitude;
    // raw / magnitude lies between 1 and 10, so one of the multiples reaches raw. For 0 to 3600
    // and a count of 10, raw is 360 and magnitude 100, so the step is 500 and the ticks run 0,
    // 500, up to 3500.
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        step = m * magnitude;
        if (step >= raw) break;
    }
    // The small tolerances keep a tick that falls on lo or hi but misses it by rounding.
    for (double v = std::ceil(lo / step - 1e-9) * step; v <= hi + step * 1e-9; v += step) {
        // An exact 0.0 matters to RenderSvg, which finds the darker zero line by comparing with 0.
        ticks.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    return ticks;
}

std::string RenderSvg(const Chart& chart) {
    const std::size_t panels = chart.panels.size();
    // A gap is counted after each panel and the last one taken off: four panels give 84 + 4 * 230
    // - 40 + 50 = 1014.
    const double height =
        kTop + static_cast<double>(panels) * (kPanelHeight + kGap) - kGap + kBottom;
    const double x0 = kLeft, x1 = kWidth - kRight;

    Range time;
    for (const Panel& p : chart.panels)
        for (const Series& s : p.series)
            for (double t : s.t) time.Add(t);
    if (time.Empty()) time = {0, 1};
    // Samples at a single instant get a range of one second, as px divides by its width.
    if (time.hi <= time.lo) time.hi = time.lo + 1;

    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
        << Fixed(height, 0) << "\" viewBox=\"0 0 " << kWidth << ' ' << Fixed(height, 0)
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << kLeft << "\" y=\"24\" font-size=\"17\" font-weight=\"bold\">"
        << xmldom::EscapeText(chart.title) << "</text>\n"
        << "<text x=\"" << kLeft << "\" y=\"46\" fill=\"#444\">"
        << xmldom::EscapeText(chart.subtitle) << "</text>\n";

    const std::vector<double> time_ticks = NiceTicks(time.lo, time.hi, 10);
    const double time_spacing = time_ticks.size() > 1 ? time_ticks[1] - time_ticks[0] : 1;
    auto px = [&](double t) { return x0 + (t - time.lo) / (time.hi - time.lo) * (x1 - x0); };

    for (std::size_t k = 0; k < panels; ++k) {
        const Panel& panel = chart.panels[k];
        const double top = kTop + static_cast<double>(k) * (kPanelHeight + kGap);
        const double bottom = top + kPanelHeight;
        Range values;
        for (const Series& s : panel.series)
            for (double v : s.v) values.Add(v);
        if (values.Empty()) values = {0, 1};
        if (values.lo > 0) values.lo = 0;  // keep zero in view: it is the target
        if (values.hi < 0) values.hi = 0;
        // Values from 10 to 150 become 0 to 150 and, with 6 % added at both ends, -9 to 159. If
        // all values are 0 the pad is 0 too, and the range becomes -1 to 1 so that py can divide
        // by it.
        const double pad = (values.hi - values.lo) * 0.06;
        values.lo -= pad > 0 ? pad : 1;
        values.hi += pad > 0 ? pad : 1;
        const std::vector<double> ticks = NiceTicks(values.lo, values.hi, 5);
        const double spacing = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;

        svg << "<g>\n<text x=\"" << x0 << "\" y=\"" << Fixed(top - 8) << "\" font-weight=\"bold\">"
            << xmldom::EscapeText(panel.title) << "</text>\n";
        svg << "<rect x=\"" << x0 << "\" y=\"" << Fixed(top) << "\" width=\"" << x1 - x0
            << "\" height=\"" << kPanelHeight << "\" fill=\"#fafafa\" stroke=\"#888\"/>\n";
        // SVG's y grows downwards, so larger values are subtracted from the bottom edge.
        auto py = [&](double v) {
            return bottom - (v - values.lo) / (values.hi - values.lo) * kPanelHeight;
        };
        for (double v : ticks) {
            svg << "<line x1=\"" << x0 << "\" x2=\"" << x1 << "\" y1=\"" << Fixed(py(v))
                << "\" y2=\"" << Fixed(py(v)) << "\" stroke=\"" << (v == 0 ? "#999" : "#e2e2e2")
                << "\"/>\n<text x=\"" << x0 - 6 << "\" y=\"" << Fixed(py(v) + 4)
                << "\" text-anchor=\"end\">" << TickLabel(v, spacing) << "</text>\n";
        }
        for (double t : time_ticks) {
            svg << "<line x1=\"" << Fixed(px(t)) << "\" x2=\"" << Fixed(px(t)) << "\" y1=\""
                << Fixed(top) << "\" y2=\"" << Fixed(bottom) << "\" stroke=\"#eeeeee\"/>\n";
        }
        // Labels of markers close together go on alternate rows.
        double last_label_x = -1e9;
        int row = 0;
        for (const Marker& m : chart.markers) {
            svg << "<line x1=\"" << Fixed(px(m.t)) << "\" x2=\"" << Fixed(px(m.t)) << "\" y1=\""
                << Fixed(top) << "\" y2=\"" << Fixed(bottom)
                << "\" stroke=\"#c8a000\" stroke-dasharray=\"3,3\"/>\n";
            if (k == 0) {
                // A label less than 45 pixels after the previous one moves down a row, and the
                // fourth in such a run returns to the top. Markers at 100, 130, 160 and 190 get
                // rows 0, 1, 2, 0.
                row = px(m.t) - last_label_x < 45 ? (row + 1) % 3 : 0;
                last_label_x = px(m.t);
                svg << "<text x=\"" << Fixed(px(m.t) + 3) << "\" y=\"" << Fixed(top + 12 + 12 * row)
                    << "\" font-size=\"10\" fill=\"#8a6d00\">" << xmldom::EscapeText(m.label)
                    << "</text>\n";
            }
        }
        // Ids are shared by the whole document, so the panel's index keeps each polyline tied to
        // its own frame.
        svg << "<clipPath id=\"clip" << k << "\"><rect x=\"" << x0 << "\" y=\"" << Fixed(top)
            << "\" width=\"" << x1 - x0 << "\" height=\"" << kPanelHeight << "\"/></clipPath>\n";
        double legend_y = top + 14;
        for (const Series& s : panel.series) {
            // Bottom is passed before top, so that the lowest value lands on the lower edge as it
            // does in py.
            svg << "<polyline clip-path=\"url(#clip" << k << ")\" fill=\"none\" stroke=\""
                << s.color << "\" stroke-width=\"1.5\""
                << (s.dashed ? " stroke-dasharray=\"6,4\"" : "") << " points=\""
                << Polyline(s, time.lo, time.hi, x0, x1, values.lo, values.hi, bottom, top)
                << "\"/>\n";
            svg << "<line x1=\"" << x1 + 12 << "\" x2=\"" << x1 + 36 << "\" y1=\""
                << Fixed(legend_y - 4) << "\" y2=\"" << Fixed(legend_y - 4) << "\" stroke=\""
                << s.color << "\" stroke-width=\"2\""
                << (s.dashed ? " stroke-dasharray=\"6,4\"" : "") << "/>\n<text x=\"" << x1 + 42
                << "\" y=\"" << Fixed(legend_y) << "\">" << xmldom::EscapeText(s.name)
                << "</text>\n";
            legend_y += 18;
        }
        if (k + 1 == panels) {
            for (double t : time_ticks) {
                svg << "<text x=\"" << Fixed(px(t)) << "\" y=\"" << Fixed(bottom + 16)
                    << "\" text-anchor=\"middle\">" << TickLabel(t, time_spacing) << "</text>\n";
            }
            svg << "<text x=\"" << Fixed((x0 + x1) / 2) << "\" y=\"" << Fixed(bottom + 36)
                << "\" text-anchor=\"middle\">time (s)</text>\n";
        }
        svg << "</g>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace dock
