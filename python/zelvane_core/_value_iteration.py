"""A run of value iteration (Jacobi or in place), and whether its stopping rule ended it.

The module stops after the sweep that reaches max_iter or whose distance falls
below theta, and tests both at once: a result with n_iter == max_iter does not say
whether its last sweep met theta too. That needs the last sweep's distance, and so
the values before it, which no call returns. With the sup distance, one more sweep
usually settles it: a sweep shrinks the change by a factor gamma at most, up to
rounding, so a large next change rules out a small last one. Otherwise the run is
repeated to its sweep before last, and the last sweep's distance measured with the
module's own distance function, as the module measures it.
"""

from collections.abc import Sequence

import _zelvane_core as zc
import numpy as np
import numpy.typing as npt

from ._chunks import SUP_NORM, Index, Planner, SupChangeBound, distance_of

Table = npt.NDArray[np.float64]


def run(
    planner: Planner,
    table: Table,
    index: Index,
    n_states: int,
    gamma: float,
    theta: float,
    v_init: Sequence[float],
    max_iter: int,
    norm: int,
    progress: bool,
) -> tuple[zc.SolverResult, bool]:
    """The result of one planner call with these arguments, bit for bit, and whether
    the stopping rule ended it."""
    if progress:
        try:
            from ._progress import run_with_bar
        except ModuleNotFoundError as missing:
            raise ModuleNotFoundError(
                f"progress=True needs tqdm, which is not installed ({missing}): pip install tqdm"
            ) from None

        return run_with_bar(planner, table, index, n_states, gamma, theta, v_init, max_iter, norm)
    result = planner(table, index, n_states, gamma, theta, v_init, max_iter, norm)
    if result["n_iter"] < max_iter:
        return result, True
    return result, last_sweep_met_theta(
        planner, table, index, n_states, gamma, theta, v_init, max_iter, norm, result["value"]
    )


def last_sweep_met_theta(
    planner: Planner,
    table: Table,
    index: Index,
    n_states: int,
    gamma: float,
    theta: float,
    v_init: Sequence[float],
    max_iter: int,
    norm: int,
    values: list[float],
) -> bool:
    """Whether the last sweep of a run that reached max_iter had a distance below theta."""
    # The module never stops on a theta that is not above 0, nor on NaN.
    if not theta > 0:
        return False
    if norm == SUP_NORM:
        later = planner(table, index, n_states, gamma, theta, values, 1, norm)["value"]
        bound = SupChangeBound(table, index, n_states, gamma)
        if bound.rules_out_stop(
            theta, zc.sup_norm(later, values), values, later, in_place=planner is not zc.vi_cpp
        ):
            return False
    before = v_init
    if max_iter > 1:
        before = planner(table, index, n_states, gamma, theta, v_init, max_iter - 1, norm)["value"]
    return theta > distance_of(norm)(values, before)
