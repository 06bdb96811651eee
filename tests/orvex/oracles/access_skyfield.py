#!/usr/bin/python3
"""Access intervals from Skyfield's EarthSatellite.find_events for element sets of our own.

Run as: access_skyfield.py <output.csv> <project source dir>. Nothing is downloaded: the
timescale is Skyfield's built-in one with a constant Delta T = TT - UT1 chosen so that
UT1 = UTC (32.184 s + TAI-UTC, 37 s throughout the span), and no polar motion, as in
frames_skyfield.py.

For every (element set, facility, minimum elevation) over three days from 1 Jan 2027 00:00 UTC
the intervals when the satellite is at or above the minimum elevation: open at the start when
it is up then, opened by each rise and closed by each set event, closed at the end when it is
still up (a geostationary satellite that a facility sees is one interval over the whole span).

find_events places its events only to a fraction of a second (Skyfield's own altitude at its
rise times is off by up to about 0.001 degrees, over a second for a slow MEO rise), so each
event is then polished on Skyfield's own altitude: the sign change of altitude - minimum
within 10 s of the event, narrowed on grids of 101 times to 0.1 ms. The events as
find_events gave them are kept too (raw_start_s, raw_stop_s).

CSV columns, one header row, then for each case one "case" row and its "interval" rows:
  kind                 case | interval
  set, line1, line2    the element set (checksums computed here, so they are valid)
  lat, lon, alt_km     the facility (WGS-84 geodetic, degrees and km)
  min_el               the minimum elevation, degrees
  count                (case rows) the number of intervals
  start_s, stop_s      (interval rows) seconds from 1 Jan 2027 00:00:00 UTC, polished
  raw_start_s, raw_stop_s   the same as find_events gave them
"""
import csv
import sys

import numpy as np

from skyfield.api import EarthSatellite, load, wgs84

TAI_MINUS_UTC = 37.0
DELTA_T = 32.184 + TAI_MINUS_UTC
SPAN_DAYS = 3


def checksum(line):
    return sum(int(c) if c.isdigit() else (c == "-") for c in line[:68]) % 10


def with_checksum(line):
    assert len(line) == 68, (len(line), line)
    return line + str(checksum(line))


# Epoch 27001.0 (1 Jan 2027 00:00 UTC). The geostationary one stands near 30 W, which both
# facilities see.
ELEMENT_SETS = [
    ("leo",
     "1 91001U 27001A   27001.00000000  .00010000  00000-0  18000-3 0  999",
     "2 91001  51.6400 120.0000 0005000  80.0000 280.1000 15.50000000  100"),
    ("meo",
     "1 91002U 27001B   27001.00000000  .00000000  00000-0  00000+0 0  999",
     "2 91002  55.0000  40.0000 0050000  30.0000 100.0000  2.00560000  100"),
    ("geo",
     "1 91003U 27001C   27001.00000000  .00000000  00000-0  00000+0 0  999",
     "2 91003   0.0500  80.0000 0002000 150.0000 200.6000  1.00270000  100"),
    ("molniya",
     "1 91004U 27001D   27001.00000000  .00000010  00000-0  10000-4 0  999",
     "2 91004  63.4000 300.0000 7200000 270.0000  10.0000  2.00600000  100"),
]

FACILITIES = [(40.0, -75.0, 0.1), (-33.9, 18.4, 0.05)]
MIN_ELEVATIONS = [0.0, 10.0]


def main():
    out_path = sys.argv[1]
    ts = load.timescale(builtin=True, delta_t=DELTA_T)
    t0 = ts.utc(2027, 1, 1)
    t1 = ts.utc(2027, 1, 1 + SPAN_DAYS)
    assert abs(float(t0.dut1)) < 1e-9, "UT1 must equal UTC"

    def seconds(t):
        return ((t.whole - t0.whole) + (t.tt_fraction - t0.tt_fraction)) * 86400.0

    def polish(sat, site, min_el, edge_s):
        lo, hi = edge_s - 10.0, edge_s + 10.0
        while hi - lo > 1e-4:
            grid = np.linspace(lo, hi, 101)
            t = ts.tt_jd(t0.whole, t0.tt_fraction + grid / 86400.0)
            alt = (sat - site).at(t).altaz()[0].degrees - min_el
            change = np.nonzero(np.sign(alt[1:]) != np.sign(alt[:-1]))[0]
            assert len(change) == 1, (edge_s, change)
            lo, hi = grid[change[0]], grid[change[0] + 1]
        return 0.5 * (lo + hi)

    rows = []
    for name, l1, l2 in ELEMENT_SETS:
        line1, line2 = with_checksum(l1), with_checksum(l2)
        sat = EarthSatellite(line1, line2, name, ts)
        for lat, lon, alt in FACILITIES:
            site = wgs84.latlon(lat, lon, elevation_m=alt * 1000.0)
            for min_el in MIN_ELEVATIONS:
                times, events = sat.find_events(site, t0, t1, altitude_degrees=min_el)
                alt_at_start = (sat - site).at(t0).altaz()[0].degrees
                intervals = []
                opened = 0.0 if alt_at_start >= min_el else None
                for t, e in zip(times, events):
                    if e == 0 and opened is None:
                        opened = seconds(t)
                    elif e == 2 and opened is not None:
                        intervals.append((opened, seconds(t)))
                        opened = None
                if opened is not None:
                    intervals.append((opened, seconds(t1)))
                base = [name, line1, line2, lat, lon, alt, min_el]
                rows.append(["case"] + base + [len(intervals), "", "", "", ""])
                end = seconds(t1)
                for a, b in intervals:
                    pa = a if a == 0.0 else polish(sat, site, min_el, a)
                    pb = b if b == end else polish(sat, site, min_el, b)
                    rows.append(["interval"] + base +
                                ["", "%.6f" % pa, "%.6f" % pb, "%.6f" % a, "%.6f" % b])
    with open(out_path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["kind", "set", "line1", "line2", "lat", "lon", "alt_km", "min_el", "count",
                    "start_s", "stop_s", "raw_start_s", "raw_stop_s"])
        w.writerows(rows)


if __name__ == "__main__":
    main()
