#!/usr/bin/python3
"""The example study of N cases (10,000 by default) flown end to end by the program's thread
pool (`moorix-dock study`, the baseline) and by a local Dask cluster (`study_dask.py`), in
alternating rounds; prints each round and the median times with their ratio.

  study_dask_bench.py PROGRAM SOURCE_DIR [--cases N] [--rounds R] [--threads T]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def timed(command):
    start = time.monotonic()
    run = subprocess.run(command, capture_output=True, text=True, check=False)
    if run.returncode != 0:
        sys.exit(f"study_dask_bench.py: {' '.join(command)} failed:\n{run.stderr}")
    return time.monotonic() - start, run.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("source")
    parser.add_argument("--cases", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--threads", type=int, default=os.cpu_count() or 1,
                        help="threads of the pool and of the local cluster's worker")
    args = parser.parse_args()
    examples = Path(args.source).resolve() / "examples"
    text = (examples / "study.toml").read_text()
    text = re.sub(r"^cases = \d+", f"cases = {args.cases}", text, flags=re.M)
    text = re.sub(r'^rules = \["docking.fcl"\]', f'rules = ["{examples}/docking.fcl"]', text,
                  flags=re.M)
    text = re.sub(r'^waypoints = "waypoints.xml"', f'waypoints = "{examples}/waypoints.xml"',
                  text, flags=re.M)
    with tempfile.TemporaryDirectory() as tmp:
        study = Path(tmp) / "study.toml"
        study.write_text(text)
        script = Path(args.source).resolve() / "scripts" / "study_dask.py"
        pool_times, dask_times = [], []
        for round_ in range(args.rounds):
            pool, _ = timed([args.program, "study", str(study), "--threads", str(args.threads),
                             "--no-progress", "--output", f"{tmp}/pool"])
            dask, out = timed([sys.executable, str(script), str(study), "--threads",
                               str(args.threads), "--program", args.program, "--output",
                               f"{tmp}/dask"])
            same = (Path(tmp) / "pool" / "cases.csv").read_bytes() == \
                (Path(tmp) / "dask" / "cases.csv").read_bytes()
            if not same:
                sys.exit("study_dask_bench.py: the Dask rows differ from the thread pool's")
            detail = next((line for line in out.splitlines() if line.startswith("Dask:")), "")
            print(f"round {round_ + 1}: thread pool {pool:.2f} s, Dask {dask:.2f} s "
                  f"(ratio {dask / pool:.3f}); {detail[16:]}")
            pool_times.append(pool)
            dask_times.append(dask)
        pool, dask = statistics.median(pool_times), statistics.median(dask_times)
        print(f"{args.cases} cases on {args.threads} threads, median of {args.rounds}: thread "
              f"pool {pool:.2f} s, Dask local cluster {dask:.2f} s, ratio {dask / pool:.3f}")


if __name__ == "__main__":
    main()
