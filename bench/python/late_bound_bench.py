#!/usr/bin/python3
"""A late-bound call from Python against the direct call of the same C++ function.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/late_bound_bench.py [--number N]

Both call Connect::GetEpoch on a Connect bound by LoadOrvex to the application double: the
late-bound c.GetEpoch("") through automationpy (attribute by name, the member table, the
variants, the tuple of the result and the by-reference text), and the baseline through a
pybind11 binding of that function with the same argument and result types. Prints the time
per call of each (best of the repeats) and their ratio.
"""

import argparse
import timeit

import automationpy
from automationpy import orvexsim
import _late_bound_baseline


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--number", type=int, default=20000, help="calls per repeat")
    parser.add_argument("--repeat", type=int, default=7, help="repeats (the best is kept)")
    args = parser.parse_args()

    script = orvexsim.Script()
    script.Answer("GetEpoch *", ["1 Jan 2027 00:00:00.00"])
    direct = _late_bound_baseline.DirectConnect(script)  # also puts the double in front
    c = automationpy.Dispatch("Telvane.Connect")
    c.LoadOrvex()
    assert c.GetEpoch("") == direct.GetEpoch("") == ("1 Jan 2027 00:00:00.00", "")

    def best(statement):
        times = []
        for _ in range(args.repeat):
            script.ClearCalls()  # the double records every call: keep its record short
            times.append(timeit.timeit(statement, number=args.number) / args.number)
        return min(times)

    late = best(lambda: c.GetEpoch(""))
    baseline = best(lambda: direct.GetEpoch(""))
    for label, seconds in (('late-bound c.GetEpoch("")', late),
                           ("direct pybind11 GetEpoch (baseline)", baseline)):
        print(f"{label:36} {seconds * 1e9:7.0f} ns per call")
    print(f"ratio {late / baseline:.2f} (limit 3)")
    orvexsim.UnregisterApplicationDouble()


if __name__ == "__main__":
    main()
