#!/usr/bin/python3
"""Baseline timing of Skyfield for the access benchmark; prints the seconds measured.

  access_baseline.py <line1> <line2> <lat> <lon> <alt_km> <days>
      EarthSatellite.find_events of the element set from the facility over <days> days from
      1 Jan 2027 00:00 UTC at altitude 0 (the built-in timescale, UT1 = UTC as the tests use)
"""
import sys
import time

from skyfield.api import EarthSatellite, load, wgs84


def main():
    line1, line2 = sys.argv[1], sys.argv[2]
    lat, lon, alt_km, days = (float(x) for x in sys.argv[3:7])
    ts = load.timescale(builtin=True, delta_t=32.184 + 37.0)
    sat = EarthSatellite(line1, line2, "sat", ts)
    site = wgs84.latlon(lat, lon, elevation_m=alt_km * 1000.0)
    t0 = ts.utc(2027, 1, 1)
    t1 = ts.utc(2027, 1, 1 + days)
    start = time.perf_counter()
    times, events = sat.find_events(site, t0, t1, altitude_degrees=0.0)
    seconds = time.perf_counter() - start
    assert len(times) > 0
    print("%.9f" % seconds)


if __name__ == "__main__":
    main()
