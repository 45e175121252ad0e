"""Value iteration run in chunks of calls (zelvane_core's progress bar) stops where
one call does, with the same values, labels and sweep count, bit for bit."""

import subprocess
import sys
from pathlib import Path

import _zelvane_core as zc
import numpy as np
import pytest
from exact import exact
from hypothesis import given, settings
from hypothesis import strategies as st
from machine import MACHINE

pytest.importorskip("tqdm")
EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
sys.path.insert(0, str(EXAMPLES))
import car_rental  # noqa: E402
from zelvane_core import models  # noqa: E402
from zelvane_core._chunks import ChunksOfAbout, solve_in_chunks  # noqa: E402

SOLVERS = {"Jacobi": zc.vi_cpp, "Gauss-Seidel": zc.vigs_cpp}


def check_chunked_run(solver, table, gamma, theta, v_init, max_iter, norm, chunk):
    """Every result the chunked run yields is that of one call stopped at the same
    sweep, and the last is that of one call with the same arguments."""
    index = zc.build_transition_index(table)
    n_states = len(index)
    steps = list(
        solve_in_chunks(solver, table, index, n_states, gamma, theta, v_init, max_iter, norm, chunk)
    )
    one_call = solver(table, index, n_states, gamma, theta, v_init, max_iter, norm)

    assert exact(steps[-1][0]) == exact(one_call)
    sweeps = [result["n_iter"] for result, _ in steps]
    assert sweeps == sorted(set(sweeps))
    assert all(0 < b - a <= chunk for a, b in zip([0, *sweeps], sweeps))
    for result, _ in steps[:-1]:
        stopped_there = solver(table, index, n_states, gamma, theta, v_init, result["n_iter"], norm)
        assert exact(result) == exact(stopped_there)


# Chunks whose boundaries fall on the last sweep (173 or 159), the sweep before it,
# or neither, and chunks longer than the whole run.
@pytest.mark.parametrize("chunk", [1, 2, 3, 4, 6, 29, 53, 159, 160, 173, 174, 1000])
@pytest.mark.parametrize("solver", SOLVERS.values(), ids=SOLVERS.keys())
def test_chunked_run_stops_where_one_call_stops(solver, chunk):
    check_chunked_run(solver, MACHINE, 0.9, 1e-8, [0.0, 0.0], 1000, 1, chunk)


@pytest.mark.parametrize(
    "max_iter, chunk",
    [(-3, 5), (0, 5), (1, 1), (1, 5), (2, 1), (2, 2), (40, 7), (40, 8), (172, 86), (173, 86)],
)
@pytest.mark.parametrize("solver", SOLVERS.values(), ids=SOLVERS.keys())
def test_chunked_run_stops_at_max_iter_as_one_call_does(solver, max_iter, chunk):
    check_chunked_run(solver, MACHINE, 0.9, 1e-8, [0.0, 0.0], max_iter, 1, chunk)


@st.composite
def discounted_models(draw):
    """A table of 1 to 4 states with 1 to 3 actions of 1 to 3 rows each."""
    n_states = draw(st.integers(1, 4))
    rows = []
    for state in range(n_states):
        for action in range(draw(st.integers(1, 3))):
            weights = draw(st.lists(st.floats(0.05, 1.0), min_size=1, max_size=3))
            for weight in weights:
                rows.append(
                    [
                        state,
                        action,
                        draw(st.integers(0, n_states - 1)),
                        weight / sum(weights),
                        draw(st.floats(-10.0, 10.0)),
                    ]
                )
    return np.array(rows)


@settings(deadline=None)
@given(
    solver=st.sampled_from(list(SOLVERS.values())),
    table=discounted_models(),
    gamma=st.floats(0.0, 0.99),
    theta=st.sampled_from([0.0, 1e-12, 1e-6, 1e-2, 1.0]),
    start=st.floats(-10.0, 10.0),
    max_iter=st.integers(-2, 300),
    norm=st.sampled_from([0, 1, 2]),
    chunk=st.integers(1, 12),
)
def test_chunked_run_is_one_call_on_any_model(
    solver, table, gamma, theta, start, max_iter, norm, chunk
):
    n_states = int(table[-1, 0]) + 1
    check_chunked_run(solver, table, gamma, theta, [start] * n_states, max_iter, norm, chunk)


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


def sweep_distances(solver, table, gamma, v_init, count, norm):
    """The distance of each of the first count sweeps of one call, from one-sweep calls."""
    index = zc.build_transition_index(table)
    distance = {0: zc.relative_sup_norm, 1: zc.sup_norm}.get(norm, zc.euclidean_norm)
    values, distances = list(v_init), []
    for _ in range(count):
        swept = solver(table, index, len(index), gamma, 0.0, values, 1, norm)["value"]
        distances.append(distance(swept, values))
        values = swept
    return distances


