"""The examples folder, its scripts run as a user runs them, and the module's call
that car_rental.py's settings make."""

import subprocess
import sys
from pathlib import Path

import _zelvane_core as zc
import car_rental

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"


def run_example(script, *args, timeout, status=0):
    """Runs examples/script with args in a fresh interpreter; the finished process,
    once it exited with status."""
    completed = subprocess.run(
        [sys.executable, str(EXAMPLES / script), *args],
        capture_output=True,
        text=True,
        encoding="utf-8",
        timeout=timeout,
    )
    assert completed.returncode == status, completed.stderr
    return completed


def car_rental_call(solver, table, n_states):
    """solver over table from zero values, at car_rental.py's gamma, theta, max_iter
    and norm."""
    return solver(
        table,
        zc.build_transition_index(table),
        n_states,
        car_rental.GAMMA,
        car_rental.THETA,
        [0.0] * n_states,
        car_rental.MAX_ITER,
        car_rental.SUP_NORM,
    )
