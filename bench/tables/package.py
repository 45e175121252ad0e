"""The package's solve beside the vi_cpp call it stands for: a first solve, one stopped
by max_iter, a second solve of one sweep and the progress bar."""

from types import SimpleNamespace

from settings import GAMMA, THETA

from tables.cells import ms, ratio, us
from tables.named_models import on_gridworld_12m
from tables.table import Column, Target, one_row_table

FIRST_SOLVE = 1.0  # the most a first solve may take, as a multiple of vi_cpp's
STOPPED_SOLVE = 1.02  # the same of a solve stopped by max_iter
PROGRESS = 1.05  # the most the progress bar may add, as a multiple of the solve


def package_figures(model, package, calls):
    return SimpleNamespace(**package, model=model, module_at_1=calls["at_1"]["vi_cpp"])


def within_vi_cpp(name, what, limit, calls):
    """The target that the package's call among calls(figures) takes at most limit times
    the vi_cpp call beside it."""
    return Target(
        name,
        f"{what} at most {limit}x the vi_cpp call",
        lambda f: calls(f)["package"] <= limit * calls(f)["vi_cpp"],
    )


P1 = within_vi_cpp("P1", "a first solve", FIRST_SOLVE, lambda f: f.solve)
P2 = within_vi_cpp("P2", "a solve stopped by max_iter", STOPPED_SOLVE, lambda f: f.stopped)
P3 = on_gridworld_12m(
    "P3",
    f"the solve with its progress bar at most {PROGRESS}x the solve without",
    lambda f: f.progress["bar"] <= PROGRESS * f.progress["no_bar"],
)

TABLE = one_row_table(
    title="The package beside vi_cpp, whole calls from Python: solves in ms (sweeps), one "
    "sweep in us",
    figures=package_figures,
    columns=(
        Column("solve", lambda f: f"{ms(f.solve['package'], 2)} ({f.solve['sweeps']})"),
        Column("vi_cpp", lambda f: ms(f.solve["vi_cpp"], 2)),
        Column("solve/vi_cpp", lambda f: ratio(f.solve["package"], f.solve["vi_cpp"])),
        Column("max_iter", lambda f: str(f.stopped["max_iter"])),
        Column("stopped solve", lambda f: ms(f.stopped["package"], 2)),
        Column("vi_cpp", lambda f: ms(f.stopped["vi_cpp"], 2)),
        Column("stopped/vi_cpp", lambda f: ratio(f.stopped["package"], f.stopped["vi_cpp"])),
        Column("2nd solve, 1 sweep", lambda f: us(f.second_solve["ns"], 1)),
        Column("sweep", lambda f: us(f.second_solve["sweep_ns"], 1)),
        Column("2nd/sweep", lambda f: ratio(f.second_solve["ns"], f.second_solve["sweep_ns"])),
        Column("vi_cpp at 1", lambda f: us(f.module_at_1, 1)),
        Column("solve with bar", lambda f: ms(f.progress["bar"], 2)),
        Column("bar/no bar", lambda f: ratio(f.progress["bar"], f.progress["no_bar"])),
    ),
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
    targets=(P1, P2, P3),
)
