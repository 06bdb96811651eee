"""Python objects as automation objects: a Python command object or application driving
Connect, failures of Python code reported, and release when the last reference goes."""
import gc
import sys

import pytest

import automationpy


class ResultSet:
    """A reply: Count and the lines by position from 0 through the default member."""

    def __init__(self, lines):
        self.lines = list(lines)

    @property
    def Count(self):
        return len(self.lines)

    def __getitem__(self, index):
        return self.lines[int(index)]  # the facade asks by a number


class CommandObject:
    def __init__(self, replies, log):
        self.replies, self.log = replies, log

    def executecommand(self, command):  # found without regard to letter case
        self.log.append(command)
        if command not in self.replies:
            raise ValueError(f"unknown command {command}")
        return ResultSet(self.replies[command])


def test_a_python_command_object_drives_connect():
    log = []
    cmd = CommandObject({"GetEpoch *": ["1 Jan 2027 00:00:00.00"],
                         'SetEpoch */ "2 Jan 2027 00:00:00.00"': []}, log)
    c = automationpy.Dispatch("Telvane.Connect")
    ok, ui, serr = c.LoadXControl(cmd, "")
    assert (ok, serr) == (True, "") and ui is cmd
    assert c.GetEpoch("") == ("1 Jan 2027 00:00:00.00", "")
    assert c.SetEpoch("2 Jan 2027 00:00:00.00", "") == (True, "")
    assert log == ["GetEpoch *", 'SetEpoch */ "2 Jan 2027 00:00:00.00"']


def test_a_failure_the_facade_reports_in_serr_is_also_reported_to_python(monkeypatch):
    reported = []
    monkeypatch.setattr(sys, "unraisablehook", lambda u: reported.append(u.exc_value))
    c = automationpy.Dispatch("Telvane.Connect")
    c.LoadXControl(CommandObject({}, []), "")
    epoch, serr = c.GetEpoch("")
    assert epoch == "" and "ValueError: unknown command GetEpoch *" in serr
    assert len(reported) == 1 and isinstance(reported[0], ValueError)


def test_a_failure_the_facade_raises_reaches_python_as_itself():
    c = automationpy.Dispatch("Telvane.Connect")
    c.LoadXControl(CommandObject({}, []), "")
    with pytest.raises(ValueError, match="unknown command GetScenPath"):
        c.GetScenPath()


def test_an_automation_error_raised_in_python_keeps_its_number():
    class Refusing:
        def ExecuteCommand(self, command):
            raise automationpy.AutomationError(457, "refused here")

    c = automationpy.Dispatch("Telvane.Connect")
    c.LoadXControl(Refusing(), "")
    with pytest.raises(automationpy.AutomationError) as error:
        c.GetDefaultDir()
    assert (error.value.number, error.value.description) == (457, "refused here")


class Application:
    """An application object of our own."""

    StartupSwitchA = StartupSwitchB = False

    def __init__(self, log, replies):
        self.log, self.replies = log, replies

    @property
    def CommandObject(self):
        return CommandObject(self.replies, self.log)

    def LoadEnvironment(self, name):
        self.log.append("LoadEnvironment " + name)


def test_a_python_application_bound_by_set_orvex_ref():
    log = []
    c = automationpy.Dispatch("Telvane.Connect")
    assert c.SetOrvexRef(Application(log, {"GetDefaultDir /": ["/home"]}), "") == (None, "")
    assert c.GetDefaultDir() == "/home"
    assert log == ["GetDefaultDir /"]


def test_a_python_application_registered_by_name_is_what_load_orvex_binds():
    log = []
    automationpy.register_class("Orvex.Application", lambda: Application(log, {"GetDefaultDir /": ["/x"]}))
    try:
        c = automationpy.Dispatch("Telvane.Connect")
        c.LoadOrvex()
        assert c.GetDefaultDir() == "/x"
        assert log == ["LoadEnvironment Orvex", "GetDefaultDir /"]
    finally:
        assert automationpy.unregister_class("Orvex.Application")


def test_an_object_without_the_application_interface_is_refused():
    c = automationpy.Dispatch("Telvane.Connect")
    assert c.SetOrvexRef(object(), "") == (None, "OrvexConn:Type mismatch")


class Released:
    """Forwards to one of the double's objects and notes when it goes."""

    def __init__(self, name, target, log):
        self.name, self.target, self.log = name, target, log

    def __del__(self):
        self.log.append(self.name)


class ReleasedApplication(Released):
    @property
    def CommandObject(self):
        # A new forwarder each time: Connect's reference is the only one.
        return ReleasedCommand("command object", self.target.CommandObject, self.log)


class ReleasedCommand(Released):
    def ExecuteCommand(self, command):
        return self.target.ExecuteCommand(command)


def test_connect_releases_the_command_object_then_the_application_when_its_last_reference_goes(script):
    script.Answer("GetEpoch *", ["1 Jan 2027 00:00:00.00"])
    log = []
    c = automationpy.Dispatch("Telvane.Connect")
    c.SetOrvexRef(ReleasedApplication("application", automationpy.Dispatch("OrvexSim.Application"), log), "")
    assert c.GetEpoch("") == ("1 Jan 2027 00:00:00.00", "")
    assert script.Calls() == [("CommandObject", ""), ("ExecuteCommand", "GetEpoch *")]
    assert log == []
    del c  # the last reference: no collection needed
    assert log == ["command object", "application"]
    gc.collect()
    assert log == ["command object", "application"]
