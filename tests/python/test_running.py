"""GetObject and GetActiveObject: attaching to the orvex program running as a process."""
import os
import pathlib
import select
import subprocess

import pytest

import automationpy

PROGRAM = pathlib.Path(automationpy.__file__).resolve().parents[2] / "bin" / "orvex"


@pytest.fixture
def runtime(tmp_path, monkeypatch):
    """A registry of the test's own: XDG_RUNTIME_DIR in a private folder."""
    folder = tmp_path / "runtime"
    folder.mkdir(mode=0o700)
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(folder))
    return folder


def start(*args):
    """The program, and the socket its start line names."""
    process = subprocess.Popen([str(PROGRAM), "--no-window", *args], stdout=subprocess.PIPE, text=True)
    ready, _, _ = select.select([process.stdout], [], [], 60)
    assert ready, "the program printed no start line"
    line = process.stdout.readline()
    assert line.startswith("orvex instance "), line
    return process, line.split(" serving at ")[1].strip()


def test_get_object_by_class_name_and_instance_runs_commands_and_quits(runtime):
    process, socket = start()
    try:
        app = automationpy.GetActiveObject("Orvex.Application")
        result = app.CommandObject.ExecuteCommand("GetEpoch *")
        assert result.Count == 1
        assert result.Item(0) == "1 Jan 2027 00:00:00.00"
        same = automationpy.GetObject("Orvex.Application", instance=1)
        same.CommandObject.ExecuteCommand("New / */Facility Base")
        assert app.CommandObject.ExecuteCommand("AllInstanceNames /").Item(0).endswith("Facility/Base")
        with pytest.raises(automationpy.AutomationError) as refused:
            app.CommandObject.ExecuteCommand("NoSuchCommand")
        assert refused.value.number != 0
        app.Quit()
        assert process.wait(timeout=60) == 0
        assert not os.path.exists(socket)
    finally:
        process.kill()
        process.wait()


def test_none_running_or_no_such_instance_is_a_clear_error(runtime, tmp_path):
    with pytest.raises(automationpy.AutomationError) as none:
        automationpy.GetActiveObject("Orvex.Application")
    assert none.value.number == 429
    assert "no running Orvex.Application" in str(none.value)
    process, socket = start("--socket", str(runtime / "app.sock"))
    try:
        app = automationpy.GetObject("unix:" + socket)
        assert app.CommandObject.ExecuteCommand("GetEpoch *").Item(0) == "1 Jan 2027 00:00:00.00"
        with pytest.raises(automationpy.AutomationError):
            automationpy.GetObject("Orvex.Application", instance=3)
    finally:
        process.terminate()
        assert process.wait(timeout=60) == 0


def test_get_object_over_the_network_with_the_access_file(runtime, monkeypatch):
    process, _ = start("--listen", "127.0.0.1:0")
    try:
        ready, _, _ = select.select([process.stdout], [], [], 60)
        assert ready, "the program printed no listening line"
        line = process.stdout.readline()
        assert line.startswith("orvex listening at "), line
        address, access = line[len("orvex listening at "):].strip().split(", access file ")
        assert access == str(runtime / "orvex" / "Orvex.Application.1.access")
        app = automationpy.GetObject("orvex://" + address, access_file=access)
        assert app.CommandObject.ExecuteCommand("GetEpoch *").Item(0) == "1 Jan 2027 00:00:00.00"
        monkeypatch.setenv("ORVEX_ACCESS_FILE", access)
        assert automationpy.GetObject("orvex://" + address).CommandObject is not None
        monkeypatch.delenv("ORVEX_ACCESS_FILE")
        with pytest.raises(automationpy.AutomationError) as refused:
            automationpy.GetObject("orvex://" + address)
        assert refused.value.number == 30004
        assert "access file" in str(refused.value)
    finally:
        process.terminate()
        assert process.wait(timeout=60) == 0
    assert not os.path.exists(access)
