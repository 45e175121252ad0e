"""Measures the module as a user meets it, beside what that user would pick instead,
in one process and one run, and prints tables of ratios.

For every model:
- Sweeps: the ns per row per sweep of vi_cpp, vigs_cpp and pi_cpp (per row read),
  each the difference of calls with k and 2k sweeps (theta -1, so no early stop),
  which cancels every fixed cost of a call; beside the plain C++ loop over the
  table, the sparse-matrix sweeps of the Python MDP toolkits (a CSR matrix over
  (state, action) rows and next states, q = r + gamma * (P @ v), then each state's
  largest q, with numpy's reduceat or with a loop compiled by numba), and the
  memory bandwidth limit of the bytes the module's sweep reads.
- Whole calls from Python, conversions and result included: each planner at
  max_iter = 1, whose time beyond one sweep is the call's fixed cost; vi_cpp solved
  to theta beside both sparse-matrix sweeps solved to the same theta; pi_cpp solved
  beside policy iteration that solves each evaluation exactly (scipy's spsolve on
  I - gamma P_pi).

Every ratio to a baseline is to the strongest of the sparse-matrix baselines on that
model: the faster of the two per sweep, and per solve. Without numba the compiled
one is "not run" and the reduceat one is the strongest.
- Learners: steps per second beside a plain loop over flat arrays.
- Memory: what one vi_cpp call adds to the process's peak.

Times are CPU times of the measuring thread, so that other processes on the shared
machine add no waiting to them; each is the best of a few repeats. Compare ratios
within a run, not times across runs.

    PYTHONPATH=build-bench/python python3 bench/run.py [--max-rows N] [--markdown PATH]
"""

import argparse
import ctypes
import gc
import math
import os
import resource
import sys
import time

import numpy as np
import scipy.sparse as sparse
import scipy.sparse.linalg as sparse_linalg

try:
    import numba
except ImportError:
    numba = None

import _zelvane_bench as zb
import _zelvane_core as zc
import models

GAMMA = 0.95
THETA = 1e-6  # of the whole solves
SUP_NORM = 1
TABLE_ROW_BYTES = 40  # the five cells of a row, which an in-place sweep brings in
MIN_SWEEPS = 32  # from here on a planner sweeps its compact copy on every model
MIN_TIMED_NS = 0.1e9  # the least time the work of a difference takes
ROWS_PER_PILOT = 1e6  # rows swept by the smallest call that sizes the timed work
REPEATS = 7
LARGE_MODEL_ROWS = 5e6  # from here on 2 repeats, to keep the run short
LEARNER_STEPS = 200_000
CACHE_BYTES = 1 << 20  # a table up to this size "fits in the cache"
EXACT_SOLVE_SECONDS = 120  # exact policy iteration gives up after this long
MAX_ITER = 100_000
BASELINES = ["CSR", "compiled max"]  # the sparse-matrix sweeps, by their state maximum
CALL_MAX_ITERS = [1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64]  # whole calls, copy or not
CALL_NOISE = 1.1  # a call within this of reading the table in place is no slower

# name, rows about, builder, and which policy-iteration solves are timed: "both",
# "pi_cpp" (exact policy iteration is not tried: the LU factors of I - gamma P_pi of
# a random chain of thousands of states fill in, 30 s a solve at 10,000 states) or
# "none" (a policy-iteration solve of a million-state gridworld takes many minutes).
MODELS = [
    (
        "FrozenLake 8x8",
        7e2,
        lambda: models.gymnasium_model("FrozenLake-v1", map_name="8x8", is_slippery=True),
        "both",
    ),
    ("gridworld 9x9", 1e3, lambda: models.gridworld(9), "both"),
    ("random 4 actions", 1e3, lambda: models.random_sparse(1_000, 4, seed=11), "both"),
    ("Taxi", 3e3, lambda: models.gymnasium_model("Taxi-v4"), "both"),
    ("gridworld 29x29", 1e4, lambda: models.gridworld(29), "both"),
    ("random 8 actions", 1e4, lambda: models.random_sparse(10_000, 8, seed=22), "both"),
    ("gridworld 100x100", 1.2e5, lambda: models.gridworld(100), "both"),
    ("forest 100,000 ages", 3e5, lambda: models.forest(100_000), "both"),
    ("random 10,000x8", 3.2e5, lambda: models.random_sparse(320_000, 8, seed=5), "pi_cpp"),
    ("random 4 actions", 1e6, lambda: models.random_sparse(1_000_000, 4, seed=31), "pi_cpp"),
    ("gridworld 289x289", 1e6, lambda: models.gridworld(289), "both"),
    ("car rental", 1.9e6, models.car_rental, "both"),
    ("gridworld 1000x1000", 1.2e7, lambda: models.gridworld(1000), "none"),
]


