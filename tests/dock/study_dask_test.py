#!/usr/bin/python3
"""The study on a local Dask cluster of two workers gives the rows, summary and plots of the
program's own thread pool; SIGINT and SIGTERM stop it at once and end its programs. Run by
ctest as: study_dask_test.py PROGRAM SOURCE_DIR. Exit 77 (skipped) when python3-distributed
is missing."""
import filecmp
import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

try:
    import distributed  # noqa: F401
except ImportError:
    print("skipped: python3-distributed (Dask) is not installed")
    sys.exit(77)

program, source = sys.argv[1], Path(sys.argv[2])
examples = source / "examples"
with tempfile.TemporaryDirectory() as tmp:
    tmp = Path(tmp)
    study = tmp / "small.toml"
    study.write_text(f"""cases = 30
seed = 11
rules = ["{examples}/docking.fcl"]
waypoints = "{examples}/waypoints.xml"
[initial.offset]
x = {{ uniform = [120, 180] }}
y = {{ normal = [0, 10] }}
[errors]
nav_distance_sigma = 0.05
thrust = {{ normal = [0, 0.05] }}
""")
    local = subprocess.run([program, "study", str(study), "--threads", "3", "--output",
                            str(tmp / "local")], capture_output=True, text=True)
    assert local.returncode == 0, local.stderr
    dask = subprocess.run([sys.executable, str(source / "scripts" / "study_dask.py"), str(study),
                           "--workers", "2", "--chunk", "4", "--program", program, "--output",
                           str(tmp / "dask")], capture_output=True, text=True)
    assert dask.returncode == 0, dask.stderr
    assert "30 rows in 8 chunks of 2 to 4 cases on 2 workers (2 threads)" in dask.stdout, dask.stdout
    for name in ["cases.csv", "summary.txt", "dv.svg", "miss.svg", "success.svg"]:
        assert filecmp.cmp(tmp / "local" / name, tmp / "dask" / name, shallow=False), name
    rows = (tmp / "dask" / "cases.csv").read_text().splitlines()
    assert len(rows) == 31 and rows[1].startswith("0,") and rows[-1].startswith("29,"), rows[:2]
    # A bad study file stops the script with the program's message.
    bad = tmp / "bad.toml"
    bad.write_text("cases = 3\nspeed = 1\n")
    failed = subprocess.run([sys.executable, str(source / "scripts" / "study_dask.py"), str(bad),
                             "--workers", "2", "--program", program], capture_output=True,
                            text=True)
    assert failed.returncode == 2 and "bad.toml:2: key 'speed'" in failed.stderr, failed.stderr
    # A chunk that cannot be flown stops the study with its reason (exit status 1): here a
    # program that checks the file like the real one but fails every range it is sent.
    failing = tmp / "failing-program"
    failing.write_text(f"""#!/bin/sh
case " $* " in
  *" --serve "*) echo header; while read range; do echo "! no engine for $range"; done ;;
  *) exec {program} "$@" ;;
esac
""")
    failing.chmod(0o755)
    stopped = subprocess.run([sys.executable, str(source / "scripts" / "study_dask.py"),
                              str(study), "--workers", "2", "--chunk", "4", "--program",
                              str(failing), "--output", str(tmp / "stopped")],
                             capture_output=True, text=True)
    assert stopped.returncode == 1, stopped.stderr
    assert stopped.stderr.count("no engine for") == 1, stopped.stderr
    assert not (tmp / "stopped" / "cases.csv").exists()

    def programs_of(study_path):
        """Processes alive whose command line names the study file (zombies have none)."""
        found = []
        for entry in Path("/proc").iterdir():
            if entry.name.isdigit():
                try:
                    line = (entry / "cmdline").read_bytes().split(b"\0")
                except OSError:
                    continue
                if b"--serve" in line and str(study_path).encode() in line:
                    found.append(int(entry.name))
        return found

    # A signal while the chunks are flown: each of the two is a 20,000-case chunk, about a
    # minute of flying, so only a prompt stop ends within the bound below.
    long_study = tmp / "long.toml"
    long_study.write_text(study.read_text().replace("cases = 30", "cases = 40000"))
    for sig, status in [(signal.SIGINT, 130), (signal.SIGTERM, 143)]:
        script = subprocess.Popen([sys.executable, str(source / "scripts" / "study_dask.py"),
                                   str(long_study), "--workers", "2", "--chunk", "20000",
                                   "--program", program, "--output", str(tmp / "long")],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  start_new_session=True)
        deadline = time.monotonic() + 60
        while len(programs_of(long_study)) < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        servers = programs_of(long_study)
        assert len(servers) == 2, (servers, script.poll())
        script.send_signal(sig)
        try:
            out, err = script.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(script.pid, signal.SIGKILL)
            for pid in programs_of(long_study):
                os.kill(pid, signal.SIGKILL)
            raise AssertionError(f"{sig.name}: the study did not stop")
        assert script.returncode == status, (sig.name, script.returncode, err)
        assert err.strip() == f"study_dask.py: stopped by {sig.name}", err
        assert programs_of(long_study) == [], f"{sig.name}: programs left behind"
        assert not (tmp / "long" / "cases.csv").exists()
print("Dask rows, summary and plots match the thread pool's; a failed chunk stops the study; "
      "SIGINT and SIGTERM stop it and its programs")
