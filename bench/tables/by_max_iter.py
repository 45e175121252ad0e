"""Whole vi_cpp calls by max_iter, per model three rows: the call reading the table in
place in ms, then the call with the copy and the module's own call, each as a ratio to
it."""

from types import SimpleNamespace

from settings import CALL_MAX_ITERS

from tables.table import Table, Target

CALL_NOISE = 1.1  # a call within this of reading the table in place is no slower


def by_max_iter_figures(by_max_iter):
    return SimpleNamespace(calls=by_max_iter)


def by_max_iter_rows(f):
    return [
        ["in place, ms"] + [f"{call['in_place'] / 1e6:.3g}" for call in f.calls],
        ["copy / in place"] + [f"{call['copy'] / call['in_place']:.2f}" for call in f.calls],
        ["module / in place"] + [f"{call['module'] / call['in_place']:.2f}" for call in f.calls],
    ]


K1 = Target(
    "K1",
    f"the module's call within {CALL_NOISE}x of reading the table in place at every max_iter",
    lambda f: all(call["module"] <= CALL_NOISE * call["in_place"] for call in f.calls),
)

TABLE = Table(
    title="Whole vi_cpp calls by max_iter, without conversions: with the copy its plan picks "
    "and as the module decides, beside reading the table in place",
    header=("call", *(str(max_iter) for max_iter in CALL_MAX_ITERS)),
    figures=by_max_iter_figures,
    legend=(
        "By max_iter: theta -1, so that every call runs max_iter sweeps; the best of the "
        "repeats, the three calls taken in turn.",
    ),
    rows=by_max_iter_rows,
    targets=(K1,),
)