def cpu_ns(call):
    start = time.thread_time_ns()
    call()
    return time.thread_time_ns() - start


def best_of(repeats, call):
    return min(cpu_ns(call) for _ in range(repeats))


def paired_costs(ours, reference, small, large, work, repeats):
    """Cost per unit of work of ours and of the reference, each as
    (time(large) - time(small)) / (work(large) - work(small)) with every time the
    best of repeats. ours(size) and reference(size) return nanoseconds; the four
    calls alternate within each repeat so that both see the same machine."""
    best = {}
    for _ in range(repeats):
        for name, call in (("ours", ours), ("reference", reference)):
            for size in (small, large):
                best[name, size] = min(best.get((name, size), math.inf), call(size))
    units = work(large) - work(small)
    return tuple((best[name, large] - best[name, small]) / units for name in ("ours", "reference"))


def timed_size(call, smallest):
    """A size for call(size) whose difference from twice that size stands out: the
    work of size takes MIN_TIMED_NS and three times the call's fixed cost, as
    estimated from calls of a pilot size and three times that size. The pilot grows
    until its work, not the fixed cost and its noise, makes most of the difference."""
    pilot = smallest
    while True:
        once, thrice = call(pilot), call(3 * pilot)
        if thrice - once >= once or pilot >= 1e7:
            break
        pilot *= 4
    per_unit = max((thrice - once) / (2 * pilot), 1.0)
    fixed = max(0.0, once - per_unit * pilot)
    return max(smallest, math.ceil(max(MIN_TIMED_NS, 3 * fixed) / per_unit))


class Model:
    def __init__(self, name, table, pi_solves):
        self.name = name
        self.table = table
        self.pi_solves = pi_solves
        self.index = zc.build_transition_index(table)
        self.rows = table.shape[0]
        self.states = len(self.index)
        self.ranges = sum(len(actions) for actions in self.index)
        self.v_init = [0.0] * self.states
        self.policy_init = [0] * self.states
        self.repeats = REPEATS if self.rows < LARGE_MODEL_ROWS else 2
        self.layout = zb.compact_layout(table, self.index, self.states, GAMMA)

    def planner_args(self, sweeps, theta=-1.0):
        return (self.table, self.index, self.states, GAMMA, theta, self.v_init, sweeps, SUP_NORM)

    def pi_args(self, iterations, theta=-1.0):
        return (
            self.table,
            self.index,
            self.states,
            GAMMA,
            theta,
            self.v_init,
            self.policy_init,
            iterations,
            SUP_NORM,
        )

    def learner_args(self, steps):
        return (self.table, self.index, self.states, GAMMA, 0.1, 0.1, 0, steps, 7)

    def fits_in_cache(self):
        return self.table.nbytes <= CACHE_BYTES


def check_identical(model):
    """The module and the reference loops give the same bits on this model."""
    pairs = [
        (
            zc.vi_cpp(*model.planner_args(MIN_SWEEPS)),
            zb.reference_vi(*model.planner_args(MIN_SWEEPS))[0],
        ),
        (
            zc.vigs_cpp(*model.planner_args(MIN_SWEEPS)),
            zb.reference_vigs(*model.planner_args(MIN_SWEEPS))[0],
        ),
        (zc.pi_cpp(*model.pi_args(3)), zb.reference_pi(*model.pi_args(3))[0]),
        (
            zc.qlearning_cpp(*model.learner_args(10_000)),
            zb.reference_qlearning(*model.learner_args(10_000))[0],
        ),
        (
            zc.sarsa_cpp(*model.learner_args(10_000)),
            zb.reference_sarsa(*model.learner_args(10_000))[0],
        ),
    ]
    for ours, reference in pairs:
        if (
            np.array(ours["value"]).tobytes() != np.array(reference["value"]).tobytes()
            or ours["policy_idx"] != reference["policy_idx"]
            or ours["n_iter"] != reference["n_iter"]
        ):
            sys.exit(f"{model.name}: the module and the reference loop differ")


