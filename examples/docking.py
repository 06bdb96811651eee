#!/usr/bin/python3
"""The docking loop of moorix-dock, in Python against MoorixLib.Moorix.

    PYTHONPATH=build/python /usr/bin/python3 examples/docking.py [--output DIR] [--engine thrust|pulse]

A chaser closes on the target's port through the waypoints of examples/waypoints.xml with the
rules of examples/docking.fcl. Each control step the current waypoint gets the chaser's
offset from it (Position) and a tick (T); its OnStation and TimeComplete events mark the
arrival and hand over to the next waypoint. Then the controller gets the time (EpochSecond)
and the distances and velocities measured from the waypoint (FuzzyZEngine, FuzzyYEngine,
FuzzyXEngine, in that order), and the Clohessy-Wiltshire equations fly its commands for the
step (fourth-order Runge-Kutta, numpy). The approach is plotted to approach.png; the exit
status is 0 when the chaser docked.
"""

import argparse
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import automationpy  # noqa: E402

EXAMPLES = pathlib.Path(__file__).resolve().parent
EARTH_MU, EARTH_RADIUS = 3.986004418e14, 6378137.0
X_POS, Z_POS, Y_POS = 2, 3, 5  # engine index codes that push towards +X, +Z, +Y
THRUST, PULSE = 1, 2


def cw_derivative(state, n, applied):
    """Clohessy-Wiltshire in the target's frame: X along the velocity, Y against the orbit
    normal, Z towards the Earth's centre. state = [X, Y, Z, X', Y', Z']."""
    r, v = state[:3], state[3:]
    a = np.array([2 * n * v[2], -n * n * r[1], 3 * n * n * r[2] - 2 * n * v[0]]) + applied
    return np.concatenate([v, a])


def rk4_step(state, n, applied, h):
    k1 = cw_derivative(state, n, applied)
    k2 = cw_derivative(state + h / 2 * k1, n, applied)
    k3 = cw_derivative(state + h / 2 * k2, n, applied)
    k4 = cw_derivative(state + h * k3, n, applied)
    return state + h / 6 * (k1 + 2 * k2 + 2 * k3 + k4)


