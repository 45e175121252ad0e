"""The package's solve beside the vi_cpp call it stands for: a first solve, one stopped
by max_iter, a second solve of one sweep and the progress bar."""

from types import SimpleNamespace

from settings import GAMMA, THETA

from tables.cells import ms, ratio, us
from tables.named_models import GRIDWORLD_12M
from tables.table import Table, Target

FIRST_SOLVE = 1.0  # the most a first solve may take, as a multiple of vi_cpp's
STOPPED_SOLVE = 1.02  # the same of a solve stopped by max_iter
PROGRESS = 1.05  # the most the progress bar may add, as a multiple of the solve


def package_figures(result, _machine):
    package = result["package"]
    return SimpleNamespace(
        name=result["model"]["name"],
        solve=package["solve"],
        stopped=package["stopped"],
        second=package["second_solve"],
        module_at_1=result["calls"]["at_1"]["vi_cpp"],
        progress=package["progress"],
    )


def package_rows(f):
    return [
        [
            f"{ms(f.solve['package'], 2)} ({f.solve['sweeps']})",
            ms(f.solve["vi_cpp"], 2),
            ratio(f.solve["package"], f.solve["vi_cpp"]),
            str(f.stopped["max_iter"]),
            ms(f.stopped["package"], 2),
            ms(f.stopped["vi_cpp"], 2),
            ratio(f.stopped["package"], f.stopped["vi_cpp"]),
            us(f.second["ns"], 1),
            us(f.second["sweep_ns"], 1),
            ratio(f.second["ns"], f.second["sweep_ns"]),
            us(f.module_at_1, 1),
            ms(f.progress["bar"], 2),
            ratio(f.progress["bar"], f.progress["no_bar"]),
        ]
    ]


P1 = Target(
    "P1",
    f"a first solve at most {FIRST_SOLVE}x the vi_cpp call",
    lambda f: f.solve["package"] <= FIRST_SOLVE * f.solve["vi_cpp"],
)
P2 = Target(
    "P2",
    f"a solve stopped by max_iter at most {STOPPED_SOLVE}x the vi_cpp call",
    lambda f: f.stopped["package"] <= STOPPED_SOLVE * f.stopped["vi_cpp"],
)
P3 = Target(
    "P3",
    f"(on {GRIDWORLD_12M}) the solve with its progress bar at most {PROGRESS}x the solve without",
    lambda f: (
        f.progress["bar"] <= PROGRESS * f.progress["no_bar"] if f.name == GRIDWORLD_12M else None
    ),
)

TABLE = Table(
    title="The package beside vi_cpp, whole calls from Python: solves in ms (sweeps), one "
    "sweep in us",
    header=(
        "solve",
        "vi_cpp",
        "solve/vi_cpp",
        "max_iter",
        "stopped solve",
        "vi_cpp",
        "stopped/vi_cpp",
        "2nd solve, 1 sweep",
        "sweep",
        "2nd/sweep",
        "vi_cpp at 1",
        "solve with bar",
        "bar/no bar",
    ),
    reads=("package", "calls"),
    figures=package_figures,
    legend=(
        f"The package: solve: zelvane_core.solve to theta = {THETA} with the sup distance and "
        f"gamma = {GAMMA}, from zeros, on one thread, on a Model made for it before the call "
        "and not timed (its making checks the table and builds the index, the counterpart of "
        "build_transition_index), beside the vi_cpp call with the same arguments and an index "
        "built before it; stopped solve: the same at max_iter half the sweeps of the solve, "
        "which it stops; the two calls taken in turn;",
        "2nd solve, 1 sweep: a solve at max_iter 1 of a Model that a long solve has already "
        "checked and copied; sweep: the package's sweep of that Model, the difference of "
        "solves of k and 2k sweeps at theta 0 over k; vi_cpp at 1: the module's call at "
        "max_iter 1 (Whole calls), which checks the table first; solve with bar: the solve "
        "of the solved Model with progress=True, its bar written to a discarded stream, "
        "beside the same solve without it.",
    ),
    rows=package_rows,
    targets=(P1, P2, P3),
)
