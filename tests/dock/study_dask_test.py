#!/usr/bin/python3
"""The study on a local Dask cluster of two workers gives the rows, summary and plots of the
program's own thread pool. Run by ctest as: study_dask_test.py PROGRAM SOURCE_DIR.
Exit 77 (skipped) when python3-distributed is missing."""
import filecmp
import subprocess
import sys
import tempfile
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
print("Dask rows, summary and plots match the thread pool's; a failed chunk stops the study")
