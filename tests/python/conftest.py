import os
import pathlib

import pytest

import automationpy
from automationpy import orvexsim

SOURCE_DIR = pathlib.Path(os.environ.get("TM_SOURCE_DIR", pathlib.Path(__file__).parents[2]))


@pytest.fixture
def script():
    """The application double on a fresh script, in front of the engine for the test."""
    s = orvexsim.Script()
    orvexsim.ReplaceApplicationWithDouble(s)
    yield s
    orvexsim.UnregisterApplicationDouble()


@pytest.fixture
def connect(script):
    """A Connect bound by LoadOrvex to the double."""
    c = automationpy.Dispatch("Telvane.Connect")
    c.LoadOrvex()
    script.ClearCalls()
    return c
