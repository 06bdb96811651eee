"""Reference cycles through automation objects: the cycle collector follows a wrapper into the
objects it alone owns, so cycles through them are collected, and never clears what is still
reachable."""
import gc
import weakref

import automationpy

from test_python_objects import ResultSet


class Command:
    def ExecuteCommand(self, command):
        return ResultSet(["/home"])


class SelfBound:
    """An application that binds itself to its own Connect (the README's pattern)."""

    StartupSwitchA = StartupSwitchB = False

    def __init__(self):
        self.CommandObject = Command()
        self.conn = automationpy.Dispatch("Telvane.Connect")
        self.conn.SetOrvexRef(self, "")


class Holder:
    """Holds a collection that holds it."""

    def __init__(self):
        self.items = automationpy.Collection()
        self.items.Add(self, "me")


def live_after_collection(make, count=300):
    refs = [weakref.ref(make()) for _ in range(count)]
    gc.collect()
    return sum(ref() is not None for ref in refs)


def test_applications_bound_to_their_own_connect_are_collected():
    assert live_after_collection(SelfBound) == 0


def test_holders_of_collections_that_hold_them_are_collected():
    assert live_after_collection(Holder) == 0


def test_a_cycle_still_reachable_is_left_whole():
    app = SelfBound()
    holder = Holder()
    gc.collect()
    assert app.conn.GetDefaultDir() == "/home"
    assert holder.items["me"] is holder


def test_a_cycle_reachable_only_through_a_bound_member_is_left_whole():
    app = SelfBound()
    get_default_dir = app.conn.GetDefaultDir  # holds the Connect beside its wrapper
    ref = weakref.ref(app)
    del app
    gc.collect()
    assert ref() is not None
    assert get_default_dir() == "/home"
    del get_default_dir
    gc.collect()
    assert ref() is None