def state_max(q, state_bounds):
    """Each state's largest q over its rows state_bounds[state] to
    state_bounds[state + 1], and the first row that holds it."""
    states = state_bounds.size - 1
    best = np.empty(states)
    best_row = np.empty(states, np.int64)
    for state in range(states):
        first = state_bounds[state]
        top, top_row = q[first], first
        for row in range(first + 1, state_bounds[state + 1]):
            if q[row] > top:
                top, top_row = q[row], row
        best[state] = top
        best_row[state] = top_row
    return best, best_row


compiled_state_max = None if numba is None else numba.njit(state_max)


class SparseModel:
    """The arrays of the sparse-matrix formulation, made once per model as its users
    make them: a CSR matrix over (state, action) rows and next states, the expected
    reward of each (state, action), and where each state's actions start.

    Its baselines, by name: each a sweep, which gives each state's largest q and
    something to find the policy from, and the policy of that and the largest q
    (each state's first best action, as a global action)."""

    def __init__(self, model):
        table = model.table
        lengths = [end - first for actions in model.index for first, end in actions]
        action_of_row = np.repeat(np.arange(model.ranges), lengths)
        self.P = sparse.csr_matrix(
            (table[:, 3], (action_of_row, table[:, 2].astype(np.int32))),
            shape=(model.ranges, model.states),
        )
        self.P.indices = self.P.indices.astype(np.int32)
        self.r = np.bincount(action_of_row, table[:, 3] * table[:, 4], minlength=model.ranges)
        self.state_starts = np.concatenate(
            ([0], np.cumsum([len(actions) for actions in model.index])[:-1])
        ).astype(np.int64)
        self.state_bounds = np.append(self.state_starts, model.ranges)
        self.actions_per_state = np.diff(self.state_bounds)
        self.states = model.states
        self.baselines = {"CSR": (self.reduceat_sweep, self.greedy)}
        if compiled_state_max is not None:
            self.baselines["compiled max"] = (self.compiled_sweep, self.rows_found)

    def q(self, values):
        return self.r + GAMMA * (self.P @ values)

    def reduceat_sweep(self, values):
        q = self.q(values)
        return np.maximum.reduceat(q, self.state_starts), q

    def compiled_sweep(self, values):
        return compiled_state_max(self.q(values), self.state_bounds)

    @staticmethod
    def rows_found(best_rows, best):
        """The compiled sweep finds each state's first best action itself."""
        return best_rows

    def greedy(self, q, best):
        """The first action of each state with the largest q, as a global action."""
        is_best = q == np.repeat(best, self.actions_per_state)
        candidates = np.where(is_best, np.arange(q.size), q.size)
        return np.minimum.reduceat(candidates, self.state_starts)

    def solve(self, baseline, theta, max_iter):
        sweep, policy = self.baselines[baseline]
        values = np.zeros(self.states)
        for sweeps in range(1, max_iter + 1):
            new, found = sweep(values)
            change = np.max(np.abs(new - values))
            values = new
            if theta > change:
                break
        return values, policy(found, values), sweeps

    def exact_policy_iteration(self, theta, seconds):
        """Policy iteration with each evaluation solved exactly; stops when the policy
        repeats or its values change by less than theta (actions of equal value can
        swap places from one iteration to the next), or gives up after seconds (then
        returns None)."""
        start = time.monotonic()
        policy = self.state_starts.copy()
        values = np.zeros(self.states)
        identity = sparse.identity(self.states, format="csr")
        for iterations in range(1, MAX_ITER + 1):
            system = (identity - GAMMA * self.P[policy]).tocsc()
            evaluated = sparse_linalg.spsolve(system, self.r[policy])
            best, q = self.reduceat_sweep(evaluated)
            improved = self.greedy(q, best)
            change = np.max(np.abs(evaluated - values))
            values = evaluated
            if np.array_equal(improved, policy) or theta > change:
                return values, iterations
            policy = improved
            if time.monotonic() - start > seconds:
                return None, iterations
        return values, iterations


