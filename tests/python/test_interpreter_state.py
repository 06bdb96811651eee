"""The interpreter's edges: exit while other threads call Python-implemented objects through
C++, callbacks nested too deep, and interrupts raised in callbacks."""
import subprocess
import sys
import textwrap

import pytest

import automationpy

APPLICATION = textwrap.dedent("""
    import automationpy

    class ResultSet:
        def __init__(self, lines):
            self.lines = lines

        @property
        def Count(self):
            return len(self.lines)

        def __getitem__(self, index):
            return self.lines[int(index)]

    class Command:
        def ExecuteCommand(self, command):
            for _ in range(50):  # Python code long enough to give up the GIL inside
                pass
            return ResultSet(["1 Jan 2027 00:00:00.00"])

    class Application:
        StartupSwitchA = StartupSwitchB = False

        def __init__(self):
            self.CommandObject = Command()

        def LoadEnvironment(self, name):
            pass
""")


def run_script(body, *args):
    return subprocess.run([sys.executable, "-c", APPLICATION + textwrap.dedent(body), *args],
                          capture_output=True, text=True)


EXIT_WHILE_THREADS_CALL = """
    import itertools
    import sys
    import threading

    rounds = itertools.count()
    busy = threading.Event()

    def hammer():
        c = automationpy.Dispatch("Telvane.Connect")
        c.SetOrvexRef(Application(), "")
        while True:
            try:
                c.GetEpoch("")
                c.GetScenPath()
            except Exception:
                pass
            if next(rounds) == 2000:
                busy.set()

    for _ in range(8):
        threading.Thread(target=hammer, daemon=True).start()
    busy.wait()  # then leaves with the threads inside their calls
    sys.exit(int(sys.argv[1]))
"""


def test_exit_while_daemon_threads_call_a_python_application_through_telvane():
    runs = 30
    results = [run_script(EXIT_WHILE_THREADS_CALL, str(3 + i % 2)) for i in range(runs)]
    failed = [(r.returncode, r.stderr[-300:])
              for i, r in enumerate(results) if r.returncode != 3 + i % 2]
    assert failed == []


def test_a_re_entrant_event_handler_under_a_raised_recursion_limit_raises_recursion_error():
    result = run_script("""
        import sys
        sys.setrecursionlimit(10**6)
        depth = 0

        class Reentrant:
            def OnTimeComplete(self):
                global depth
                depth += 1
                self.T()  # raises TimeComplete again

        wp = automationpy.DispatchWithEvents("MoorixLib.Waypoint", Reentrant)
        wp.TimeOnStation = 0
        wp.Position(0, 0, 0)
        try:
            wp.T()
        except RecursionError as e:
            print(depth, e)
    """)
    assert result.returncode == 0, result.stderr[-500:]
    depth, message = result.stdout.split(" ", 1)
    assert int(depth) == automationpy.max_callback_nesting
    assert f"nested more than {automationpy.max_callback_nesting} deep" in message


class Interrupting:
    """A command object whose ExecuteCommand raises what it is given."""

    def __init__(self, exception):
        self.exception, self.calls = exception, 0

    def ExecuteCommand(self, command):
        self.calls += 1
        raise self.exception


@pytest.mark.parametrize("exception", [KeyboardInterrupt("stop"), SystemExit(4)])
def test_an_interrupt_raised_in_a_callback_reaches_the_caller_as_itself(exception):
    c = automationpy.Dispatch("Telvane.Connect")
    command = Interrupting(exception)
    c.LoadXControl(command, "")
    # GetEpoch writes failures into serr, GetScenPath raises them: the interrupt passes both.
    for operation in (lambda: c.GetEpoch(""), c.GetScenPath):
        with pytest.raises(type(exception)) as raised:
            operation()
        assert raised.value is exception
    assert command.calls == 2
