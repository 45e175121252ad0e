"""A progress bar of a run's sweeps, which the engine shows the sweeps done and the
last distance every so often while the run goes on.

The bar shows the total of the sweeps, and the time left, only once their
estimates have settled. The first estimates can be far off: the first distances
may shrink at another pace than the later ones, and the first sweeps take longer
than the later ones while the model's compact copy is made.
"""

import math
import time
from collections.abc import Callable
from typing import Self

from tqdm import tqdm  # type: ignore[import-untyped]

# Estimates have settled when those of the last half of the run agree this closely.
AGREEMENT = 0.1
AGREEING = 3
WITH_TOTAL = "{l_bar}{bar}| {n_fmt}/{total_fmt} [{elapsed}<LEFT, {rate_fmt}{postfix}]"


class Settling:
    """A series of estimates made as a run goes on, and the latest of them once the
    series has settled: once the estimates made since the run was half as far as
    now, at least AGREEING of them, lie within AGREEMENT of each other. From then on
    it gives every estimate, until one is None, which starts the series anew."""

    def __init__(self) -> None:
        self.made: list[tuple[float, float]] = []  # (how far the run was, estimate)
        self.settled = False

    def add(self, at: float, estimate: float | None) -> float | None:
        if estimate is None:
            self.made.clear()
            self.settled = False
            return None
        self.made.append((at, estimate))
        half_way = max((made_at for made_at, _ in self.made if made_at <= at / 2), default=0.0)
        # The run only goes on, so what came before half-way now is never needed again.
        self.made = [(made_at, value) for made_at, value in self.made if made_at >= half_way]
        recent = [value for _, value in self.made]
        if len(recent) >= AGREEING and max(recent) <= (1 + AGREEMENT) * min(recent):
            self.settled = True
        return estimate if self.settled else None


class SweepEstimate:
    """The number of sweeps a run will take, from (sweeps done, distance of the last
    sweep) pairs: between two pairs the distance shrank by a factor r per sweep, so
    it falls below theta after log(theta / distance) / log(r) more. None until the
    estimate has settled (Settling); a run that cannot stop before max_iter (theta
    not above 0) takes max_iter."""

    def __init__(self, theta: float, max_iter: int) -> None:
        self.theta, self.max_iter = theta, max_iter
        self.measured: tuple[int, float] | None = None
        self.settling = Settling()

    def total(self, sweeps: int, distance: float) -> int | None:
        if not self.theta > 0:
            return self.max_iter
        extrapolated = self._extrapolated(sweeps, distance)
        self.measured = (sweeps, distance)
        settled = self.settling.add(sweeps, extrapolated)
        return None if settled is None else int(settled)

    def _extrapolated(self, sweeps: int, distance: float) -> int | None:
        before = self.measured
        if before is None or sweeps <= before[0] or not 0 < distance < before[1]:
            return None
        rate = (distance / before[1]) ** (1 / (sweeps - before[0]))
        if not 0 < rate < 1:
            return None
        more = max(0.0, math.log(self.theta / distance) / math.log(rate))
        return min(self.max_iter, sweeps + math.ceil(more))


class SweepBar:
    """A tqdm bar of the sweeps done and the last distance against theta; with the
    total of the sweeps once its estimate has settled, and the time left once the
    time a sweep takes, over the last half of the sweeps done, has settled too."""

    def __init__(
        self, theta: float, max_iter: int, clock: Callable[[], float] = time.perf_counter
    ) -> None:
        self.theta, self.clock = theta, clock
        self.estimate = SweepEstimate(theta, max_iter)
        self.total: int | None = None
        self.pace = Settling()
        self.timed = [(0, clock())]  # (sweeps done, time)
        self.bar = tqdm(unit="sweep")

    def __enter__(self) -> Self:
        return self

    def __exit__(self, *exception: object) -> None:
        self.bar.close()

    def show(self, sweeps: int, distance: float | None) -> None:
        """The bar after sweeps done, the last with that distance (None where it was
        not measured, which keeps the total shown)."""
        now = self.clock()
        # The pace over the last half of the sweeps done: the first sweeps, which make
        # the model's copy, weigh less and less.
        done, then = [timed for timed in self.timed if timed[0] <= sweeps / 2][-1]
        self.timed = [timed for timed in self.timed if timed[0] >= done]
        self.timed.append((sweeps, now))
        if distance is not None:
            self.total = self.estimate.total(sweeps, distance)
        per_sweep = self.pace.add(sweeps, (now - then) / (sweeps - done))
        # A run may go on past the total of an estimate.
        total = None if self.total is None else max(self.total, sweeps)
        left = None if total is None or per_sweep is None else (total - sweeps) * per_sweep
        self._show_total(total, left)
        self.bar.update(sweeps - self.bar.n)
        if distance is not None:
            self.bar.set_postfix_str(
                f"distance {distance:.2e}, stops below theta {self.theta:.2e}", refresh=False
            )
        self.bar.refresh()

    def finish(self, sweeps: int) -> None:
        """The bar of a run that ended at sweeps."""
        self._show_total(sweeps, 0.0)
        self.bar.update(sweeps - self.bar.n)
        self.bar.refresh()

    def _show_total(self, total: int | None, left: float | None) -> None:
        self.bar.total = total
        shown_left = "?" if left is None else tqdm.format_interval(left)
        self.bar.bar_format = None if total is None else WITH_TOTAL.replace("LEFT", shown_left)
