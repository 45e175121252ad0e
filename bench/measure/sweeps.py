"""ns per row per sweep of the module's planners beside their reference loops and the
sparse-matrix baselines, each from k and 2k sweeps (theta -1, so no early stop), and
the layout of the compact copy that the module's sweeps read."""

import math

import _zelvane_bench as zb
import _zelvane_core as zc
import numpy as np
from settings import BASELINES, GAMMA, ROWS_PER_PILOT

from measure.references import POLICY_ITERATION, VALUE_ITERATIONS
from measure.timing import best_in_turn, elapsed_ns, paired_costs, timed_size


def sweep_costs(model):
    """Of vi_cpp, vigs_cpp and pi_cpp (per row read), ours and the reference loop's;
    of each baseline (None for one that cannot run here); and vi_cpp's compact
    layout (None when its sweeps read the table in place)."""

    def vi_call(size):
        return elapsed_ns(lambda: zc.vi_cpp(*model.planner_args(size)))

    k = model.timed_sweeps(vi_call)
    costs = {}
    for name, (ours, reference) in VALUE_ITERATIONS.items():
        costs[name] = paired_costs(
            lambda size, ours=ours: elapsed_ns(lambda: ours(*model.planner_args(size))),
            lambda size, reference=reference: reference(*model.planner_args(size))[1],
            k,
            2 * k,
            lambda size: size * model.rows,
            model.repeats,
        )
    # max_iter k runs k iterations of up to k evaluation sweeps and one improvement.
    k_pi = max(3, round(math.sqrt(k) / 2))
    pi_cpp, reference_pi = POLICY_ITERATION
    rows_read = {size: reference_pi(*model.pi_args(size))[2] for size in (k_pi, 2 * k_pi)}
    costs["pi_cpp"] = paired_costs(
        lambda size: elapsed_ns(lambda: pi_cpp(*model.pi_args(size))),
        lambda size: reference_pi(*model.pi_args(size))[1],
        k_pi,
        2 * k_pi,
        rows_read.__getitem__,
        model.repeats,
    )
    costs["baselines"] = baseline_sweep_costs(model)
    costs["layout"] = zb.compact_layout(model.table, model.index, model.states, GAMMA)
    return costs


def baseline_sweep_costs(model):
    """ns per row of each baseline's sweep, from k and 2k sweeps, the baselines timed in
    turn within each repeat so that all see the same machine."""

    def sweeps_of(sweep):
        def sweeps(count):
            values = np.zeros(model.states)
            for _ in range(count):
                values, _ = sweep(values)

        return sweeps

    smallest = max(2, math.ceil(ROWS_PER_PILOT / model.rows))
    runs, sizes = {}, {}
    for name, (sweep, _) in model.sparse.baselines.items():
        runs[name] = sweeps_of(sweep)
        sizes[name] = timed_size(
            lambda size, run=runs[name]: elapsed_ns(lambda: run(size)), smallest
        )
    best = best_in_turn(
        {
            (name, count): (lambda run=run, count=count: run(count))
            for name, run in runs.items()
            for count in (sizes[name], 2 * sizes[name])
        },
        model.repeats,
    )
    costs = dict.fromkeys(BASELINES)
    for name, k in sizes.items():
        costs[name] = (best[name, 2 * k] - best[name, k]) / (k * model.rows)
    return costs