class WaypointEvents:
    """The current waypoint's events: arrival and the end of its time on station."""

    def __init__(self):
        self.arrived = self.complete = False

    def OnStation(self):
        self.arrived = True

    def OnTimeComplete(self):
        self.complete = True


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default="dock-output-python", help="folder of the files and the plot")
    parser.add_argument("--engine", choices=["thrust", "pulse"], default="thrust")
    parser.add_argument("--rules", default=str(EXAMPLES / "docking.fcl"))
    parser.add_argument("--waypoints", default=str(EXAMPLES / "waypoints.xml"))
    parser.add_argument("--time-limit", type=float, default=3600.0)
    args = parser.parse_args(argv)
    output = pathlib.Path(args.output)
    output.mkdir(parents=True, exist_ok=True)

    step, max_accel, pulse_dv = 1.0, 0.01, 0.0015
    contact_speed, capture_radius = 0.1, 0.2
    n = np.sqrt(EARTH_MU / (EARTH_RADIUS + 400e3) ** 3)

    waypoints = automationpy.Dispatch("MoorixLib.colWaypoint")
    ok, serr = waypoints.LoadXMLWaypoints(args.waypoints, "")
    if not ok:
        sys.exit(f"cannot read the waypoint file {args.waypoints}: {serr}")

    m = automationpy.Dispatch("MoorixLib.Moorix")
    m.TraceFile = True
    m.TraceFilePath = str(output / "trace.csv")
    m.EngineType = PULSE if args.engine == "pulse" else THRUST
    m.PulseEngineNewtons = 10
    m.FuzzyEvalFreq = 1
    ok, _, serr = m.LoadFuzzySystem(args.rules, "")
    if not ok:
        sys.exit(f"cannot load the rule file {args.rules}: {serr}")

    wp = waypoints.FirstWayPoint()
    events = automationpy.WithEvents(wp, WaypointEvents)
    leg, marks = 1, []
    state = np.array([150.0, 10.0, -5.0, 0.0, 0.01, -0.01])
    times, states, commands = [], [], []
    docked, outcome = False, "time limit reached"
    for k in range(int(args.time_limit / step)):
        t = k * step
        point = -np.array([wp.Xoffset, wp.Yoffset, wp.Zoffset])  # offsets are stored negated
        d = state[:3] - point
        events.arrived = events.complete = False
        wp.Position(*d)
        wp.T(t)
        if events.arrived:
            marks.append((t, f"at {leg}"))
        if events.complete and not waypoints.LastWayPoint:
            marks.append((t, f"leave {leg}"))
            wp = waypoints.NextWayPoint()
            events = automationpy.WithEvents(wp, WaypointEvents)
            leg += 1
            point = -np.array([wp.Xoffset, wp.Yoffset, wp.Zoffset])
            d = state[:3] - point

        # One control step as the controller expects it: the time, then Z, Y and X. Each
        # engine returns its command, then its by-reference arguments as it left them.
        m.EpochSecond = t
        zc, _, _, _, zi, serr = m.FuzzyZEngine(d[0], d[2], state[5], 0, "")
        yc, _, _, _, yi, serr = m.FuzzyYEngine(d[0], d[1], state[4], 0, serr)
        xc, _, _, xi, serr = m.FuzzyXEngine(state[3], d[0], 0, serr)
        if serr:
            sys.exit(f"the controller reported a failure at t = {t:g} s: {serr}")
        command = np.array([xc if xi == X_POS else -xc, yc if yi == Y_POS else -yc,
                            zc if zi == Z_POS else -zc])
        times.append(t)
        states.append(state.copy())
        commands.append(command)

        applied = np.zeros(3)
        if args.engine == "pulse":
            state[3:] += pulse_dv * command
        else:
            applied = max_accel * command
        before = state.copy()
        state = rk4_step(state, n, applied, step)
        if before[0] > 0 and state[0] <= 0:
            f = before[0] / (before[0] - state[0])
            at = before + f * (state - before)
            speed, miss = -at[3], float(np.hypot(at[1], at[2]))
            final = waypoints.LastWayPoint
            docked = final and speed <= contact_speed and miss <= capture_radius
            outcome = (f"{'docked' if docked else 'contact, not docked'} at {speed:.3f} m/s, "
                       f"{miss:.3f} m off the axis, t = {t + f * step:.1f} s")
            times.append(t + f * step)
            states.append(at)
            commands.append(np.zeros(3))
            break
    m.CloseFuzzy()

    times, states, commands = np.array(times), np.array(states), np.array(commands)
    figure, axes = plt.subplots(4, 1, sharex=True, figsize=(9, 10))
    axes[0].plot(times, states[:, 0], label="X")
    axes[0].set_ylabel("X (m)")
    axes[1].plot(times, states[:, 1], label="Y")
    axes[1].plot(times, states[:, 2], label="Z")
    axes[1].set_ylabel("Y, Z (m)")
    axes[2].plot(times, -states[:, 3], label="closing")
    axes[2].axhline(contact_speed, color="grey", linestyle="--", label="contact limit")
    axes[2].set_ylabel("closing speed (m/s)")
    for i, name in enumerate("XYZ"):
        axes[3].plot(times, commands[:, i], label=name)
    axes[3].set_ylabel("engine commands")
    axes[3].set_xlabel("time (s)")
    for t, label in marks:
        for axis in axes:
            axis.axvline(t, color="lightgrey", linewidth=0.8)
        axes[0].annotate(label, (t, axes[0].get_ylim()[1]), fontsize=7, rotation=90, va="top")
    for axis in axes:
        axis.legend(loc="lower left" if axis is axes[0] else "upper right", fontsize=8)
    figure.suptitle(f"Docking approach, {args.engine} engines: {outcome}")
    figure.tight_layout()
    figure.savefig(output / "approach.png", dpi=100)
    print(f"Docked: {'yes' if docked else 'no'} ({outcome})")
    print(f"Plot:   {output / 'approach.png'}")
    return 0 if docked else 1


if __name__ == "__main__":
    sys.exit(main())
