"""Whole calls from Python: each planner's fixed cost beside what it is allowed, and
the solves beside the baselines' and exact policy iteration."""

from types import SimpleNamespace

from settings import BASELINES, EXACT_SOLVE_SECONDS, GAMMA, THETA

from tables.best_baseline import baseline_cells, best_baseline
from tables.cells import ms, ratio, us
from tables.table import Table, Target

PLANNERS = ("vi_cpp", "vigs_cpp", "pi_cpp")
# What a call may cost beyond one sweep: per range and per state, and once.
RANGE_NS = 40
STATE_NS = 25
CALL_NS = 20e3


def call_figures(result, _machine):
    model, calls, sweeps = result["model"], result["calls"], result["sweeps"]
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


def solve_cell(solve, count):
    """A solve's time in ms and its sweeps or iterations."""
    return f"{ms(solve['ns'], 1)} ({solve[count]})"


def pi_cells(f):
    """The pi_cpp solve, exact policy iteration and their ratio."""
    if f.exact is None:
        return [solve_cell(f.pi, "iterations") if f.pi else "not timed", "not timed", "not timed"]
    pi = solve_cell(f.pi, "iterations")
    if f.exact["ns"] is None:
        return [pi, f"> {EXACT_SOLVE_SECONDS} s ({f.exact['iterations']})", ""]
    return [pi, solve_cell(f.exact, "iterations"), ratio(f.pi["ns"], f.exact["ns"])]


def call_rows(f):
    return [
        [
            " / ".join(us(f.fixed[name], 0) for name in PLANNERS),
            " / ".join(us(f.allowed[name], 0) for name in PLANNERS),
            solve_cell(f.vi, "sweeps"),
            *baseline_cells(f.baselines, lambda solve: solve_cell(solve, "sweeps")),
            f"{f.best_name} {ms(f.best, 1)}",
            ratio(f.vi["ns"], f.best),
            *pi_cells(f),
        ]
    ]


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


TABLE = Table(
    title="Whole calls from Python: fixed cost in us (vi / vigs / pi), solves in ms (sweeps or "
    "iterations)",
    header=(
        "fixed cost",
        "allowed",
        "vi_cpp solve",
        *(f"{name} solve" for name in BASELINES),
        "best baseline",
        "vi/best",
        "pi_cpp solve",
        "exact PI",
        "pi/exact",
    ),
    reads=("calls", "sweeps"),
    figures=call_figures,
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
    rows=call_rows,
    targets=(C1, C2, C3),
)