def sweep_costs(model, sparse_model):
    """ns per row per sweep (pi_cpp: per row read) of ours and of the reference, and
    of each baseline's sweep (None for one that cannot run here)."""

    def vi_call(size):
        return cpu_ns(lambda: zc.vi_cpp(*model.planner_args(size)))

    k = timed_size(vi_call, max(MIN_SWEEPS, math.ceil(ROWS_PER_PILOT / model.rows)))
    costs = {}
    for name, ours, reference in (
        ("vi_cpp", zc.vi_cpp, zb.reference_vi),
        ("vigs_cpp", zc.vigs_cpp, zb.reference_vigs),
    ):
        costs[name] = paired_costs(
            lambda size: cpu_ns(lambda: ours(*model.planner_args(size))),
            lambda size: reference(*model.planner_args(size))[1],
            k,
            2 * k,
            lambda size: size * model.rows,
            model.repeats,
        )
    # max_iter k runs k iterations of up to k evaluation sweeps and one improvement.
    k_pi = max(3, round(math.sqrt(k) / 2))
    rows_read = {size: zb.reference_pi(*model.pi_args(size))[2] for size in (k_pi, 2 * k_pi)}
    costs["pi_cpp"] = paired_costs(
        lambda size: cpu_ns(lambda: zc.pi_cpp(*model.pi_args(size))),
        lambda size: zb.reference_pi(*model.pi_args(size))[1],
        k_pi,
        2 * k_pi,
        rows_read.__getitem__,
        model.repeats,
    )

    costs["baselines"] = baseline_sweep_costs(model, sparse_model)
    return costs


def baseline_sweep_costs(model, sparse_model):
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
    for name, (sweep, _) in sparse_model.baselines.items():
        runs[name] = sweeps_of(sweep)
        sizes[name] = timed_size(lambda size: cpu_ns(lambda: runs[name](size)), smallest)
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


def best_in_turn(calls, repeats):
    """The best time of each of calls, a dict of callables, over repeats rounds that
    each run every call once."""
    best = dict.fromkeys(calls, math.inf)
    for _ in range(repeats):
        for key, call in calls.items():
            best[key] = min(best[key], cpu_ns(call))
    return best


