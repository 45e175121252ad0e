"""The progress bar's estimates: the total of the sweeps and the time left are shown
only once they have settled, and are then about right."""

import math
import re

import numpy as np
import pytest
from zelvane_core import Model, solve

pytest.importorskip("tqdm")
from zelvane_core._progress import SweepEstimate

# The change of state 0 halves every sweep from 1, that of state 1 shrinks by 0.9 from
# 1e-3: the first distances are state 0's, the later ones state 1's, whose change
# 1e-3 * 0.9**(k - 1) falls below 1e-8 first at sweep k = 111 (at 110 it is 1.06e-8).
TWO_PACES = np.array(
    [
        [0, 0, 0, 5 / 9, 1.0],
        [0, 0, 2, 4 / 9, 1.0],
        [1, 0, 1, 1.0, 1e-3],
        [2, 0, 2, 1.0, 0.0],
    ]
)
TWO_PACES_GAMMA, TWO_PACES_THETA, TWO_PACES_SWEEPS = 0.9, 1e-8, 111


def two_paces_distance(sweep):
    return max(0.5 ** (sweep - 1), 1e-3 * 0.9 ** (sweep - 1))


def doubling_chunks(last):
    """Where chunks of 1, 2, 4, ... sweeps end, as the bar's first chunks grow."""
    ends, size = [1], 1
    while ends[-1] < last:
        size *= 2
        ends.append(min(ends[-1] + size, last))
    return ends


def totals(estimate, distances, ends):
    return [estimate.total(sweeps, distances(sweeps)) for sweeps in ends]


def test_a_steady_pace_is_shown_once_three_estimates_agree():
    # Halved every sweep from 1: below 1e-6 first at sweep 21 (0.5**20).
    shown = totals(SweepEstimate(1e-6, 10_000), lambda k: 0.5 ** (k - 1), range(1, 8))
    assert shown == [None, None, None, 21, 21, 21, 21]


def test_a_pace_that_changes_shows_no_total_until_the_later_pace_has_held():
    ends = doubling_chunks(TWO_PACES_SWEEPS)
    shown = totals(SweepEstimate(TWO_PACES_THETA, 10_000), two_paces_distance, ends)
    # The first estimates, from state 0's pace, say about 28 sweeps.
    first = [total for total in shown if total is not None]
    assert first, shown
    assert all(abs(total - TWO_PACES_SWEEPS) <= 0.1 * TWO_PACES_SWEEPS for total in first)


@pytest.mark.parametrize(
    "theta, max_iter, distances, expected",
    [
        (1e-6, 10, lambda k: 0.5 ** (k - 1), [None, None, None, 10]),
        (0.0, 500, lambda k: 0.5 ** (k - 1), [500, 500, 500, 500]),
        (1e-6, 10_000, lambda k: 1.0 + k, [None, None, None, None]),
        (1e-6, 10_000, lambda _: 1.0, [None, None, None, None]),
    ],
    ids=["capped_by_max_iter", "theta_0_runs_to_max_iter", "growing", "not_shrinking"],
)
def test_runs_with_a_known_end_or_none(theta, max_iter, distances, expected):
    assert totals(SweepEstimate(theta, max_iter), distances, range(1, 5)) == expected


def test_a_distance_that_grows_again_takes_the_total_back():
    estimate = SweepEstimate(1e-6, 10_000)
    assert totals(estimate, lambda k: 0.5 ** (k - 1), range(1, 5))[-1] == 21
    assert estimate.total(5, 1.0) is None
    # Halved again from sweep 5: three estimates agree once more, on 20 sweeps later.
    assert totals(estimate, lambda k: 0.5 ** (k - 5), range(6, 9)) == [None, None, 25]


def bar_states(text):
    """(sweeps, total, time left) of every state of the bar that shows a total."""
    return [
        (int(done), int(total), left)
        for done, total, left in re.findall(r"(\d+)/(\d+) \[[\d:]+<([^,]+),", text)
    ]


def test_a_solve_shows_only_totals_that_are_about_right(capsys):
    solution = solve(
        Model.from_table(TWO_PACES),
        gamma=TWO_PACES_GAMMA,
        theta=TWO_PACES_THETA,
        max_iter=10_000,
        progress=True,
    )
    assert solution.n_iter == TWO_PACES_SWEEPS
    assert solution.converged
    states = bar_states(capsys.readouterr().err)
    assert states[-1] == (TWO_PACES_SWEEPS, TWO_PACES_SWEEPS, "00:00")
    assert all(abs(total - TWO_PACES_SWEEPS) <= 0.1 * TWO_PACES_SWEEPS for _, total, _ in states)


class ChunkClock:
    """The time of chunks that cost a fixed part and a part per sweep."""

    def __init__(self, per_chunk, per_sweep):
        self.per_chunk, self.per_sweep = per_chunk, per_sweep
        self.now = 0.0

    def __call__(self):
        return self.now

    def run(self, sweeps):
        self.now += self.per_chunk + self.per_sweep * sweeps


def test_the_time_left_waits_for_the_time_a_sweep_takes_to_settle(capsys):
    from zelvane_core._progress import SweepBar

    # 271 sweeps of 13 ms in chunks that cost 0.5 s each besides: the first chunks,
    # of a few sweeps, take about a second each, later ones of 32 sweeps 0.9 s.
    clock = ChunkClock(per_chunk=0.5, per_sweep=0.013)
    ends = [1, 3, 7, 15, 31, *range(63, 271, 32), 271]
    with SweepBar(1e-6, 10_000, clock=clock) as bar:
        done = 0
        for sweeps in ends:
            clock.run(sweeps - done)
            bar.show(sweeps, 0.95 ** (sweeps - 1))
            done = sweeps
        bar.finish(done)
    states = bar_states(capsys.readouterr().err)
    left = [(sweeps, left) for sweeps, total, left in states if left != "?"]
    assert left, states
    # Chunks of 32 sweeps take (0.5 + 32 * 0.013) / 32 s a sweep from sweep 63 on.
    per_sweep = (0.5 + 32 * 0.013) / 32
    for sweeps, shown in left[:-1]:
        minutes, seconds = map(int, shown.split(":"))
        assert math.isclose(60 * minutes + seconds, (271 - sweeps) * per_sweep, abs_tol=2.0)
    assert all(total == 271 for _, total, _ in states)
