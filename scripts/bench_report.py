#!/usr/bin/env python3
"""Prints every benchmark of Google Benchmark JSON files beside its baseline and their ratio.

The baseline of a benchmark is found by name, within the same executable:
  * the family FOO_Baseline is the baseline of FOO and of every family FOO_<anything>;
    the longest such FOO wins;
  * arguments after the family ("/8", "/real_time") must match, unless the baseline has none,
    in which case it serves every argument;
  * benchmarks named before this convention are paired by the table PAIRED_BY_TABLE (by full
    name first, then by family);
  * a cost that only shows as a difference of two benchmarks is set beside its baseline by
    the table DIFFERENCES.
The ratio is the benchmark's time over its baseline's time: below 1 is faster.
"""
import json
import re
import sys

# Benchmarks whose names predate the convention: full name or family -> its baseline.
PAIRED_BY_TABLE = {
    # conversions: against the C library
    "BM_NumberText": "BM_Snprintf15G",
    "BM_TextToDouble": "BM_Strtod",
    # fuzzy runtime: against the reference engine
    "BM_Linear_Ours": "BM_Linear_Fuzzylite",
    "BM_Docking_Ours": "BM_Docking_Fuzzylite",
    "BM_Docking_Ours_RepeatedRead": "BM_Docking_Fuzzylite",
    "BM_Smooth_Ours": "BM_Smooth_Fuzzylite",
    # Telvane operations: against the double answering the same command through the channel
    "Call/Listing": "Raw/Listing",
    "Operation/GetObjectPathSatellite_last": "Raw/Listing",
    "Operation/AllSensors": "Raw/Listing",
    "Operation/AllInstanceNames_collection": "Raw/Listing",
    "Operation/AllInstanceNames_read": "Raw/Listing",
    "Call/Report": "Raw/Report",
    "RawLateBound/Report": "Raw/Report",
    "Operation/GetReport": "Raw/Report",
    "Operation/GetReportString": "Raw/Report",
    "Call/Access": "Raw/Access",
    "Operation/AccessTimePeriod_dates": "Raw/Access",
    # controller step: files on against files off
    "Step/thrust_files_on": "Step/thrust_files_off",
    "Step/pulse_files_on": "Step/pulse_files_off",
}
# (benchmark, minus benchmark, baseline): what the first costs beyond the second, beside the
# baseline. The controller's files against fwrite of the same bytes.
DIFFERENCES = [
    ("Step/thrust_files_on", "Step/thrust_files_off", "Fwrite/thrust_same_bytes"),
    ("Step/pulse_files_on", "Step/pulse_files_off", "Fwrite/pulse_same_bytes"),
]
SUFFIX = "_Baseline"
UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


# Run options Google Benchmark writes into a name; a benchmark and its baseline pair without
# them ("BM_Foo_Baseline/8/iterations:3/manual_time" is the baseline of "BM_Foo/8").
RUN_OPTION = re.compile(r"(iterations:\d+|manual_time|real_time|process_time|min_time:[0-9.e+-]+s?|repeats:\d+)$")


def plain_name(name):
    return "/".join(part for part in name.split("/") if not RUN_OPTION.match(part))


def split(name):
    family, _, args = name.partition("/")
    return family, args


def figures(path):
    """Name -> (time in ns, label) of each benchmark; the mean when there are repetitions."""
    with open(path) as f:
        text = f.read()
    if not text.strip():  # an executable whose benchmarks the filter left out writes nothing
        return {}
    runs = json.loads(text).get("benchmarks", [])
    result = {}
    has_mean = {r["run_name"] for r in runs if r.get("aggregate_name") == "mean"}
    for r in runs:
        if r.get("error_occurred"):
            result[plain_name(r["name"])] = (None, r.get("error_message", "error"))
            continue
        if r.get("run_type") == "aggregate" and r.get("aggregate_name") != "mean":
            continue
        if r.get("run_type") != "aggregate" and r.get("run_name") in has_mean:
            continue
        name = r.get("run_name", r["name"]) if r.get("run_type") == "aggregate" else r["name"]
        scale = UNITS.get(r.get("time_unit", "ns"), 1.0)
        result[plain_name(name)] = (r["real_time"] * scale, r.get("label", ""))
    return result


def baseline_of(name, names):
    family, args = split(name)
    if family.endswith(SUFFIX):
        return None
    if name in PAIRED_BY_TABLE and PAIRED_BY_TABLE[name] in names:
        return PAIRED_BY_TABLE[name]
    candidates = []
    if family in PAIRED_BY_TABLE:
        candidates.append(PAIRED_BY_TABLE[family])
    parts = family.split("_")
    for cut in range(len(parts), 0, -1):
        candidates.append("_".join(parts[:cut]) + SUFFIX)
    for base in candidates:
        for candidate in (base + "/" + args if args else base, base):
            if candidate in names:
                return candidate
    return None


def text_of(ns):
    if ns is None:
        return "failed"
    if ns < 0:
        return "-" + text_of(-ns)
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.4g} {unit}"
    return f"{ns:.4g} ns"


def main(paths):
    rows, unpaired = [], []
    for path in paths:
        found = figures(path)
        baselines = {b for b in (baseline_of(n, found) for n in found) if b}
        baselines |= {base for _, _, base in DIFFERENCES if base in found}
        for name, (ns, label) in found.items():
            if name in baselines:
                continue
            base = baseline_of(name, found)
            if base is None:
                unpaired.append(name)
                rows.append((name, text_of(ns), "-", "-", "no baseline"))
                continue
            base_ns = found[base][0]
            ratio = f"{ns / base_ns:.3g}" if ns and base_ns else "-"
            rows.append((name, text_of(ns), f"{base} {text_of(base_ns)}", ratio, label))
        for name, minus, base in DIFFERENCES:
            if not all(n in found and found[n][0] for n in (name, minus, base)):
                continue
            extra = found[name][0] - found[minus][0]
            rows.append((f"{name} - {minus}", text_of(extra), f"{base} {text_of(found[base][0])}",
                         f"{extra / found[base][0]:.3g}", "cost beyond the second"))
    header = ("benchmark", "time", "baseline", "ratio", "")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(4)]
    for row in [header] + rows:
        print("  ".join(cell.ljust(widths[i]) if i < 4 else cell for i, cell in enumerate(row)))
    if unpaired:
        print(f"\n{len(unpaired)} benchmark(s) without a baseline: {', '.join(unpaired)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
