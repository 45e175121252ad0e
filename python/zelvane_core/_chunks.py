"""Value iteration in chunks of calls, with Python in control between them.

A call holds the interpreter until it returns. Value iteration, though, continues
exactly where a call stopped when its values come back as v_init: a sweep reads
nothing but the values before it. So a long solve can run as a series of calls, to
show progress, check the time, or give up.

The chunked run stops where one call would, at the first sweep whose distance
falls below theta or at max_iter, and returns the same values, labels and sweep
count, bit for bit. A call tests every sweep but its last, which its max_iter
stops whatever the distance, and that last distance needs the values before it,
which no call returns. So a chunk of k sweeps is two calls: k - 1 sweeps, whose
last one the run cannot see, and then one sweep alone, whose distance it measures
from the values it passed. With the sup distance (norm 1), that measured distance
bounds the one before it: a sweep shrinks the change by a factor gamma at most, up
to rounding, which the bound takes into account. Only where the bound cannot rule
out that the unseen sweep met theta, near the end or with another norm, is the
chunk solved again to the sweep before it. Chunks of one sweep cost one call each.

Every call first converts the index and v_init, checks the whole table and builds
its result: chunks pay little for their progress only once their sweeps take much
longer than their two calls. ChunksOfAbout sizes every chunk from the times of
those before it, so that it takes about that long, its sweeps at least as long as
its calls.
"""

import math
import time
from collections.abc import Callable, Iterator, Sequence
from typing import Protocol

import _zelvane_core as zc
import numpy as np
import numpy.typing as npt

SUP_NORM = 1
Distance = Callable[[Sequence[float], Sequence[float]], float]
# norm 0 and 1 pick these; any other value the Euclidean distance.
DISTANCES: dict[int, Distance] = {0: zc.relative_sup_norm, SUP_NORM: zc.sup_norm}
UNIT_ROUNDOFF = 2.0**-53
SMALLEST_SUBNORMAL = 2.0**-1074
# Beyond this scale a backup could overflow, which the rounding bound does not cover.
LARGEST_SCALE = 1e300
# A relative margin on every bound, far above the rounding of its own few operations.
SLACK = 1e-9

Index = Sequence[Sequence[tuple[int, int]]]


class Planner(Protocol):
    """vi_cpp or vigs_cpp, or anything called as they are."""

    def __call__(
        self,
        table: npt.NDArray[np.float64],
        index: Index,
        n_states: int,
        gamma: float,
        theta: float,
        v_init: Sequence[float],
        max_iter: int,
        norm: int,
        /,
    ) -> zc.SolverResult: ...


def distance_of(norm: int) -> Distance:
    """The module's distance function that the planners' norm code picks."""
    return DISTANCES.get(norm, zc.euclidean_norm)


class ChunksOfAbout:
    """Chunk sizes for solve_in_chunks that make each chunk take about `seconds`.

    A chunk's time, from one call of this to the next (the progress bar's included),
    is a fixed part, its two calls' conversions, checks and compact copies, and a
    part per sweep. The first chunks, of 1, 2, 4, ... sweeps or as many as the time
    they took allows, measure both: the fixed part from two chunks of 5 sweeps or
    more, one at least 1.5 times the other, and the part per sweep again after every
    chunk. Each chunk then gets the sweeps that fill `seconds` besides the fixed
    part, but at least those that take as long as the fixed part: where the calls
    alone take longer than `seconds`, a chunk takes about twice as long as its calls.
    A chunk is at most 8 times the one before.
    """

    def __init__(self, seconds: float, clock: Callable[[], float] = time.perf_counter) -> None:
        self.seconds, self.clock = seconds, clock
        self.size, self.started = 0, 0.0
        self.timed: list[tuple[int, float]] = []  # (sweeps, seconds) of chunks of 5 or more
        self.fixed: float | None = None
        self.per_sweep = 0.0

    def __call__(self) -> int:
        now = self.clock()
        elapsed, self.started = now - self.started, now
        if not self.size:
            self.size = 1
            return self.size
        if self.size >= 5:
            self.timed.append((self.size, elapsed))
        self.size = max(1, min(8 * self.size, self.next_size(elapsed)))
        return self.size

    def next_size(self, elapsed: float) -> int:
        if self.fixed is None:
            self.fixed = self.fitted_fixed_part()
        if self.fixed is None:
            per_sweep = elapsed / self.size
            return max(2 * self.size, math.floor(self.seconds / per_sweep) if per_sweep > 0 else 0)
        per_sweep = (elapsed - self.fixed) / self.size
        if per_sweep > 0:
            self.per_sweep = per_sweep
        if not self.per_sweep:
            return 2 * self.size
        return math.floor(max(self.seconds - self.fixed, self.fixed) / self.per_sweep)

    def fitted_fixed_part(self) -> float | None:
        size, elapsed = self.timed[-1] if self.timed else (0, 0.0)
        for other_size, other_elapsed in reversed(self.timed):
            if max(size, other_size) >= 1.5 * min(size, other_size):
                slope = (elapsed - other_elapsed) / (size - other_size)
                return max(0.0, elapsed - size * slope) if slope > 0 else None
        return None


