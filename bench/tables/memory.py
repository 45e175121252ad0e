"""What one vi_cpp call adds to the process's peak memory, beside its bound, and the
conversions of its arguments and result."""

from types import SimpleNamespace

from tables.cells import MIB
from tables.table import Table, Target

# The vectors a call keeps of its states and ranges besides the copy of the rows:
# the converted index, v_init and the working values, labels, the copy's per-action
# arrays and the result's Python objects; and the rounding of the copy's two large
# buffers up to whole huge pages.
STATE_BYTES = 128
RANGE_BYTES = 32
HUGE_PAGE_ROUNDING = 2 * (2 << 20)


def memory_figures(result, _machine):
    model = result["model"]
    bound = (
        model["table_bytes"] / 2
        + STATE_BYTES * model["states"]
        + RANGE_BYTES * model["ranges"]
        + HUGE_PAGE_ROUNDING
    )
    return SimpleNamespace(
        model=model, added=result["memory"], bound=bound, conversions=result["conversions"]
    )


def memory_rows(f):
    table_bytes, parts = f.model["table_bytes"], f.conversions
    return [
        [
            f"{table_bytes / MIB:,.1f}",
            f"{f.added / MIB:,.1f}",
            f"{f.bound / MIB:,.1f}",
            f"{f.added / table_bytes:.2f}",
            f"{parts['index']:.0f} / {parts['v_init']:.0f} / {parts['result']:.0f}",
        ]
    ]


M1 = Target("M1", "the call's memory within the bound", lambda f: f.added <= f.bound)

TABLE = Table(
    title="Memory: MiB added by one vi_cpp call; conversions in ns (index per range / v_init per "
    "state / result per state)",
    header=("table", "call adds", "bound", "call/table", "conversions"),
    reads=("memory", "conversions"),
    figures=memory_figures,
    legend=(
        f"Memory: bound: half the table's bytes + {STATE_BYTES} bytes per state + "
        f"{RANGE_BYTES} per range + {HUGE_PAGE_ROUNDING // MIB} MiB (the copy's two large "
        "buffers are rounded up to whole 2 MiB pages).",
    ),
    rows=memory_rows,
    targets=(M1,),
)
