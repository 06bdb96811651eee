#!/usr/bin/python3
"""Flies a docking study on a Dask cluster.

The cases go to the workers in chunks; each worker thread keeps one program open
(`moorix-dock study FILE --serve`), has it fly its chunks and sends the rows back. The rows are written
in case order to one CSV, the same file the program writes on one machine, and the program
makes the summary and the plots from it (`--summarize`).

  study_dask.py examples/study.toml                      # a local cluster, one worker a core
  study_dask.py study.toml --scheduler tcp://host:8786   # an existing cluster

On an existing cluster every worker must see the program, the study file and the files it
names at the same paths (a shared folder). Exit status: 0 done, 2 bad arguments or study,
3 the Dask package missing, 1 a chunk failed, 130 stopped by SIGINT (Ctrl-C), 143 by SIGTERM:
the chunks left are cancelled and every program the study started is ended first.
"""
import argparse
import logging
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tomllib
import uuid
from pathlib import Path


class ChunkServer:
    """One `moorix-dock study FILE --serve` kept open by a worker thread: it reads the study and
    its rule files once and flies every range it is sent, so a chunk costs no program start."""

    def __init__(self, program, study):
        self.program = program
        self.errors = tempfile.TemporaryFile()
        # In a process group of its own, so that Ctrl-C on a terminal reaches only the script,
        # which stops the study and then ends the program.
        self.process = subprocess.Popen(
            [program, "study", study, "--serve", "--threads", "1"], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=self.errors, text=True, bufsize=1, process_group=0)
        self.header = None

    def start(self):
        """Reads the CSV header the program writes once it has read the study."""
        self.header = self.process.stdout.readline().rstrip("\n")
        if not self.header:
            raise RuntimeError(f"{self.program} --serve: {self.stderr_text()}")

    def stderr_text(self):
        self.process.wait()
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace").strip() or "ended without a reason"

    def fly(self, first, last):
        self.process.stdin.write(f"{first}:{last}\n")
        self.process.stdin.flush()
        rows = []
        for line in self.process.stdout:
            if line == ".\n":
                return rows
            if line.startswith("! "):
                raise RuntimeError(f"cases {first}:{last}: {line[2:].strip()}")
            rows.append(line.rstrip("\n"))
        raise RuntimeError(f"cases {first}:{last}: {self.stderr_text()}")

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait()
        self.errors.close()

    def kill(self):
        """Ends the program at once, in the middle of a chunk too, and reaps it."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


SERVERS = "_moorix_dock_servers"  # the attribute of a worker thread holding its servers


def worker_state():
    """This process's lock and the runs stopped in it. Servers start, and stops sweep them,
    under the lock, so that none starts after a stop. Dask sends these functions by value, so
    the state lives in a module every copy shares."""
    return threading.__dict__.setdefault("_moorix_dock_state", (threading.Lock(), set()))


def fly_chunk(program, study, run, first, last):
    """Runs on a worker: the CSV header and the rows of cases [first, last), flown by the
    thread's own server for this run (started at its first chunk)."""
    servers = threading.current_thread().__dict__.setdefault(SERVERS, {})
    key = (program, study, run)
    lock, stopped = worker_state()
    with lock:
        if run in stopped:
            raise RuntimeError("the study was stopped")
        server = servers.get(key)
        if server is None:
            server = servers[key] = ChunkServer(program, study)
    try:
        if server.header is None:
            server.start()
        return server.header, server.fly(first, last)
    except (OSError, RuntimeError):
        # A server that failed is not used again.
        with lock:
            servers.pop(key, None)
        server.close()
        raise


def close_servers(program, study, run):
    """Runs on every worker at the end: ends the servers its threads kept for this run."""
    lock, _ = worker_state()
    for thread in threading.enumerate():
        with lock:
            server = getattr(thread, SERVERS, {}).pop((program, study, run), None)
        if server is not None:
            server.close()


def stop_servers(program, study, run):
    """Runs on every worker (or here, for the local cluster) when the study is stopped: no
    server starts for the run any more, and those running are killed mid-chunk."""
    lock, stopped = worker_state()
    with lock:
        stopped.add(run)
        running = [getattr(t, SERVERS, {}).pop((program, study, run), None)
                   for t in threading.enumerate()]
    for server in running:
        if server is not None:
            server.kill()


class Stopped(Exception):
    """SIGINT or SIGTERM arrived: the study stops."""

    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


def raise_stopped(signum, _frame):
    # Once stopping, a second signal does not interrupt the cleanup.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    raise Stopped(signum)


