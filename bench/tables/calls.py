"""Whole calls from Python: each planner's fixed cost beside what it is allowed, and
the solves beside the baselines' and exact policy iteration."""

from types import SimpleNamespace

from settings import EXACT_SOLVE_SECONDS, GAMMA, THETA

from tables.best_baseline import baseline_columns, best_baseline
from tables.cells import ms, ratio, us
from tables.planners import PLANNERS
from tables.table import Column, Target, one_row_table

# What a call may cost beyond one sweep: per range and per state, and once.
RANGE_NS = 40
STATE_NS = 25
CALL_NS = 20e3


def call_figures(model, calls, sweeps):
    one_sweep = {
        "vi_cpp": sweeps["vi_cpp"]["ours"] * model["rows"],
        "vigs_cpp": sweeps["vigs_cpp"]["ours"] * model["rows"],
        "pi_cpp": sweeps["pi_cpp"]["ours"] * calls["pi_one_iteration_rows"],
    }
    allowed_extra = RANGE_NS * model["ranges"] + STATE_NS * model["states"] + CALL_NS
    solves = calls["baseline_solves"]
    best_name, best = best_baseline(
        {name: None if solve is None else solve["ns"] for name, solve in solves.items()}
    )
    return SimpleNamespace(
        vi=calls["vi_solve"],
        pi=calls["pi_solve"],
        exact=calls["exact_pi"],
        fixed={name: calls["at_1"][name] - one_sweep[name] for name in PLANNERS},
        baselines=solves,
        best_name=best_name,
        best=best,
        allowed={name: one_sweep[name] + allowed_extra for name in PLANNERS},
    )


def per_planner(ns_by_planner):
    """The planners' times in us, in the order of PLANNERS."""
    return " / ".join(us(ns_by_planner[name], 0) for name in PLANNERS)


def solve_cell(solve, count):
    """A solve's time in ms and its sweeps or iterations."""
    return f"{ms(solve['ns'], 1)} ({solve[count]})"


def pi_cell(f):
    return solve_cell(f.pi, "iterations") if f.pi else "not timed"


def exact_cells(f):
    """Exact policy iteration's solve, and the pi_cpp solve as a ratio to it."""
    if f.exact is None:
        return "not timed", "not timed"
    if f.exact["ns"] is None:
        return f"> {EXACT_SOLVE_SECONDS} s ({f.exact['iterations']})", ""
    return solve_cell(f.exact, "iterations"), ratio(f.pi["ns"], f.exact["ns"])


def pi_faster_than_exact(f):
    """Holds when exact policy iteration gave up; None when it was not timed."""
    if f.exact is None:
        return None
    return f.exact["ns"] is None or f.pi["ns"] < f.exact["ns"]


C1 = Target(
    "C1",
    "every fixed cost within what is allowed",
    lambda f: all(f.fixed[name] <= f.allowed[name] for name in PLANNERS),
)
C2 = Target(
    "C2", "the vi_cpp solve faster than the best baseline's solve", lambda f: f.vi["ns"] < f.best
)
C3 = Target("C3", "the pi_cpp solve faster than exact PI", pi_faster_than_exact)


TABLE = one_row_table(
    title="Whole calls from Python: fixed cost in us (vi / vigs / pi), solves in ms (sweeps or "
    "iterations)",
    figures=call_figures,
    columns=(
        Column("fixed cost", lambda f: per_planner(f.fixed)),
        Column("allowed", lambda f: per_planner(f.allowed)),
        Column("vi_cpp solve", lambda f: solve_cell(f.vi, "sweeps")),
        *baseline_columns("{} solve", lambda solve: solve_cell(solve, "sweeps")),
        Column("best baseline", lambda f: f"{f.best_name} {ms(f.best, 1)}"),
        Column("vi/best", lambda f: ratio(f.vi["ns"], f.best)),
        Column("pi_cpp solve", pi_cell),
        Column("exact PI", lambda f: exact_cells(f)[0]),
        Column("pi/exact", lambda f: exact_cells(f)[1]),
    ),
    legend=(
        "Whole calls: fixed cost: a call at max_iter = 1 minus one sweep (pi_cpp: minus its "
        f"one evaluation sweep and one improvement); allowed: one sweep + {RANGE_NS} ns per "
        f"range + {STATE_NS} ns per state + {CALL_NS / 1e3:.0f} us. Solves: to theta = {THETA} "
        f"with the sup distance and gamma = {GAMMA}, from zeros; each baseline's solve stops "
        "on the same test, and best baseline is the faster of the two, which vi/best compares "
        "with; pi_cpp from policy 0; exact PI stops when its policy repeats or its values "
        "change by less than theta, and is not tried on random models of thousands of states, "
        "whose LU factors fill in; neither is timed on the 12M-row gridworld, where policy "
        "iteration takes many minutes.",
    ),
    targets=(C1, C2, C3),
)