RANDOM_MODEL = np.array(
    [
        [0, 0, 1, 0.25, 1.0],
        [0, 0, 2, 0.75, -1.0],
        [0, 1, 0, 1.0, 0.5],
        [1, 0, 0, 0.5, 2.0],
        [1, 0, 2, 0.5, 0.0],
        [2, 0, 2, 0.1, -3.0],
        [2, 0, 1, 0.9, 1.0],
        [2, 1, 0, 1.0, 0.0],
    ]
)


# A theta equal to some sweep's own distance, or the double just above or below it,
# makes the run stop at that sweep or the next: every chunk size puts the sweep its
# calls cannot see on some of them.
@pytest.mark.parametrize("norm", [1, 0, 2], ids=["sup", "relative", "Euclidean"])
@pytest.mark.parametrize(
    "table, gamma", [(MACHINE, 0.9), (RANDOM_MODEL, 0.95)], ids=["machine", "three states"]
)
@pytest.mark.parametrize("solver", SOLVERS.values(), ids=SOLVERS.keys())
def test_chunked_run_stops_where_one_call_stops_on_a_theta_at_a_sweeps_distance(
    solver, table, gamma, norm
):
    v_init = [0.0] * (int(table[-1, 0]) + 1)
    for distance in sweep_distances(solver, table, gamma, v_init, 40, norm)[2::3]:
        for theta in (distance, np.nextafter(distance, np.inf), np.nextafter(distance, 0.0)):
            for chunk in (3, 4, 5, 8):
                check_chunked_run(solver, table, gamma, float(theta), v_init, 1000, norm, chunk)


class CountingSolver:
    def __init__(self, solver):
        self.solver, self.sweeps, self.calls = solver, 0, 0

    def __call__(self, *args):
        result = self.solver(*args)
        self.sweeps += result["n_iter"]
        self.calls += 1
        return result


@pytest.mark.parametrize("chunk", [5, 20, 60])
@pytest.mark.parametrize("solver", SOLVERS.values(), ids=SOLVERS.keys())
def test_with_the_sup_distance_chunks_solve_each_sweep_once_but_near_the_end(solver, chunk):
    table = models.car_rental(max_cars=4).table
    index = zc.build_transition_index(table)
    one_call = solver(table, index, 25, 0.9, 1e-9, [0.0] * 25, 1000, 1)
    counting = CountingSolver(solver)
    *_, (result, _) = solve_in_chunks(
        counting, table, index, 25, 0.9, 1e-9, [0.0] * 25, 1000, 1, chunk
    )

    assert exact(result) == exact(one_call)
    # The last chunk may be solved again to its sweep before last, and run one sweep
    # past the stop.
    assert counting.sweeps <= one_call["n_iter"] + chunk - 1
    assert counting.calls <= 2 * -(-one_call["n_iter"] // chunk) + 1


class FakeClock:
    """Time that passes only in calls of the solver: a fixed cost per call and a
    cost per sweep."""

    def __init__(self, solver, per_call, per_sweep):
        self.solver, self.per_call, self.per_sweep, self.now = solver, per_call, per_sweep, 0.0

    def __call__(self):
        return self.now

    def solve(self, *args):
        result = self.solver(*args)
        self.now += self.per_call + self.per_sweep * result["n_iter"]
        return result


# 0.05 s per chunk is 30 sweeps of 1 ms beside two calls of 10 ms. Where a call takes
# 0.2 s, the chunks grow until their sweeps take about as long as two calls: 40 of 10 ms.
@pytest.mark.parametrize(
    "per_call, per_sweep, settles_at",
    [(0.01, 0.001, 30), (0.2, 0.01, 40)],
    ids=["cheap calls", "calls longer than a chunk"],
)
def test_chunks_sized_by_time_grow_to_take_about_that_long(per_call, per_sweep, settles_at):
    table = models.car_rental(max_cars=4).table
    index = zc.build_transition_index(table)
    clock = FakeClock(zc.vi_cpp, per_call, per_sweep)
    sizes = []

    class RecordedChunks(ChunksOfAbout):
        def __call__(self):
            sizes.append(super().__call__())
            return sizes[-1]

    *_, (result, _) = solve_in_chunks(
        clock.solve, table, index, 25, 0.9, 1e-12, [0.0] * 25, 1000, 1, RecordedChunks(0.05, clock)
    )

    assert exact(result) == exact(zc.vi_cpp(table, index, 25, 0.9, 1e-12, [0.0] * 25, 1000, 1))
    assert sizes[0] == 1
    assert all(b <= 8 * a for a, b in zip(sizes, sizes[1:]))
    most_chunks = max(set(sizes), key=sizes.count)
    assert sizes.count(most_chunks) >= 4 and abs(most_chunks - settles_at) <= 0.1 * settles_at
