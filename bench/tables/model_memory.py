"""What a package Model holds beyond the caller's table, per row and per state."""

from types import SimpleNamespace

from tables.cells import MIB
from tables.table import Table


def model_memory_figures(result, _machine):
    model, held = result["model"], result["model_memory"]
    return SimpleNamespace(
        model=model,
        held=held,
        total=held["prepared_solved"] + held["action_arrays"],
    )


def model_memory_rows(f):
    return [
        [
            f"{f.model['table_bytes'] / MIB:,.3g}",
            f"{f.held['prepared_made'] / MIB:,.3g}",
            f"{f.held['prepared_solved'] / MIB:,.3g}",
            f"{f.held['action_arrays'] / MIB:,.3g}",
            f"{f.total / f.model['rows']:.1f}",
            f"{f.total / f.model['states']:,.0f}",
        ]
    ]


TABLE = Table(
    title="Memory of a Model beyond the caller's table: MiB, and their sum per row and per state",
    header=(
        "table",
        "prepared, made",
        "after a solve",
        "action arrays",
        "bytes/row",
        "bytes/state",
    ),
    reads=("model_memory",),
    figures=model_memory_figures,
    legend=(
        "Memory of a Model: of a Model made anew, what its prepared form holds (held_bytes) "
        "when made (the index) and after a long solve (the compact copy too, if one was "
        "made), and its arrays of each state's actions (counts, first positions, labels); "
        "bytes/row and bytes/state: the last two summed. Beside these the Model keeps its own "
        "read-only copy of the caller's table, as much memory as the table again, unless the "
        "table is a read-only memory map, which it keeps as it is.",
    ),
    rows=model_memory_rows,
)
