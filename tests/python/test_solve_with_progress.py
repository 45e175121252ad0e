"""The progress example shows the sweeps of one solve, and gives its result."""

import subprocess
import sys
from pathlib import Path

import _zelvane_core as zc
import pytest

pytest.importorskip("tqdm")
EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
sys.path.insert(0, str(EXAMPLES))
import car_rental  # noqa: E402
from zelvane_core import models  # noqa: E402


@pytest.mark.parametrize("sweeps", [[], ["--gauss-seidel"]], ids=["Jacobi", "Gauss-Seidel"])
def test_example_shows_the_sweeps_of_one_call(sweeps):
    completed = subprocess.run(
        [sys.executable, str(EXAMPLES / "solve_with_progress.py"), "--max-cars", "4", *sweeps],
        capture_output=True,
        text=True,
        encoding="utf-8",
        timeout=120,
    )
    assert completed.returncode == 0, completed.stderr
    table = models.car_rental(max_cars=4).table
    index = zc.build_transition_index(table)
    solver = zc.vigs_cpp if sweeps else zc.vi_cpp
    one_call = solver(
        table,
        index,
        25,
        car_rental.GAMMA,
        car_rental.THETA,
        [0.0] * 25,
        car_rental.MAX_ITER,
        car_rental.SUP_NORM,
    )
    n_iter = one_call["n_iter"]
    assert f"n_iter {n_iter} in" in completed.stdout
    assert f"{n_iter}/{n_iter}" in completed.stderr  # the progress bar's last count
