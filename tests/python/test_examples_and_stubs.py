"""The two Python examples run to completion; the generated stubs describe the members."""
import ast
import os
import pathlib
import subprocess
import sys

import automationpy
from conftest import SOURCE_DIR


def run_example(name, *args):
    return subprocess.run([sys.executable, str(SOURCE_DIR / "examples" / name), *args],
                          capture_output=True, text=True, timeout=300, env=dict(os.environ))


def test_the_telvane_session_runs_to_completion(tmp_path):
    done = run_example("telvane_session.py", "--output", str(tmp_path))
    assert done.returncode == 0, done.stderr
    assert "epoch: 1 Jan 2027 00:00:00.00" in done.stdout
    assert "ORBITAL-STATION  7 intervals" in done.stdout
    assert (tmp_path / "orbital-station-lla.xml").read_text().startswith("<?xml")


def test_the_docking_loop_docks_and_plots(tmp_path):
    done = run_example("docking.py", "--output", str(tmp_path))
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.startswith("Docked: yes (docked at ")
    assert (tmp_path / "approach.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert len((tmp_path / "trace.csv").read_text().splitlines()) > 1000


def test_the_stubs_type_members_and_their_tuples():
    stubs = pathlib.Path(automationpy.__file__).with_name("__init__.pyi").read_text()
    tree = ast.parse(stubs)
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    connect = {f.name: f for f in classes["Telvane_Connect"].body if isinstance(f, ast.FunctionDef)}
    assert ast.unparse(connect["GetTimePeriod"].returns) == "tuple[bool, str, str, str]"
    assert ast.unparse(connect["GetEpoch"].returns) == "tuple[str, str]"
    assert ast.unparse(connect["GetScenarioName"].returns) == "str"
    assert "Literal['MoorixLib.Moorix']" in stubs
