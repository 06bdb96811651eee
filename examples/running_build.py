#!/usr/bin/python3
"""Builds a scenario in a running application from Python, through Telvane.

    PYTHONPATH=build/python /usr/bin/python3 examples/running_build.py unix:/path/app.sock

Attaches to the application `orvex` serves (by its socket, or the lowest running instance
when no address is given), binds Telvane's Connect to it with SetOrvexRef and makes what
another client then reads: the satellites of examples/satellites.tle, a ground facility and
the facility's kept access to the station. The scenario stays in the application when this
script ends.
"""

import pathlib
import sys

import automationpy

EXAMPLES = pathlib.Path(__file__).resolve().parent
FACILITY = 8  # ObjectType


def check(serr, what):
    if serr:
        raise RuntimeError(f"{what}: {serr}")


def main(argv):
    name = argv[1] if len(argv) > 1 else "Orvex.Application"
    app = automationpy.GetObject(name)
    c = automationpy.Dispatch("Telvane.Connect")
    ok, serr = c.SetOrvexRef(app, "")
    check(serr, "attach")
    ok, serr = c.SetTimePeriod("1 Jan 2027 00:00:00.00", "2 Jan 2027 00:00:00.00", "")
    check(serr, "time period")
    c.TLEFileLoad(str(EXAMPLES / "satellites.tle"), True, 60.0, "", "", True, False, "")
    station, serr = c.GetObjectPathSatellite("ORBITAL-STATION", "")
    if not station:
        raise RuntimeError("the element sets did not load")
    ok, base, serr = c.NewObject("Boulder", FACILITY, "", "")
    c.SetPositionFacilityTarget(base, 40.015, -105.27, 1.655, "")
    ok, serr = c.Access(base, station, True, True, True, "")
    check(serr, "access")
    names, serr = c.AllInstanceNames("")
    print(f"built in the running application: {len(names.split())} objects")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
