#!/usr/bin/python3
"""Reference frames from Skyfield for four element sets at times over a few days.

Run as: frames_skyfield.py <output.csv> <project source dir>. Nothing is downloaded: the
timescale is Skyfield's built-in one with a constant Delta T = TT - UT1 chosen so that
UT1 = UTC (32.184 s + TAI-UTC, 37 s for every time used here), and no polar motion.

CSV columns, one header row and then one row per (set, time):
  set                 name of the element set
  line1, line2        the two element-set lines
  year, month, day, hour, minute, second     the UTC instant (second may have a fraction)
  teme_x, teme_y, teme_z, teme_vx, teme_vy, teme_vz
                      TEME km and km/s from python3-sgp4's Satrec.sgp4 at the UTC Julian
                      date of the instant (what an SGP4 of one's own should give)
  sky_teme_x .. sky_teme_vz
                      the TEME state Skyfield's own frames start from (sat.at(t) in its TEME
                      frame); with UT1 = UTC it agrees with teme_* to well under a millimetre,
                      and the frame comparisons start from it
  itrs_x .. itrs_vz   Skyfield's ITRS position and velocity (frame_xyz_and_velocity(itrs))
  gcrs_x .. gcrs_vz   Skyfield's GCRS position and velocity (sat.at(t).position/velocity)
  lat_deg, lon_deg, height_km   WGS-84 geodetic latitude, longitude, ellipsoidal height
"""
import csv
import sys

from sgp4.api import Satrec, jday
from skyfield.api import EarthSatellite, load, wgs84
from skyfield.framelib import itrs
from skyfield.sgp4lib import TEME

TAI_MINUS_UTC = 37.0  # since 1 Jan 2017
DELTA_T = 32.184 + TAI_MINUS_UTC

ELEMENT_SETS = [
    ("iss-like leo",
     "1 90001U 26001A   26040.50000000  .00012000  00000-0  30000-3 0  9995",
     "2 90001  51.6400 120.5000 0004900  80.2000 279.9000 15.49500000 12340"),
    ("sun-synchronous leo",
     "1 90002U 26002A   26040.25000000  .00000500  00000-0  15000-3 0  9994",
     "2 90002  97.7000 200.1000 0011500  95.3000 264.9000 14.80000000 56783"),
    ("molniya",
     "1 90003U 26003A   26039.75000000  .00000010  00000-0  10000-4 0  9991",
     "2 90003  63.4000 300.0000 7200000 270.0000  10.0000  2.00600000  3213"),
    ("geostationary",
     "1 90004U 26004A   26040.00000000  .00000000  00000-0  00000+0 0  9996",
     "2 90004   0.0500  85.0000 0002000 150.0000 200.0000  1.00270000   991"),
]

TIMES = [
    (2026, 2, 9, 12, 0, 0.0),
    (2026, 2, 9, 17, 23, 45.125),
    (2026, 2, 10, 3, 7, 30.5),
    (2026, 2, 11, 0, 0, 0.0),
    (2026, 2, 11, 20, 59, 59.999),
    (2026, 2, 12, 9, 15, 0.25),
]


def checksum(line):
    return sum(int(c) if c.isdigit() else (c == "-") for c in line[:68]) % 10


def main():
    out_path = sys.argv[1]
    ts = load.timescale(builtin=True, delta_t=DELTA_T)
    header = (["set", "line1", "line2", "year", "month", "day", "hour", "minute", "second"] +
              [p + c for p in ("teme_", "sky_teme_", "itrs_", "gcrs_")
               for c in ("x", "y", "z", "vx", "vy", "vz")] +
              ["lat_deg", "lon_deg", "height_km"])
    rows = []
    for name, line1, line2 in ELEMENT_SETS:
        for line in (line1, line2):
            assert len(line) == 69 and int(line[68]) == checksum(line), line
        sat = EarthSatellite(line1, line2, name, ts)
        for (year, month, day, hour, minute, second) in TIMES:
            t = ts.utc(year, month, day, hour, minute, second)
            assert abs(float(t.dut1)) < 1e-9, "UT1 must equal UTC"
            jd, fr = jday(year, month, day, hour, minute, second)
            error, r_teme, v_teme = sat.model.sgp4(jd, fr)
            assert error == 0, (name, error)
            at = sat.at(t)
            sky_r, sky_v = at.frame_xyz_and_velocity(TEME)
            r_itrs, v_itrs = at.frame_xyz_and_velocity(itrs)
            lat, lon = wgs84.latlon_of(at)
            height = wgs84.height_of(at)
            values = (list(r_teme) + list(v_teme) +
                      list(sky_r.km) + list(sky_v.km_per_s) +
                      list(r_itrs.km) + list(v_itrs.km_per_s) +
                      list(at.position.km) + list(at.velocity.km_per_s) +
                      [lat.degrees, lon.degrees, height.km])
            rows.append([name, line1, line2, year, month, day, hour, minute, repr(second)] +
                        [repr(float(v)) for v in values])
    with open(out_path, "w", newline="") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(header)
        writer.writerows(rows)


if __name__ == "__main__":
    main()
