#pragma once
// Orbit ephemerides read from CCSDS Orbit Ephemeris Messages in key-value form (versions 1.0,
// 2.0 and 3.0), interpolated as each segment asks. The key-value form both ephemeris readers share
// is ccsds.h.
//
// What the reader takes:
// - Earth-centred segments only (CENTER_NAME EARTH).
// - REF_FRAME EME2000, GCRF, ICRF (answered as GCRF; EME2000 is turned into GCRF by the
//   IAU 2006 frame bias), ITRF and its realisations ITRF-93 … ITRF2020 (answered as ITRF), TEME.
//   All segments of a file must answer in the same engine frame and be of the same object.
// - TIME_SYSTEM UTC, TAI, TT or GPS; epochs are turned into UTC with ERFA's leap-second table.
//   UTC epochs count leap seconds (23:59:60 lies between 23:59:59 and 00:00:00); a segment
//   across one interpolates on UTC plus the leap seconds passed (Segment::counts_leaps).
// - INTERPOLATION LAGRANGE, HERMITE or LINEAR with INTERPOLATION_DEGREE (at most 32). When the
//   method is absent the segment is read as Lagrange; when the degree is absent it is 7. A
//   degree higher than the segment's points allow is lowered to what they allow. Lagrange
//   interpolates the position and the velocity columns each; Hermite fits the positions and
//   velocities together and its derivative gives the velocity. Accelerations are read and not
//   used; covariance blocks are checked for their end and skipped.
// - A segment answers between its USEABLE_START_TIME and USEABLE_STOP_TIME when given, else
//   between START_TIME and STOP_TIME, in either case no further than its data reach. Where
//   segments overlap the later one in the file answers.
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/types.h"

namespace orvex {

class OrbitEphemeris {
  public:
    // One segment: its data, sorted strictly by time, already in the engine frame and UTC.
    struct Segment {
        std::vector<UtcSeconds> epochs;
        std::vector<State> states;
        UtcSeconds start = 0, stop = 0;  // the span the segment answers in
        enum class Method { Lagrange, Hermite } method = Method::Lagrange;
        int degree = 7;  // after lowering to what the points allow
        // Epochs that passed a leap second (a UTC file) count it: they run ahead of UTC by
        // the leap seconds since the first, and query times are moved alike.
        bool counts_leaps = false;
        int leap_base = 0;  // TAI - UTC on the first epoch's day
    };

    OrbitEphemeris(std::string object_name, Frame frame, std::vector<Segment> segments);

    // The state at t, in OutputFrame(); throws InputError when no segment covers t.
    FramedState StateAt(UtcSeconds t) const;

    UtcSeconds Start() const { return start_; }
    UtcSeconds Stop() const { return stop_; }
    const std::string& ObjectName() const { return object_name_; }
    Frame OutputFrame() const { return frame_; }
    const std::vector<Segment>& Segments() const { return segments_; }

  private:
    std::string object_name_;
    Frame frame_;
    std::vector<Segment> segments_;
    UtcSeconds start_ = 0, stop_ = 0;
};

// Reads an orbit ephemeris file; every fault is an InputError "<path>:<line>: <what>".
OrbitEphemeris ReadOemFile(const std::string& path);
// The same over a text in memory; messages name it name_for_messages.
OrbitEphemeris ReadOemText(std::string_view text, std::string_view name_for_messages);

}  // namespace orvex
