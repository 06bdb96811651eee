#pragma once
// A small SVG chart writer: panels stacked on one time axis, each with its own value axis.
#include <string>
#include <vector>

namespace dock {

struct Series {
    std::string name;
    std::string color;  // any SVG colour
    std::vector<double> t, v;
    bool dashed = false;
};

struct Panel {
    std::string title;  // shown at the top left, with the unit
    std::vector<Series> series;
};

// A vertical line across all panels (a waypoint event).
struct Marker {
    double t = 0;
    std::string label;
};

struct Chart {
    std::string title;
    std::string subtitle;
    std::vector<Panel> panels;
    std::vector<Marker> markers;
};

// The chart as a self-contained SVG document.
std::string RenderSvg(const Chart& chart);

// A number with a fixed count of decimals, as the charts write it.
std::string Fixed(double v, int decimals = 1);
// A tick label: as few decimals as the tick spacing needs.
std::string TickLabel(double v, double spacing);

// Round tick values covering [lo, hi], about `count` of them.
std::vector<double> NiceTicks(double lo, double hi, int count);

}  // namespace dock
