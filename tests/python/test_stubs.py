"""The committed type stubs are what pybind11-stubgen makes of the module."""

import subprocess
import sys
from pathlib import Path

import pytest

COMMITTED = Path(__file__).resolve().parents[2] / "bindings" / "_zelvane_core.pyi"


def test_stubs_match_the_module(tmp_path):
    pytest.importorskip("pybind11_stubgen")
    command = [sys.executable, "-m", "pybind11_stubgen", "--exit-code", "-o", str(tmp_path)]
    generated = subprocess.run([*command, "_zelvane_core"], capture_output=True, text=True)
    assert generated.returncode == 0, generated.stderr
    fresh = (tmp_path / "_zelvane_core.pyi").read_text()
    assert fresh == COMMITTED.read_text(), f"{COMMITTED} is stale: run `make stubs`"
