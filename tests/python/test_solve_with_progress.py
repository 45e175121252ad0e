"""The progress example shows the sweeps of one solve, and gives its result."""

import _zelvane_core as zc
import car_rental
import pytest
from example_scripts import run_example
from zelvane_core import models

pytest.importorskip("tqdm")


@pytest.mark.parametrize("sweeps", [[], ["--gauss-seidel"]], ids=["Jacobi", "Gauss-Seidel"])
def test_example_shows_the_sweeps_of_one_call(sweeps):
    completed = run_example("solve_with_progress.py", "--max-cars", "4", *sweeps, timeout=120)
    table = models.car_rental(max_cars=4).table
    solver = zc.vigs_cpp if sweeps else zc.vi_cpp
    one_call = car_rental.solve_table(solver, table)
    n_iter = one_call["n_iter"]
    assert f"n_iter {n_iter} in" in completed.stdout
    assert f"{n_iter}/{n_iter}" in completed.stderr  # the progress bar's last count
