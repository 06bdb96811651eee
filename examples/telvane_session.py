#!/usr/bin/python3
"""A short Telvane session from Python on the embedded simulation engine.

    PYTHONPATH=build/python /usr/bin/python3 examples/telvane_session.py [--output DIR]

Connect is created by name and bound by LoadOrvex; every call is late-bound by member name.
A member that writes by-reference arguments returns its result followed by their final
values, so each call hands back serr beside its result. The satellites come from
examples/satellites.tle; a ground facility and an aircraft route are made; positions, the
aircraft's instruments, the facility's access to each satellite over the day and an XML
report of the station's track are printed and written.
"""

import argparse
import datetime
import pathlib
import sys

import automationpy

EXAMPLES = pathlib.Path(__file__).resolve().parent
FACILITY, AIRCRAFT = 8, 2  # ObjectType values
DET_TIME_ACC_FROM_VEL = 2  # WayPointOp
SATELLITES = ("ORBITAL-STATION", "SUNSYNC-IMAGER", "MOLNIYA-RELAY", "GEO-BEACON")


def check(serr, what):
    """Stops the session at the first failure an operation reports in serr."""
    if serr:
        raise RuntimeError(f"{what}: {serr}")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default="telvane-output-python")
    parser.add_argument("--elements", default=str(EXAMPLES / "satellites.tle"))
    args = parser.parse_args(argv)
    output = pathlib.Path(args.output)

    c = automationpy.Dispatch("Telvane.Connect")
    c.LoadOrvex()
    ok, serr = c.SetTimePeriod("1 Jan 2027 00:00:00.00", "2 Jan 2027 00:00:00.00", "")
    check(serr, "time period")
    epoch, serr = c.GetEpoch("")
    print("epoch:", epoch)

    c.TLEFileLoad(args.elements, True, 60.0, "", "", True, False, "")
    station, serr = c.GetObjectPathSatellite("ORBITAL-STATION", "")
    if not station:
        raise RuntimeError(f"the element sets of {args.elements} did not load")

    ok, base, serr = c.NewObject("Boulder", FACILITY, "", "")
    c.SetPositionFacilityTarget(base, 40.015, -105.27, 1.655, "")
    ok, jet, serr = c.NewObject("Courier", AIRCRAFT, "", "")
    for lat, lon in (("39.86", "-104.67"), ("41.14", "-104.82"), ("42.87", "-106.33")):
        ok, serr = c.AddWayPoint(DET_TIME_ACC_FROM_VEL, jet, lat, lon, "10.5", "", "", "0.22")
        check(serr, "route")

    names, serr = c.AllInstanceNames("")
    print("objects:", *names.split(), sep="\n  ")

    when = "1 Jan 2027 01:00:00.00"
    print(f"positions at {when} (lat deg, lon deg, alt km):")
    for name in SATELLITES + ("Boulder",):
        path = base if name == "Boulder" else c.GetObjectPathSatellite(name, "")[0]
        record, serr = c.Position(path, "", when)
        check(serr, name)
        print(f"  {name:16} {record.Item('Lat'):>16} {record.Item('Lon'):>16} {record.Item('Alt'):>16}")

    _, alt_ft, heading, mph, *_, serr = c.GetACInstruments(
        jet, "1 Jan 2027 00:10:00.00", 0.0, 0, 0.0, 0.0, 0.0, 0.0, "")
    check(serr, "instruments")
    print(f"Courier at 00:10: heading {heading} deg, {mph} mph, {alt_ft} ft")

    print("access from Boulder, 1 Jan 2027:")
    for name in SATELLITES:
        sat, serr = c.GetObjectPathSatellite(name, "")
        times, serr = c.AccessTimePeriod(base, sat, "1 Jan 2027 00:00:00.00", "2 Jan 2027 00:00:00.00", True, "")
        check(serr, name)
        intervals = list(zip(list(times)[0::2], list(times)[1::2]))
        shown = ", ".join(f"{a} to {b}" for a, b in intervals[:2])
        print(f"  {name:16} {len(intervals)} interval{'s' if len(intervals) != 1 else ''}"
              f"{': ' + shown if shown else ''}{', ...' if len(intervals) > 2 else ''}")

    start, stop = datetime.datetime(2027, 1, 1), datetime.datetime(2027, 1, 1, 0, 10)
    xml, serr = c.GetReportXML(station, "LLAPosition", "", start, stop)
    check(serr, "report")
    output.mkdir(parents=True, exist_ok=True)
    report = output / "orbital-station-lla.xml"
    report.write_text(xml, encoding="utf-8")
    print(f"XML report written to {report} ({len(xml)} bytes)")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (automationpy.AutomationError, RuntimeError) as error:
        sys.exit(f"error: {error}")
