"""Calls by member name: letter case, properties, the default member, tuples of by-reference
results, omitted arguments and errors."""
import pytest

import automationpy
from automationpy import AutomationError, Missing


def test_members_are_found_without_regard_to_letter_case(connect, script):
    script.Answer("GetEpoch *", ["1 Jan 2027 00:00:00.00"])
    for name in ("GetEpoch", "getepoch", "GETEPOCH"):
        assert getattr(connect, name)("") == ("1 Jan 2027 00:00:00.00", "")
    assert script.Commands() == ["GetEpoch *"] * 3


def test_properties_are_read_and_written(connect):
    connect.ScenarioName = "Approach"
    assert connect.scenarioname == "Approach"
    assert connect.GetScenarioName() == "Approach"  # no by-reference parameter: no tuple


def test_one_by_reference_parameter_gives_the_result_and_its_final_value(connect, script):
    script.Reject("GetEpoch *", "GetEpoch: no scenario")
    epoch, serr = connect.GetEpoch("")
    assert epoch == "" and "GetEpoch: no scenario" in serr


def test_several_by_reference_parameters_come_back_in_order(connect, script):
    script.Answer("GetTimePeriod Scenario/S1", ["1 Jan 2027 00:00:00.00, 2 Jan 2027 00:00:00.00"])
    connect.ScenarioName = "S1"
    ok, start, stop, serr = connect.GetTimePeriod("x", "y", "")
    assert (ok, start, stop, serr) == (True, "1 Jan 2027 00:00:00.00", "2 Jan 2027 00:00:00.00", "")


def test_by_reference_arguments_left_out_still_come_back(connect, script):
    script.Answer("GetEpoch *", ["1 Jan 2027 00:00:00.00"])
    assert connect.GetEpoch() == ("1 Jan 2027 00:00:00.00", "")


def test_variant_by_reference_parameters_count_too():
    moorix = automationpy.Dispatch("MoorixLib.Moorix")
    ok, path, serr = moorix.LoadFuzzySystem("/no/such/rules.fcl", "")
    assert (ok, path, serr) == (False, "/no/such/rules.fcl", "Fuzzy System not loaded")


def test_an_omitted_optional_argument_by_missing_or_leaving_it_out(connect, script):
    script.Answer("GetScenPath */", ["/tmp/scenarios"])
    assert connect.GetScenPath() == connect.GetScenPath(Missing) == "/tmp/scenarios"


def test_the_default_member_through_index_and_call(script):
    script.Answer("Report", ["first", "second"])
    app = automationpy.Dispatch("OrvexSim.Application")
    rs = app.CommandObject.ExecuteCommand("Report")
    assert len(rs) == 2
    assert rs[0] == rs(0) == rs.Item(0) == "first"
    assert rs[1] == "second"
    with pytest.raises(AutomationError) as error:
        rs[2]
    assert (error.value.number, error.value.description) == (9, "Subscript out of range")


def test_a_required_argument_left_out_is_an_error(connect):
    with pytest.raises(AutomationError) as error:
        connect.ExecuteCommand()
    assert error.value.number == 449 and error.value.source == "Connect.ExecuteCommand"


def test_errors_carry_number_description_and_source(script):
    script.FailMember("LoadEnvironment", "no environment here")
    app = automationpy.Dispatch("OrvexSim.Application")
    with pytest.raises(AutomationError) as error:
        app.LoadEnvironment("Orvex")
    e = error.value
    assert (e.number, e.description, e.source) == (440, "no environment here", "Application.LoadEnvironment")
    assert "no environment here" in str(e) and "440" in str(e)


def test_too_many_arguments_and_unknown_members(connect):
    with pytest.raises(AutomationError) as error:
        connect.GetScenarioName(1, 2)
    assert error.value.number == 450
    with pytest.raises(AttributeError, match="no member 'NoSuchMember'"):
        connect.NoSuchMember
    with pytest.raises(AutomationError) as error:
        connect.NoSuchProperty = 1
    assert error.value.number == 438


def test_creation_by_name_fails_with_429():
    with pytest.raises(AutomationError) as error:
        automationpy.Dispatch("NoSuchLibrary.Thing")
    assert error.value.number == 429 and "NoSuchLibrary" in error.value.description
    with pytest.raises(AutomationError, match="Library.Class"):
        automationpy.CreateObject("nodot")


def test_explicit_calls_and_the_member_table(connect):
    automationpy.put_property(connect, "scenarioname", "Explicit")
    assert automationpy.get_property(connect, "ScenarioName") == "Explicit"
    assert automationpy.call(connect, "GetScenarioName") == "Explicit"
    assert automationpy.class_name(connect) == "Connect"
    table = {m["name"]: m for m in automationpy.members(connect)}
    assert table["GetTimePeriod"]["method"]["parameters"][:3] == [("String", True)] * 3
    assert "GetEpoch" in dir(connect)
