"""The package's methods solving each model to the same theta, and the fastest."""

from types import SimpleNamespace

from settings import GAMMA, THETA

from tables.cells import ms, ratio
from tables.table import Column, one_row_table

METHODS = ("vi", "vigs", "pi", "mpi")


def method_figures(methods):
    timed = {method: solve for method, solve in methods.items() if solve is not None}
    fastest = min(timed, key=lambda method: timed[method]["ns"])
    return SimpleNamespace(solves=methods, fastest=fastest)


def method_column(method):
    """A method's solve in ms, and its iterations (times the evaluation sweeps of each)."""

    def written(f):
        solve = f.solves[method]
        if solve is None:
            return "not timed"
        count = str(solve["n_iter"])
        if "evaluation_sweeps" in solve:
            count += f" x {solve['evaluation_sweeps']}"
        return f"{ms(solve['ns'], 2)} ({count})"

    return Column(method, written)


TABLE = one_row_table(
    title="Methods: whole solves in ms (sweeps; pi and mpi: iterations)",
    figures=method_figures,
    columns=(
        *(method_column(method) for method in METHODS),
        Column("fastest", lambda f: f.fastest),
        Column("vi/fastest", lambda f: ratio(f.solves["vi"]["ns"], f.solves[f.fastest]["ns"])),
    ),
    legend=(
        f"Methods: zelvane_core.solve to theta = {THETA} with the sup distance and gamma = "
        f"{GAMMA}, from zeros, on one thread, each on a Model made for it before the call and "
        "not timed, the methods in turn: vi (Jacobi sweeps), vigs (in place), pi (policy "
        "iteration from policy 0, not timed on the 12M-row gridworld) and mpi (modified "
        "policy iteration with the package's default evaluation sweeps: iterations x "
        "evaluation sweeps each).",
    ),
)
