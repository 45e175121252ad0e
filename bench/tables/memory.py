"""What one vi_cpp call adds to the process's peak memory, beside its bound, and the
conversions of its arguments and result."""

from types import SimpleNamespace

from tables.cells import MIB, mib
from tables.table import Column, Target, one_row_table

# The vectors a call keeps of its states and ranges besides the copy of the rows:
# the converted index, v_init and the working values, labels, the copy's per-action
# arrays and the result's Python objects; and the rounding of the copy's two large
# buffers up to whole huge pages.
STATE_BYTES = 128
RANGE_BYTES = 32
HUGE_PAGE_ROUNDING = 2 * (2 << 20)


def memory_figures(model, memory, conversions):
    bound = (
        model["table_bytes"] / 2
        + STATE_BYTES * model["states"]
        + RANGE_BYTES * model["ranges"]
        + HUGE_PAGE_ROUNDING
    )
    return SimpleNamespace(
        table_bytes=model["table_bytes"], added=memory, bound=bound, conversions=conversions
    )


def conversions_cell(f):
    parts = f.conversions
    return f"{parts['index']:.0f} / {parts['v_init']:.0f} / {parts['result']:.0f}"


M1 = Target("M1", "the call's memory within the bound", lambda f: f.added <= f.bound)

TABLE = one_row_table(
    title="Memory: MiB added by one vi_cpp call; conversions in ns (index per range / v_init per "
    "state / result per state)",
    figures=memory_figures,
    columns=(
        Column("table", lambda f: mib(f.table_bytes, 1)),
        Column("call adds", lambda f: mib(f.added, 1)),
        Column("bound", lambda f: mib(f.bound, 1)),
        Column("call/table", lambda f: f"{f.added / f.table_bytes:.2f}"),
        Column("conversions", conversions_cell),
    ),
    legend=(
        f"Memory: bound: half the table's bytes + {STATE_BYTES} bytes per state + "
        f"{RANGE_BYTES} per range + {HUGE_PAGE_ROUNDING // MIB} MiB (the copy's two large "
        "buffers are rounded up to whole 2 MiB pages).",
    ),
    targets=(M1,),
)