def chunks(cases, slots, fixed):
    """Case ranges [a, b): `fixed` cases each, or shrinking ones (a third of what is left
    spread over the worker threads, at least 8 cases), so that the last ones end together."""
    bounds, a = [], 0
    while a < cases:
        size = fixed or max(8, -(-(cases - a) // (3 * slots)))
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
    parser.add_argument("--workers", type=int,
                        help="workers of the local cluster (default: one, with a thread a core)")
    parser.add_argument("--threads", type=int,
                        help="threads of each local worker (default: one a core with one "
                        "worker, else one)")
    parser.add_argument("--chunk", type=int, default=0,
                        help="cases a worker flies at a time (default: shrinking chunks, a "
                        "third of the cases left spread over the workers)")
    parser.add_argument("--program", help="the moorix-dock program (default: build/bin or PATH)")
    parser.add_argument("--output", help="folder for the rows, summary and plots "
                        "(default: the study's)")
    parser.add_argument("--csv", help="the case list (default OUTPUT/cases.csv)")
    args = parser.parse_args()
    signal.signal(signal.SIGINT, raise_stopped)
    signal.signal(signal.SIGTERM, raise_stopped)

    program = find_program(args.program)
    study = str(Path(args.study).resolve())
    # The program checks the study file first, so that a bad one stops here with its message;
    # Dask is imported meanwhile.
    check = subprocess.Popen([program, "study", study, "--cases", "0:0", "--csv", "-"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        try:
            from dask.distributed import Client, LocalCluster, as_completed
        except ImportError:
            print("study_dask.py: the Dask package is missing (Debian: apt-get install "
                  "python3-distributed)", file=sys.stderr)
            return 3
        check_out, check_err = check.communicate()
    finally:
        if check.poll() is None:
            check.kill()
            check.wait()
    if check.returncode != 0:
        sys.stderr.write(check_err)
        return 2
    with open(study, "rb") as f:
        cases = int(tomllib.load(f)["cases"])
    if any(n is not None and n < 1 for n in (args.workers, args.threads)) or args.chunk < 0:
        print("study_dask.py: --workers and --threads must be 1 or more, --chunk 0 or more",
              file=sys.stderr)
        return 2

    # A failed chunk is reported once, below, not also by every worker's log.
    logging.getLogger("distributed.worker").setLevel(logging.ERROR)
    started = time.monotonic()
    if args.scheduler:
        client = Client(args.scheduler)
        info = client.scheduler_info().get("workers", {})
        workers = max(1, len(info))
        slots = max(workers, sum(w.get("nthreads", 1) for w in info.values()))
    else:
        # The work runs in the program, so the workers can be threads of this process: the
        # cluster starts at once and no worker process has to import Dask. As in Dask's own
        # default for such a cluster, one worker runs a thread a core.
        workers = args.workers or 1
        threads = args.threads or (1 if args.workers else os.cpu_count() or 1)
        cluster = LocalCluster(n_workers=workers, threads_per_worker=threads, processes=False,
                               dashboard_address=None)
        client = Client(cluster)
        slots = workers * threads
    client.wait_for_workers(workers)
    ready = time.monotonic()
    bounds = chunks(cases, slots, args.chunk)
    run = uuid.uuid4().hex  # names this study's servers on the workers
    futures = []
    try:
        futures = client.map(fly_chunk, [program] * len(bounds), [study] * len(bounds),
                             [run] * len(bounds), [a for a, _ in bounds],
                             [b for _, b in bounds], pure=False)
        done_cases = 0
        chunk_of = {future.key: bound for future, bound in zip(futures, bounds)}
        for future in as_completed(futures):
            if future.status == "error":
                # The first failed chunk stops the study: the others are not flown.
                error = future.exception()
                client.cancel(futures)
                raise error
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
    except (OSError, RuntimeError) as e:
        print(f"study_dask.py: {e}", file=sys.stderr)
        return 1
    except Stopped:
        # The programs flying chunks are killed first (those of the local cluster are this
        # process's children), then the chunks left are cancelled.
        if args.scheduler:
            try:
                client.run(stop_servers, program, study, run)
            except Exception:  # the cluster may be gone; its servers end with their workers
                pass
        else:
            stop_servers(program, study, run)
        client.cancel(futures)
        raise
    finally:
        try:
            client.run(close_servers, program, study, run)
        except Exception:  # the cluster may be gone; its servers end with their workers
            pass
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
    header = results[0][0] if results else check_out.splitlines()[0]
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
          f"{workers} worker{'' if workers == 1 else 's'} ({slots} threads): cluster ready in {start_up:.2f} s, flown in {flown:.2f} s")
    return summary.returncode


if __name__ == "__main__":
    try:
        status = main()
    except Stopped as stop:
        # Every program this process started is gone by now.
        print(f"study_dask.py: stopped by {stop}", file=sys.stderr)
        status = 128 + stop.signum
    # Everything is written and closed by now: leave without the interpreter tearing down
    # Dask's modules one by one, which takes a fifth of a second.
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(status)
