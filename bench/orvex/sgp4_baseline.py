#!/usr/bin/python3
"""Baseline timings of python3-sgp4 for the SGP4 benchmarks; prints the seconds measured.

  sgp4_baseline.py propagate <file.tle> <jd> <first_fraction> <count> <step_days>
      SatrecArray.sgp4 of every set in the file at count times jd + first_fraction + k*step
  sgp4_baseline.py load <file.tle>
      reading the file and Satrec.twoline2rv of every set in it
"""
import sys
import time

import numpy as np
from sgp4.api import SatrecArray, Satrec


def pairs(path):
    with open(path) as f:
        lines = [l.rstrip("\r\n") for l in f if l.strip()]
    return [(a, b) for a, b in zip(lines[0::2], lines[1::2])]


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "load":
        start = time.perf_counter()
        sats = [Satrec.twoline2rv(a, b) for a, b in pairs(path)]
        seconds = time.perf_counter() - start
        assert sats
    else:
        jd0, fr0, count, step = float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6])
        array = SatrecArray([Satrec.twoline2rv(a, b) for a, b in pairs(path)])
        jd = np.full(count, jd0)
        fr = fr0 + step * np.arange(count)
        start = time.perf_counter()
        e, r, v = array.sgp4(jd, fr)
        seconds = time.perf_counter() - start
        assert r.shape[1] == count
    print("%.9f" % seconds)


if __name__ == "__main__":
    main()
