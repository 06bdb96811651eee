"""Values both ways between Python and the runtime's variants, with their edge values."""
import datetime
import math

import numpy
import pytest

import automationpy
from automationpy import _automationpy as raw


@pytest.mark.parametrize("value, kind", [
    (None, "Empty"),
    (automationpy.Missing, "Error"),  # the runtime's name of an omitted argument
    (True, "Boolean"),
    (False, "Boolean"),
    (0, "Long"),
    (-1, "Long"),
    (2**31 - 1, "Long"),
    (-2**31, "Long"),
    (0.0, "Double"),
    (-0.0, "Double"),
    (1.5e308, "Double"),
    ("", "String"),
    ("Zürich ✓ 𝄞", "String"),
    (datetime.datetime(2027, 1, 1, 12, 30), "Date"),
    (datetime.date(2027, 1, 1), "Date"),
    (numpy.float64(2.5), "Double"),
    (numpy.float32(2.5), "Double"),
    (numpy.int64(7), "Long"),
    ([["a", "b"], ["c", "d"]], "String()"),
])
def test_python_values_become_the_matching_variant(value, kind):
    assert raw._variant_type(value) == kind


@pytest.mark.parametrize("value", [
    None, True, False, 0, -1, 2**31 - 1, -2**31, 0.0, 1e-300, -1.5e308, math.inf, "",
    "Zürich ✓ 𝄞", "a\udcffb", datetime.datetime(2027, 1, 1, 12, 30, 15, 250000),
    datetime.datetime(2027, 1, 1, 0, 0, 0, 1000),
    datetime.datetime(1899, 12, 30), datetime.datetime(1899, 12, 29, 6),
    datetime.datetime(100, 1, 1), datetime.datetime(9999, 12, 31, 23, 59, 59),
    [["a", "b"], ["c", "d"]], automationpy.Missing,
])
def test_values_come_back_unchanged(value):
    back = raw._roundtrip(value)
    assert back == value and type(back) is type(value)


def test_dates_keep_milliseconds():
    assert raw._roundtrip(datetime.datetime(2027, 1, 1, 0, 0, 0, 1499)) == datetime.datetime(2027, 1, 1, 0, 0, 0, 1000)


def test_nan_comes_back_as_nan():
    assert math.isnan(raw._roundtrip(math.nan))


@pytest.mark.parametrize("value", [2**31, -2**31 - 1, 2**64, numpy.int64(2**40)])
def test_ints_beyond_32_bits_overflow(value):
    with pytest.raises(OverflowError, match="32 bits"):
        raw._roundtrip(value)


@pytest.mark.parametrize("kind, number, expected", [
    ("Integer", -32768, -32768),
    ("Integer", 32767, 32767),
    ("Long", -2147483648, -2147483648),
    ("Single", 0.5, 0.5),
    ("Double", -0.0, -0.0),
    ("Null", 0, None),
    ("Date", 0.0, datetime.datetime(1899, 12, 30)),
    # Before the zero date the fraction counts forward from midnight of the day.
    ("Date", -1.25, datetime.datetime(1899, 12, 29, 6)),
    ("Date", 46388.5, datetime.datetime(2027, 1, 1, 12)),
])
def test_variants_become_python_values(kind, number, expected):
    value = raw._from_variant_type(kind, number)
    assert value == expected and type(value) is type(expected)


def test_an_aware_datetime_is_taken_in_utc():
    aware = datetime.datetime(2027, 1, 1, 13, 0, tzinfo=datetime.timezone(datetime.timedelta(hours=1)))
    assert raw._roundtrip(aware) == datetime.datetime(2027, 1, 1, 12, 0)


def test_a_date_is_its_midnight():
    assert raw._roundtrip(datetime.date(2027, 3, 4)) == datetime.datetime(2027, 3, 4)


def test_integers_narrow_to_16_bits_with_overflow_as_an_automation_error():
    wp = automationpy.Dispatch("MoorixLib.Waypoint")
    wp.ID = -32768
    assert wp.ID == -32768 and type(wp.ID) is int
    with pytest.raises(automationpy.AutomationError) as error:
        wp.ID = 32768
    assert error.value.number == 6 and error.value.description == "Overflow"
    assert error.value.source == "Waypoint.ID"
    with pytest.raises(OverflowError):  # the same error, caught as Python's own
        wp.ID = -32769


def test_dates_reach_members_and_come_back(connect, script):
    script.Answer('ConvertDate * UTCG EpSec "1 Jan 2027 12:00:00.00"', ["43200"])
    d, serr = connect.ConvertUTCGtoDate("1 Jan 2027 12:00:00.00", "")
    assert (d, serr) == (datetime.datetime(2027, 1, 1, 12), "")


def test_the_same_object_gives_the_same_wrapper():
    waypoints = automationpy.Dispatch("MoorixLib.colWaypoint")
    first = waypoints.Add("a")
    assert waypoints.FirstWayPoint() is first
    assert list(waypoints)[0] is first
    assert automationpy.Dispatch(first) is first


def test_a_python_object_comes_back_as_itself():
    class Thing:
        pass
    thing = Thing()
    assert raw._roundtrip(thing) is thing
    collection = automationpy.Collection()
    collection.Add(thing, "t")
    assert collection["T"] is thing


def test_a_ragged_table_of_texts_is_refused():
    with pytest.raises(ValueError, match="equal length"):
        raw._roundtrip([["a", "b"], ["c"]])
