"""Per sweep: the module beside the plain loop, the sparse-matrix baselines and the
time to stream the bytes its sweep reads."""

from types import SimpleNamespace

from tables.best_baseline import baseline_columns, best_baseline
from tables.cells import ratio
from tables.planners import PLANNERS
from tables.table import Column, Target, one_row_table

TABLE_ROW_BYTES = 40  # the five cells of a row, which an in-place sweep brings in
CACHE_BYTES = 1 << 20  # a table up to this size "fits in the cache"
BANDWIDTH_MARGIN = 1.2


def bytes_per_row(layout):
    """What a sweep reads per row: of the compact copy of this layout, or of the table
    in place (layout None)."""
    return TABLE_ROW_BYTES if layout is None else layout["bytes_per_row"]


def per_row(ns):
    return f"{ns:.2f}"


def planner_column(name):
    return Column(name, lambda f: per_row(f.ours[name]))


def sweep_figures(model, sweeps, machine):
    layout = sweeps["layout"]
    if layout is None:
        layout_name = "table in place"
    else:
        layout_name = ", ".join(filter(None, (layout["format"], layout["loop"], layout["kernel"])))
    row_bytes = bytes_per_row(layout)
    best_name, best = best_baseline(sweeps["baselines"])
    return SimpleNamespace(
        model=model,
        layout=layout_name,
        row_bytes=row_bytes,
        ours={name: sweeps[name]["ours"] for name in PLANNERS},
        plain=sweeps["vi_cpp"]["reference"],
        baselines=sweeps["baselines"],
        best_name=best_name,
        best=best,
        limit=row_bytes * machine["stream_read_ns_per_byte"],
        in_cache=model["table_bytes"] <= CACHE_BYTES,
    )


S1 = Target(
    "S1",
    "vi_cpp and vigs_cpp faster per sweep than the best baseline",
    lambda f: f.ours["vi_cpp"] < f.best and f.ours["vigs_cpp"] < f.best,
)
S2 = Target(
    "S2",
    f"(tables that fit in the cache, {CACHE_BYTES >> 20} MiB) at most half the best baseline's "
    "sweep",
    lambda f: f.ours["vi_cpp"] <= 0.5 * f.best if f.in_cache else None,
)
S3 = Target(
    "S3",
    f"(beyond the cache) at most {BANDWIDTH_MARGIN}x the bandwidth limit",
    lambda f: None if f.in_cache else f.ours["vi_cpp"] <= BANDWIDTH_MARGIN * f.limit,
)

TABLE = one_row_table(
    title="Per sweep, ns per row (pi_cpp: per row read)",
    figures=sweep_figures,
    columns=(
        Column("rows", lambda f: f"{f.model['rows']:,}"),
        Column("layout of the copy", lambda f: f.layout),
        Column("bytes/row", lambda f: f"{f.row_bytes:.1f}"),
        *(planner_column(name) for name in PLANNERS),
        Column("plain loop", lambda f: per_row(f.plain)),
        *baseline_columns("{}", per_row),
        Column("best baseline", lambda f: f"{f.best_name} {per_row(f.best)}"),
        Column("vi/best", lambda f: ratio(f.ours["vi_cpp"], f.best)),
        Column("vigs/best", lambda f: ratio(f.ours["vigs_cpp"], f.best)),
        Column("bw limit", lambda f: per_row(f.limit)),
        Column("vi/bw", lambda f: ratio(f.ours["vi_cpp"], f.limit)),
    ),
    legend=(
        "Sweeps: vi_cpp, vigs_cpp, pi_cpp: the module; plain loop: the simplest C++ value "
        "iteration over the table; CSR and compiled max: the baselines, the sparse-matrix "
        "sweeps of the Python MDP toolkits, per row of the table: q = r + gamma * (P @ v) "
        "with a scipy CSR matrix (int32 indices) over (state, action) rows, then each "
        "state's largest q with numpy's reduceat (CSR) or with a loop compiled by numba that "
        'also keeps the first best action (compiled max; "not run" without numba); best '
        "baseline: the faster of the two on that model, which vi/best and vigs/best compare "
        "with;",
        "layout of the copy: vi_cpp's (where its actions are grouped by length, those of "
        "vigs_cpp and pi_cpp are one by one, in index order);",
        "bytes/row: what the module's sweep reads per row of the model, from its compact "
        f"copy (rows, padding and per-action arrays) or the table in place ({TABLE_ROW_BYTES}); "
        "bw limit: the time the streaming read of those bytes takes.",
    ),
    targets=(S1, S2, S3),
)
