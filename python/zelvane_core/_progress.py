"""Value iteration with a progress bar: chunks of calls, a bar updated between them."""

import math
from collections.abc import Sequence

import _zelvane_core as zc
import numpy as np
import numpy.typing as npt
from tqdm import tqdm  # type: ignore[import-untyped]

from ._chunks import ChunksOfAbout, Index, Planner, solve_in_chunks

# Long enough that the calls cost little beside their sweeps, short enough to watch.
SECONDS_PER_CHUNK = 0.5


class SweepEstimate:
    """The number of sweeps a run will take, from the contraction of its distances:
    between two measured sweeps the distance shrank by a factor r per sweep, so
    it falls below theta after log(theta / distance) / log(r) more."""

    def __init__(self, theta: float, max_iter: int) -> None:
        self.theta, self.max_iter = theta, max_iter
        self.measured: tuple[int, float] | None = None

    def total(self, sweeps: int, distance: float) -> int | None:
        before, self.measured = self.measured, (sweeps, distance)
        if before is None or not (0 < distance < before[1]) or not self.theta > 0:
            return None
        rate = (distance / before[1]) ** (1 / (sweeps - before[0]))
        if not 0 < rate < 1:
            return None
        more = max(0.0, math.log(self.theta / distance) / math.log(rate))
        return min(self.max_iter, sweeps + math.ceil(more))


def run_with_bar(
    planner: Planner,
    table: npt.NDArray[np.float64],
    index: Index,
    n_states: int,
    gamma: float,
    theta: float,
    v_init: Sequence[float],
    max_iter: int,
    norm: int,
) -> tuple[zc.SolverResult, bool]:
    """The result of one planner call, bit for bit, and whether the stopping rule
    ended it, with a bar of the sweeps done, an estimate of their total and the last
    distance measured against theta."""
    estimate = SweepEstimate(theta, max_iter)
    chunks = solve_in_chunks(
        planner,
        table,
        index,
        n_states,
        gamma,
        theta,
        v_init,
        max_iter,
        norm,
        ChunksOfAbout(SECONDS_PER_CHUNK),
    )
    distance: float | None = None
    with tqdm(unit="sweep") as bar:
        for result, distance in chunks:
            bar.update(result["n_iter"] - bar.n)
            if distance is not None:
                bar.total = estimate.total(result["n_iter"], distance)
                bar.set_postfix_str(f"distance {distance:.2e}, stops below theta {theta:.2e}")
        bar.total = result["n_iter"]
        bar.refresh()
    return result, result["n_iter"] < max_iter or (distance is not None and theta > distance)