class SupChangeBound:
    """Tells, from the sup distance of one sweep, that the sweep before it changed the
    values by theta or more, where the model allows.

    Computed exactly, a Jacobi or in-place sweep moves two value vectors apart by at
    most L times their sup distance, L = |gamma| times the largest sum of
    |probability| over an action's rows. Computed in floating point, a backup over
    m rows is off by at most (m + 2) u (|gamma| max|V| + max|reward|) times that sum,
    u the unit roundoff, plus what underflow loses. So were the sweep before's change
    below theta, the next sweep's could not exceed L theta plus the rounding of both
    sweeps; nor, for in-place sweeps, which read values of the same sweep, that
    rounding over 1 - L. A NaN or infinite cell in the ranges, a value that is not
    finite and L >= 1 prove nothing.
    """

    def __init__(
        self, table: npt.NDArray[np.float64], index: Index, n_states: int, gamma: float
    ) -> None:
        bounds = np.array(
            [bounds for actions in index[:n_states] for bounds in actions], dtype=np.int64
        ).reshape(-1, 2)
        self.gamma, self.lipschitz = abs(gamma), math.inf
        self.largest_reward = self.rounding = self.probability_sum = self.underflow = 0.0
        if not bounds.size:
            return
        # reduceat sums each [first, end); an empty range gives one cell instead of
        # nothing, which can only make the bound larger.
        cells = np.zeros(len(table) + 1)
        np.abs(table[:, 3], out=cells[:-1])
        probability_sums = np.add.reduceat(cells, bounds.ravel())[::2]
        np.abs(table[:, 4], out=cells[:-1])
        self.largest_reward = float(np.maximum.reduceat(cells, bounds.ravel())[::2].max())
        rows = int(max(1, (bounds[:, 1] - bounds[:, 0]).max()))
        backup_rounding = (rows + 2) * UNIT_ROUNDOFF / (1 - (rows + 2) * UNIT_ROUNDOFF)
        # Twice the textbook bound, and the sums of probabilities rounded up.
        self.rounding = 2 * backup_rounding
        self.probability_sum = float(probability_sums.max()) * (1 + backup_rounding + SLACK)
        self.underflow = 8 * rows * (1 + self.probability_sum) * SMALLEST_SUBNORMAL
        self.lipschitz = self.gamma * self.probability_sum * (1 + SLACK)

    def rules_out_stop(
        self,
        theta: float,
        later_change: float,
        values: Sequence[float],
        later_values: Sequence[float],
        in_place: bool,
    ) -> bool:
        """Whether the sweep that gave values changed them by theta or more, given
        later_change, the sup distance from values to later_values, the next sweep's."""
        if not (self.lipschitz < 1 and math.isfinite(self.largest_reward)):
            return False
        largest = float(np.max([np.abs(values).max(), np.abs(later_values).max()]))  # NaN stays
        theta = theta * (1 + SLACK)
        scale = (self.gamma * (largest + theta) + self.largest_reward) * self.probability_sum
        if not scale < LARGEST_SCALE:
            return False
        both_roundings = 2 * (self.rounding * scale + self.underflow)
        ceiling = self.lipschitz * theta + both_roundings
        if in_place:
            ceiling = max(ceiling, both_roundings / (1 - self.lipschitz))
        return later_change > ceiling * (1 + SLACK)


def solve_in_chunks(
    solver: Planner,
    table: npt.NDArray[np.float64],
    index: Index,
    n_states: int,
    gamma: float,
    theta: float,
    v_init: Sequence[float],
    max_iter: int,
    norm: int,
    chunk: int | Callable[[], int],
) -> Iterator[tuple[zc.SolverResult, float | None]]:
    """Runs solver (zc.vi_cpp or zc.vigs_cpp) in calls of at most chunk sweeps, chunk
    an int >= 1 or a function that gives each next chunk's size (ChunksOfAbout).

    Yields, after every chunk, the result so far, with n_iter counting every sweep,
    and the distance of its last sweep, or None where the run stops without
    measuring it. The last result yielded is the one of a single call with the same
    arguments, bit for bit.
    """
    distance = distance_of(norm)
    next_size = chunk if callable(chunk) else lambda: chunk
    # The planners never stop on a theta that is not above 0, nor on NaN.
    can_stop = theta > 0
    bound: SupChangeBound | None = None

    def sweeps(values: Sequence[float], count: int) -> zc.SolverResult:
        return solver(table, index, n_states, gamma, theta, values, count, norm)

    def unseen_distance(
        values: Sequence[float],
        unseen: zc.SolverResult,
        last: zc.SolverResult,
        last_distance: float,
        size: int,
    ) -> float | None:
        """The distance of the chunk's unseen sweep, or None where it cannot have met
        theta."""
        nonlocal bound
        if size == 2:
            return distance(unseen["value"], values)
        if norm == SUP_NORM:
            bound = bound or SupChangeBound(table, index, n_states, gamma)
            if bound.rules_out_stop(
                theta,
                last_distance,
                unseen["value"],
                last["value"],
                in_place=solver is not zc.vi_cpp,
            ):
                return None
        return distance(unseen["value"], sweeps(values, size - 2)["value"])

    values: Sequence[float] = list(v_init)
    done = 0
    while True:
        size = max(1, min(next_size(), max_iter - done))
        unseen = None
        if size > 1:
            # Every sweep of this call but its last meets the call's own test.
            unseen = sweeps(values, size - 1)
            stopped_early = unseen["n_iter"] < size - 1
            unseen["n_iter"] += done
            if stopped_early:
                yield unseen, None
                return
        start = values if unseen is None else unseen["value"]
        last = sweeps(start, 1)
        last["n_iter"] = done + size
        last_distance = distance(last["value"], start)
        if unseen is not None and can_stop:
            met = unseen_distance(values, unseen, last, last_distance, size)
            if met is not None and theta > met:
                yield unseen, met
                return
        yield last, last_distance
        if theta > last_distance or last["n_iter"] >= max_iter:
            return
        values, done = last["value"], last["n_iter"]