def whole_calls(model, sparse_model, sweeps):
    """Times of whole calls from Python, in ns: each planner at max_iter = 1, and the
    solves to THETA of vi_cpp, each baseline (None for one that cannot run here),
    pi_cpp and exact policy iteration."""
    repeats = max(2, model.repeats // 2)
    calls = {
        "vi_cpp": best_of(model.repeats, lambda: zc.vi_cpp(*model.planner_args(1))),
        "vigs_cpp": best_of(model.repeats, lambda: zc.vigs_cpp(*model.planner_args(1))),
        "pi_cpp": best_of(model.repeats, lambda: zc.pi_cpp(*model.pi_args(1))),
    }
    one_iteration_rows = zb.reference_pi(*model.pi_args(1))[2]
    one_sweep = {
        "vi_cpp": sweeps["vi_cpp"][0] * model.rows,
        "vigs_cpp": sweeps["vigs_cpp"][0] * model.rows,
        "pi_cpp": sweeps["pi_cpp"][0] * one_iteration_rows,
    }
    solved = zc.vi_cpp(*model.planner_args(MAX_ITER, THETA))
    vi_solve = best_of(repeats, lambda: zc.vi_cpp(*model.planner_args(MAX_ITER, THETA)))
    sweep_counts = {}
    first_solve = None
    for name in sparse_model.baselines:
        values, policy, sweep_counts[name] = sparse_model.solve(name, THETA, MAX_ITER)
        if first_solve is None:
            first_solve = (values.tobytes(), policy.tolist())
        elif (values.tobytes(), policy.tolist()) != first_solve:
            sys.exit(f"{model.name}: the {name} solve differs from the other baselines'")
    solve_ns = best_in_turn(
        {
            name: (lambda name=name: sparse_model.solve(name, THETA, MAX_ITER))
            for name in sparse_model.baselines
        },
        repeats,
    )
    baseline_solves = dict.fromkeys(BASELINES)
    baseline_solves.update({name: (solve_ns[name], sweep_counts[name]) for name in solve_ns})
    pi_solve = exact = None
    if model.pi_solves != "none":
        pi_iterations = zc.pi_cpp(*model.pi_args(MAX_ITER, THETA))["n_iter"]
        pi_solve = (
            best_of(repeats, lambda: zc.pi_cpp(*model.pi_args(MAX_ITER, THETA))),
            pi_iterations,
        )
    if model.pi_solves == "both":
        outcome = {}

        def exact_solve():
            outcome["values"], outcome["iterations"] = sparse_model.exact_policy_iteration(
                THETA, EXACT_SOLVE_SECONDS
            )

        first = cpu_ns(exact_solve)
        if outcome["values"] is None:
            exact = (None, outcome["iterations"])
        else:
            exact = (min(first, best_of(repeats - 1, exact_solve)), outcome["iterations"])
    return {
        "at_1": calls,
        "one_sweep": one_sweep,
        "vi_solve": (vi_solve, solved["n_iter"]),
        "baseline_solves": baseline_solves,
        "pi_solve": pi_solve,
        "exact_pi": exact,
    }


def learner_rates(model):
    """Steps per second of ours and of the flat-array plain loop."""
    rates = {}
    for name, ours, reference in (
        ("qlearning_cpp", zc.qlearning_cpp, zb.reference_qlearning),
        ("sarsa_cpp", zc.sarsa_cpp, zb.reference_sarsa),
    ):

        def ours_call(size, ours=ours):
            return cpu_ns(lambda: ours(*model.learner_args(size)))

        steps = timed_size(ours_call, LEARNER_STEPS)
        ours_ns, reference_ns = paired_costs(
            ours_call,
            lambda size: reference(*model.learner_args(size))[1],
            steps,
            2 * steps,
            lambda size: size,
            model.repeats,
        )
        rates[name] = (1e9 / ours_ns, 1e9 / reference_ns)
    return rates


def memory_of_a_call(model):
    """Peak resident memory added by one vi_cpp call that sweeps a compact copy. The
    C library first returns the memory it holds free, which the call could otherwise
    reuse unseen."""
    gc.collect()
    ctypes.CDLL(None).malloc_trim(0)
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")  # resets the peak to the current resident size
    before = _status_kib("VmHWM")
    zc.vi_cpp(*model.planner_args(MIN_SWEEPS))
    return (_status_kib("VmHWM") - before) * 1024


def _status_kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


# The vectors a call keeps of its states and ranges besides the copy of the rows:
# the converted index, v_init and the working values, labels, the copy's per-action
# arrays and the result's Python objects; and the rounding of the copy's two large
# buffers up to whole huge pages.
STATE_BYTES = 128
RANGE_BYTES = 32
HUGE_PAGE_ROUNDING = 2 * (2 << 20)


def memory_bound(model):
    return (
        model.table.nbytes / 2
        + STATE_BYTES * model.states
        + RANGE_BYTES * model.ranges
        + HUGE_PAGE_ROUNDING
    )


def measure(name, build, pi_solves):
    model = Model(name, build(), pi_solves)
    check_identical(model)
    sparse_model = SparseModel(model)
    sweeps = sweep_costs(model, sparse_model)
    calls = whole_calls(model, sparse_model, sweeps)
    learners = learner_rates(model)
    memory = memory_of_a_call(model)
    by_max_iter = zb.vi_calls_by_max_iter(
        model.table, model.index, model.states, GAMMA, model.v_init, CALL_MAX_ITERS, model.repeats
    )
    fixed_parts = {
        "index": zb.index_load_ns(model.index, model.repeats) / model.ranges,
        "v_init": zb.doubles_load_ns(model.v_init, model.repeats) / model.states,
        "result": zb.result_dict_ns(model.states, model.repeats) / model.states,
    }
    return {
        "model": model,
        "sweeps": sweeps,
        "calls": calls,
        "learners": learners,
        "memory": memory,
        "fixed_parts": fixed_parts,
        "by_max_iter": by_max_iter,
    }


def verdict(target, holds):
    return f"{target}:{'ok' if holds else 'NO'}"


def strongest(by_baseline):
    """The name and figure of the fastest baseline that ran."""
    return min(
        ((name, figure) for name, figure in by_baseline.items() if figure is not None),
        key=lambda pair: pair[1],
    )


def sweep_rows(results, bandwidth_ns_per_byte):
    rows = []
    for result in results:
        model, sweeps = result["model"], result["sweeps"]
        baselines = sweeps["baselines"]
        best_name, best = strongest(baselines)
        layout = model.layout
        if layout is None:
            layout_name, row_bytes = "table in place", TABLE_ROW_BYTES
        else:
            layout_name = ", ".join(
                part for part in (layout["format"], layout["loop"], layout["kernel"]) if part
            )
            row_bytes = layout["bytes_per_row"]
        limit = row_bytes * bandwidth_ns_per_byte
        vi, vigs = sweeps["vi_cpp"][0], sweeps["vigs_cpp"][0]
        verdicts = [verdict("S1", vi < best and vigs < best)]
        if model.fits_in_cache():
            verdicts.append(verdict("S2", vi <= 0.5 * best))
        else:
            verdicts.append(verdict("S3", vi <= 1.2 * limit))
        rows.append(
            [
                model.name,
                f"{model.rows:,}",
                layout_name,
                f"{row_bytes:.1f}",
                f"{vi:.2f}",
                f"{vigs:.2f}",
                f"{sweeps['pi_cpp'][0]:.2f}",
                f"{sweeps['vi_cpp'][1]:.2f}",
            ]
            + [
                "not run" if baselines[name] is None else f"{baselines[name]:.2f}"
                for name in BASELINES
            ]
            + [
                f"{best_name} {best:.2f}",
                f"{vi / best:.2f}x",
                f"{vigs / best:.2f}x",
                f"{limit:.2f}",
                f"{vi / limit:.2f}x",
                " ".join(verdicts),
            ]
        )
    return rows


def call_rows(results):
    rows = []
    for result in results:
        model, calls = result["model"], result["calls"]
        allowed_extra = 40 * model.ranges + 25 * model.states + 20e3
        fixed = {}
        for solver in ("vi_cpp", "vigs_cpp", "pi_cpp"):
            sweep = calls["one_sweep"][solver]
            fixed[solver] = (calls["at_1"][solver] - sweep, sweep + allowed_extra)
        vi_ns, vi_sweeps = calls["vi_solve"]
        solves = calls["baseline_solves"]
        best_name, best_ns = strongest(
            {name: None if solve is None else solve[0] for name, solve in solves.items()}
        )
        verdicts = [
            verdict("C1", all(cost <= allowed for cost, allowed in fixed.values())),
            verdict("C2", vi_ns < best_ns),
        ]
        pi_text = exact_text = ratio_text = "not timed"
        if calls["pi_solve"] is not None:
            pi_ns, pi_iterations = calls["pi_solve"]
            pi_text = f"{pi_ns / 1e6:,.1f} ({pi_iterations})"
        exact = calls["exact_pi"]
        if exact is not None and exact[0] is None:
            exact_text, ratio_text = f"> {EXACT_SOLVE_SECONDS} s ({exact[1]})", ""
            verdicts.append(verdict("C3", True))
        elif exact is not None:
            exact_text = f"{exact[0] / 1e6:,.1f} ({exact[1]})"
            ratio_text = f"{pi_ns / exact[0]:.2f}x"
            verdicts.append(verdict("C3", pi_ns < exact[0]))
        rows.append(
            [
                model.name,
                " / ".join(f"{fixed[s][0] / 1e3:,.0f}" for s in ("vi_cpp", "vigs_cpp", "pi_cpp")),
                " / ".join(f"{fixed[s][1] / 1e3:,.0f}" for s in ("vi_cpp", "vigs_cpp", "pi_cpp")),
                f"{vi_ns / 1e6:,.1f} ({vi_sweeps})",
            ]
            + [
                "not run"
                if solves[name] is None
                else f"{solves[name][0] / 1e6:,.1f} ({solves[name][1]})"
                for name in BASELINES
            ]
            + [
                f"{best_name} {best_ns / 1e6:,.1f}",
                f"{vi_ns / best_ns:.2f}x",
                pi_text,
                exact_text,
                ratio_text,
                " ".join(verdicts),
            ]
        )
    return rows


def learner_rows(results):
    rows = []
    for result in results:
        model, learners = result["model"], result["learners"]
        cells = [model.name]
        holds = True
        for name in ("qlearning_cpp", "sarsa_cpp"):
            ours, plain = learners[name]
            cells += [f"{ours / 1e6:.1f}", f"{plain / 1e6:.1f}", f"{ours / plain:.2f}x"]
            holds = holds and ours >= plain
        rows.append(cells + [verdict("L1", holds)])
    return rows


def memory_rows(results):
    rows = []
    for result in results:
        model = result["model"]
        bound = memory_bound(model)
        parts = result["fixed_parts"]
        rows.append(
            [
                model.name,
                f"{model.table.nbytes / 2**20:,.1f}",
                f"{result['memory'] / 2**20:,.1f}",
                f"{bound / 2**20:,.1f}",
                f"{result['memory'] / model.table.nbytes:.2f}",
                f"{parts['index']:.0f} / {parts['v_init']:.0f} / {parts['result']:.0f}",
                verdict("M1", result["memory"] <= bound),
            ]
        )
    return rows


def max_iter_rows(results):
    """Per model, three rows: the call reading the table in place in ms, then the call
    with the copy and the module's own call, each as a ratio to it."""
    rows = []
    for result in results:
        calls = result["by_max_iter"]
        holds = all(module <= CALL_NOISE * in_place for _, module, _, in_place in calls)
        name = result["model"].name
        rows.append(
            [name, "in place, ms"] + [f"{in_place / 1e6:.3g}" for _, _, _, in_place in calls] + [""]
        )
        rows.append(
            [name, "copy / in place"]
            + [f"{copied / in_place:.2f}" for _, _, copied, in_place in calls]
            + [""]
        )
        rows.append(
            [name, "module / in place"]
            + [f"{module / in_place:.2f}" for _, module, _, in_place in calls]
            + [verdict("K1", holds)]
        )
    return rows


TABLES = [
    (
        "Per sweep, ns per row (pi_cpp: per row read)",
        [
            "model",
            "rows",
            "layout of the copy",
            "bytes/row",
            "vi_cpp",
            "vigs_cpp",
            "pi_cpp",
            "plain loop",
            "CSR",
            "compiled max",
            "best baseline",
            "vi/best",
            "vigs/best",
            "bw limit",
            "vi/bw",
            "targets",
        ],
        sweep_rows,
    ),
    (
        "Whole calls from Python: fixed cost in us (vi / vigs / pi), solves in ms (sweeps or "
        "iterations)",
        [
            "model",
            "fixed cost",
            "allowed",
            "vi_cpp solve",
            "CSR solve",
            "compiled max solve",
            "best baseline",
            "vi/best",
            "pi_cpp solve",
            "exact PI",
            "pi/exact",
            "targets",
        ],
        call_rows,
    ),
    (
        "Learners, million steps per second",
        ["model", "qlearning", "plain", "ratio", "sarsa", "plain", "ratio", "targets"],
        learner_rows,
    ),
    (
        "Memory: MiB added by one vi_cpp call; conversions in ns (index per range / v_init per "
        "state / result per state)",
        ["model", "table", "call adds", "bound", "call/table", "conversions", "targets"],
        memory_rows,
    ),
    (
        "Whole vi_cpp calls by max_iter, without conversions: with the copy its plan picks and "
        "as the module decides, beside reading the table in place",
        ["model", "call"] + [str(max_iter) for max_iter in CALL_MAX_ITERS] + ["targets"],
        max_iter_rows,
    ),
]

LEGEND = """\
Sweeps: vi_cpp, vigs_cpp, pi_cpp: the module; plain loop: the simplest C++ value iteration
  over the table; CSR and compiled max: the baselines, the sparse-matrix sweeps of the Python
  MDP toolkits, per row of the table: q = r + gamma * (P @ v) with a scipy CSR matrix (int32
  indices) over (state, action) rows, then each state's largest q with numpy's reduceat (CSR)
  or with a loop compiled by numba that also keeps the first best action (compiled max; "not
  run" without numba); best baseline: the faster of the two on that model, which vi/best and
  vigs/best compare with;
  layout of the copy: vi_cpp's (where its actions are grouped by length, those of vigs_cpp
  and pi_cpp are one by one, in index order);
  bytes/row: what the module's sweep reads per row of the model, from its compact copy
  (rows, padding and per-action arrays) or the table in place; bw limit: the time the
  streaming read of those bytes takes.
Whole calls: fixed cost: a call at max_iter = 1 minus one sweep (pi_cpp: minus its one
  evaluation sweep and one improvement); allowed: one sweep + 40 ns per range + 25 ns per
  state + 20 us. Solves: to theta = 1e-6 with the sup distance and gamma = 0.95, from zeros;
  each baseline's solve stops on the same test, and best baseline is the faster of the two,
  which vi/best compares with; pi_cpp from policy 0; exact PI stops when its policy repeats
  or its values change by less than theta, and is not tried on random models of thousands of
  states, whose LU factors fill in; neither is timed on the 12M-row gridworld, where policy
  iteration takes many minutes.
Learners: 0.1 epsilon_min and alpha, beside a plain loop over flat arrays of action values
  and ranges with std::mt19937.
By max_iter: theta -1, so that every call runs max_iter sweeps; the best of the repeats, the
  three calls taken in turn.
Memory: bound: half the table's bytes + 128 bytes per state + 32 per range + 4 MiB (the
  copy's two large buffers are rounded up to whole 2 MiB pages).
Targets, each ok or NO: S1 vi_cpp and vigs_cpp faster per sweep than the best baseline; S2
  (tables that fit in the cache, 1 MiB) at most half the best baseline's sweep; S3 (beyond
  the cache) at most 1.2x the bandwidth limit; C1 every fixed cost within what is allowed; C2
  the vi_cpp solve faster than the best baseline's solve; C3 the pi_cpp solve faster than
  exact PI; L1 both learners at least as fast as the plain loop; M1 the call's memory within
  the bound; K1 the module's call within 1.1x of reading the table in place at every
  max_iter."""


def table_lines(title, header, rows):
    widths = [max(len(str(cell)) for cell in column) for column in zip(header, *rows)]

    def line(cells):
        return "  ".join(str(cell).ljust(width) for cell, width in zip(cells, widths))

    return [title, line(header), "-" * len(line(header))] + [line(row) for row in rows]


def markdown_lines(title, header, rows):
    return (
        [
            f"**{title}**",
            "",
            "| " + " | ".join(header) + " |",
            "|" + "|".join("---" for _ in header) + "|",
        ]
        + ["| " + " | ".join(row) + " |" for row in rows]
        + [""]
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--max-rows", type=float, default=math.inf, help="skip models larger than this many rows"
    )
    parser.add_argument("--markdown", help="also write the tables to this file as markdown")
    parser.add_argument(
        "--models",
        help="measure only the models whose names contain one of these comma-separated words",
    )
    args = parser.parse_args()

    load_start = os.getloadavg()
    ns_per_byte = zb.stream_read_ns_per_byte(1 << 29, 3)
    fault_us = zb.first_touch_ns_per_page(16384) / 1e3
    add_ns = zb.dependent_add_ns(100_000_000, 3)
    if compiled_state_max is not None:
        # compiles it for the arrays of every model, outside every timing
        compiled_state_max(np.zeros(2), np.array([0, 1, 2], dtype=np.int64))
    loads = [load_start[0]]
    results = []
    for name, size, build, pi_solves in MODELS:
        if size > args.max_rows or (
            args.models and not any(word in name for word in args.models.split(","))
        ):
            continue
        print(f"measuring {name}, about {size:,.0f} rows", file=sys.stderr, flush=True)
        results.append(measure(name, build, pi_solves))
        loads.append(os.getloadavg()[0])
        gc.collect()

    machine = (
        f"machine: {os.cpu_count()} cores; load average (1 min) at start "
        f"{load_start[0]:.2f}, during the run {min(loads):.2f} to {max(loads):.2f}; "
        f"streaming read {1 / ns_per_byte:.1f} GB/s; first touch of a fresh 4 KiB page "
        f"{fault_us:.1f} us; one dependent addition {add_ns:.2f} ns; process peak "
        f"{resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 2**10:,.0f} MiB; "
        + ("numba absent" if numba is None else f"numba {numba.__version__}")
    )
    print(machine)
    markdown = [machine, ""]
    for title, header, rows_of in TABLES:
        rows = rows_of(results, ns_per_byte) if rows_of is sweep_rows else rows_of(results)
        print()
        print("\n".join(table_lines(title, header, rows)))
        markdown += markdown_lines(title, header, rows)
    print()
    print(LEGEND)
    if args.markdown:
        with open(args.markdown, "w") as out:
            out.write("\n".join(markdown + ["```text", LEGEND, "```", ""]))


if __name__ == "__main__":
    main()
