#!/usr/bin/python3
"""Flies a docking study on a Dask cluster.

The cases go to the workers in chunks; each worker flies its chunk with the program
(`moorix-dock study FILE --cases A:B --csv -`) and sends the rows back. The rows are written
in case order to one CSV, the same file the program writes on one machine, and the program
makes the summary and the plots from it (`--summarize`).

  study_dask.py examples/study.toml                      # a local cluster, one worker a core
  study_dask.py study.toml --scheduler tcp://host:8786   # an existing cluster

On an existing cluster every worker must see the program, the study file and the files it
names at the same paths (a shared folder). Exit status: 0 done, 2 bad arguments or study,
3 the Dask package missing, 1 a chunk failed.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
import tomllib
from pathlib import Path


def fly_chunk(program, study, first, last):
    """Runs on a worker: the CSV header and the rows of cases [first, last)."""
    run = subprocess.run(
        [program, "study", study, "--cases", f"{first}:{last}", "--csv", "-", "--threads", "1",
         "--no-progress"],
        capture_output=True, text=True, check=False)
    if run.returncode != 0:
        raise RuntimeError(f"cases {first}:{last}: {run.stderr.strip()}")
    lines = run.stdout.splitlines()
    return lines[0], lines[1:]


def chunks(cases, workers, fixed):
    """Case ranges [a, b): `fixed` cases each, or shrinking ones (a third of what is left
    spread over the workers, at least 8 cases), so that the last ones end together."""
    bounds, a = [], 0
    while a < cases:
        size = fixed or max(8, -(-(cases - a) // (3 * workers)))
        bounds.append((a, min(a + size, cases)))
        a = bounds[-1][1]
    return bounds


def find_program(given):
    if given:
        return str(Path(given).resolve())
    beside = Path(__file__).resolve().parent.parent / "build" / "bin" / "moorix-dock"
    if beside.is_file():
        return str(beside)
    found = shutil.which("moorix-dock")
    if not found:
        sys.exit("study_dask.py: cannot find moorix-dock; give it with --program")
    return found


def main():
    parser = argparse.ArgumentParser(description="Flies a docking study on a Dask cluster.")
    parser.add_argument("study", help="the study file (TOML)")
    parser.add_argument("--scheduler", help="an existing cluster, tcp://host:port "
                        "(default: a local cluster on this machine)")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="workers of the local cluster (default: one a core)")
    parser.add_argument("--chunk", type=int, default=0,
                        help="cases a worker flies at a time (default: shrinking chunks, a "
                        "third of the cases left spread over the workers)")
    parser.add_argument("--program", help="the moorix-dock program (default: build/bin or PATH)")
    parser.add_argument("--output", help="folder for the rows, summary and plots "
                        "(default: the study's)")
    parser.add_argument("--csv", help="the case list (default OUTPUT/cases.csv)")
    args = parser.parse_args()

    try:
        from dask.distributed import Client, LocalCluster, as_completed
    except ImportError:
        print("study_dask.py: the Dask package is missing (Debian: apt-get install "
              "python3-distributed)", file=sys.stderr)
        return 3

    program = find_program(args.program)
    study = str(Path(args.study).resolve())
    # The program checks the study file first, so that a bad one stops here with its message.
    check = subprocess.run([program, "study", study, "--cases", "0:0", "--csv", "-"],
                           capture_output=True, text=True, check=False)
    if check.returncode != 0:
        sys.stderr.write(check.stderr)
        return 2
    with open(study, "rb") as f:
        cases = int(tomllib.load(f)["cases"])
    if args.workers < 1 or args.chunk < 0:
        print("study_dask.py: --workers must be 1 or more, --chunk 0 or more", file=sys.stderr)
        return 2

    started = time.monotonic()
    if args.scheduler:
        client = Client(args.scheduler)
        workers = max(1, len(client.scheduler_info().get("workers", {})))
    else:
        # The work runs in the program, so the workers can be threads of this process: the
        # cluster starts at once and no worker process has to import Dask.
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=False,
                               dashboard_address=None)
        client = Client(cluster)
        workers = args.workers
    client.wait_for_workers(workers)
    ready = time.monotonic()
    bounds = chunks(cases, workers, args.chunk)
    try:
        futures = client.map(fly_chunk, [program] * len(bounds), [study] * len(bounds),
                             [a for a, _ in bounds], [b for _, b in bounds], pure=False)
        done_cases = 0
        chunk_of = {future.key: bound for future, bound in zip(futures, bounds)}
        for future in as_completed(futures):
            first, last = chunk_of[future.key]
            done_cases += last - first
            if sys.stderr.isatty():
                spent = time.monotonic() - ready
                left = spent * (cases - done_cases) / done_cases
                print(f"\r{done_cases}/{cases} cases  elapsed {spent:.0f} s  left {left:.0f} s\x1b[K",
                      end="", file=sys.stderr, flush=True)
        if sys.stderr.isatty():
            print("\r\x1b[K", end="", file=sys.stderr)
        results = client.gather(futures)
    except RuntimeError as e:
        print(f"study_dask.py: {e}", file=sys.stderr)
        return 1
    finally:
        client.close()
        if not args.scheduler:
            cluster.close()
    flown = time.monotonic() - ready
    start_up = ready - started

    # The same folder the program would use: --output, else the study's, else study-output.
    if args.output:
        out_dir = Path(args.output)
    else:
        with open(study, "rb") as f:
            given = tomllib.load(f).get("output")
        out_dir = Path(study).parent / given if isinstance(given, str) else Path("study-output")
    header = results[0][0] if results else check.stdout.splitlines()[0]
    rows = [row for _, chunk_rows in results for row in chunk_rows]
    csv = Path(args.csv) if args.csv else out_dir / "cases.csv"
    csv.parent.mkdir(parents=True, exist_ok=True)
    csv.write_text(header + "\n" + "".join(r + "\n" for r in rows))
    summary = subprocess.run([program, "study", study, "--output", str(out_dir), "--summarize",
                              str(csv)], capture_output=True,
                             text=True, check=False)
    sys.stdout.write(summary.stdout)
    sys.stderr.write(summary.stderr)
    print(f"Wrote:          {csv}")
    sizes = sorted({b - a for a, b in bounds})
    size_text = str(sizes[0]) if len(sizes) == 1 else f"{sizes[0]} to {sizes[-1]}"
    print(f"Dask:           {len(rows)} rows in {len(bounds)} chunks of {size_text} cases on "
          f"{workers} workers: cluster ready in {start_up:.2f} s, flown in {flown:.2f} s")
    return summary.returncode


if __name__ == "__main__":
    sys.exit(main())
