#!/usr/bin/python3
"""Reference states of python3-sgp4 for a few element sets in every gravity model and both
operation modes. Usage: sgp4_python.py <output.csv> <project source dir>.

Rows: line1,line2,gravity,mode,minutes,error,x,y,z,vx,vy,vz (km, km/s, TEME)."""
import csv
import sys

from sgp4 import io
from sgp4.earth_gravity import wgs72, wgs72old, wgs84
from sgp4.propagation import sgp4

# The element sets: two from the verification file (deep space, Lyddane region; a
# 12 h resonant Molniya), a 24 h resonant geosynchronous one, and two near-Earth ones.
SETS = [
    ("1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927",
     "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537"),
    ("1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985",
     "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774"),
    ("1 04632U 70093B   04031.91070959 -.00000084  00000-0  10000-3 0  9955",
     "2 04632  11.4628 273.1101 1450506 207.6000 143.9350  1.20231981 44145"),
    ("1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
     "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"),
    ("1 28626U 05008A   06176.46683397 -.00000205  00000-0  10000-3 0  2190",
     "2 28626   0.0019 286.9433 0000335  13.7918  55.6504  1.00270176  4891"),
]
GRAVITY = {"wgs72old": wgs72old, "wgs72": wgs72, "wgs84": wgs84}
MINUTES = [-1440.0, -90.5, 0.0, 37.25, 720.0, 1439.0, 4320.0, 10080.0]


def main():
    out_path = sys.argv[1]
    with open(out_path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["line1", "line2", "gravity", "mode", "minutes", "error",
                    "x", "y", "z", "vx", "vy", "vz"])
        for line1, line2 in SETS:
            for gname, grav in GRAVITY.items():
                for mode in ("i", "a"):
                    sat = io.twoline2rv(line1, line2, grav, opsmode=mode)
                    for t in MINUTES:
                        r, v = sgp4(sat, t)
                        err = sat.error
                        if err or r is None or v is None:
                            r, v = (0.0, 0.0, 0.0), (0.0, 0.0, 0.0)
                        w.writerow([line1, line2, gname, mode, repr(t), err]
                                   + ["%.10f" % c for c in r] + ["%.12f" % c for c in v])


if __name__ == "__main__":
    main()
