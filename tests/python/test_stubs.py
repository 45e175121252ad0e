"""The committed type stubs are what tools/stubs.py makes of the module."""

import re
import runpy
import subprocess
import sys
from pathlib import Path
from types import SimpleNamespace

import pytest

CHECKOUT = Path(__file__).resolve().parents[2]
COMMITTED = CHECKOUT / "bindings" / "_zelvane_core.pyi"


def test_stubs_match_the_module(tmp_path):
    pytest.importorskip("pybind11_stubgen")
    fresh = tmp_path / "_zelvane_core.pyi"
    generated = subprocess.run(
        [sys.executable, str(CHECKOUT / "tools" / "stubs.py"), str(fresh)],
        capture_output=True,
        text=True,
    )
    assert generated.returncode == 0, generated.stderr
    assert fresh.read_text() == COMMITTED.read_text(), f"{COMMITTED} is stale: run `make stubs`"


@pytest.fixture(scope="module")
def stubs_tool():
    pytest.importorskip("pybind11_stubgen")
    tool = runpy.run_path(str(CHECKOUT / "tools" / "stubs.py"))
    return SimpleNamespace(**tool, raw=tool["generated_by_stubgen"]())


# A module whose functions or parameters the table of names no longer fits stops the
# tool: stubs with misnamed parameters would be worse than none.
@pytest.mark.parametrize(
    "edit, message",
    [
        (
            lambda raw: re.sub(
                r"(def sup_norm\(.*)\) -> float:", r"\1, arg2: float) -> float:", raw
            ),
            "sup_norm takes 3 parameters, but PARAMETERS names 2",
        ),
        (
            lambda raw: raw + "def reward_scale(arg0: float) -> float:\n    ...\n",
            "reward_scale is not in PARAMETERS",
        ),
        (lambda raw: raw.replace("def sarsa_cpp(", "def sarsa(", 1), "has no function sarsa_cpp"),
    ],
    ids=["parameter_added", "unknown_function", "function_gone"],
)
def test_stubs_tool_refuses_a_module_its_table_does_not_fit(stubs_tool, edit, message):
    edited = edit(stubs_tool.raw)
    assert edited != stubs_tool.raw
    with pytest.raises(SystemExit, match=message):
        stubs_tool.named_stubs(edited)
