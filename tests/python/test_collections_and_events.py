"""The collection protocol, and events delivered to On<Event> methods."""
import gc

import pytest

import automationpy
from automationpy import AutomationError


@pytest.fixture
def collection():
    c = automationpy.Collection()
    c.Add("unkeyed")
    c.Add(2.5, "Half")
    c.Add(None, "Nothing")
    return c


def test_length_iteration_and_positions_from_one(collection):
    assert len(collection) == collection.Count == 3
    assert list(collection) == ["unkeyed", 2.5, None]
    assert collection[1] == "unkeyed" and collection[3] is None
    for bad in (0, 4):
        with pytest.raises(AutomationError) as error:
            collection[bad]
        assert error.value.number == 9


def test_keys_without_regard_to_case(collection):
    assert collection["half"] == collection["HALF"] == 2.5
    assert "hAlF" in collection and "Whole" not in collection
    with pytest.raises(AutomationError) as error:
        collection["Whole"]
    assert error.value.number == 5
    with pytest.raises(AutomationError) as error:
        collection.Add(1, "HALF")
    assert error.value.number == 457


def test_dict_holds_the_keyed_items(collection):
    assert dict(collection) == {"half": 2.5, "nothing": None}
    collection.Remove("Half")
    assert list(collection) == ["unkeyed", None]


def test_an_object_with_an_enumeration_iterates_through_it(tmp_path):
    waypoints = automationpy.Dispatch("MoorixLib.colWaypoint")
    made = [waypoints.Add(name) for name in ("w1", "w2", "w3")]
    assert list(waypoints) == made
    with pytest.raises(TypeError, match="no Count"):
        len(waypoints)


class Arrivals:
    def __init__(self):
        self.events = []

    def OnStation(self):
        self.events.append("station")

    def OnTimeComplete(self):
        self.events.append("complete")


def test_dispatch_with_events_calls_the_handler_methods():
    wp = automationpy.DispatchWithEvents("MoorixLib.Waypoint", Arrivals)
    wp.TimeOnStation = 2
    wp.Xoffset = 5  # a member of the object, not of the handler
    assert wp.Xoffset == -5
    wp.Position(3, 0, 0)
    assert wp.events == []
    wp.Position(0.4, -0.4, 0)
    assert wp.events == ["station"]
    wp.T()
    wp.T()
    wp.T()
    assert wp.events == ["station", "complete", "complete"]
    assert isinstance(wp, Arrivals)


def test_with_events_gives_the_handler_and_stops_when_it_goes():
    wp = automationpy.Dispatch("MoorixLib.Waypoint")
    handler = automationpy.WithEvents(wp, Arrivals)
    wp.Position(0, 0, 0)
    assert handler.events == ["station"]
    log = handler.events
    del handler
    gc.collect()
    wp.TimeOnStation = 0
    wp.T()
    assert log == ["station"]


def test_an_exception_in_a_handler_reaches_the_caller():
    class Failing:
        def OnStation(self):
            raise ValueError("handler failed")

    wp = automationpy.DispatchWithEvents("MoorixLib.Waypoint", Failing)
    with pytest.raises(ValueError, match="handler failed"):
        wp.Position(0, 0, 0)


def test_an_object_without_events_is_refused():
    with pytest.raises(TypeError, match="raises no events"):
        automationpy.WithEvents("MoorixLib.colWaypoint", Arrivals)
