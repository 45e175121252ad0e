"""What a package Model holds beyond the caller's table, per row and per state."""

from types import SimpleNamespace

from tables.cells import MIB
from tables.table import Column, one_row_table


def model_memory_figures(model, model_memory):
    return SimpleNamespace(
        **model_memory,
        model=model,
        total=model_memory["prepared_solved"] + model_memory["action_arrays"],
    )


def mib_cell(size):
    """MiB to three significant figures: the parts range from kilobytes to gigabytes."""
    return f"{size / MIB:,.3g}"


TABLE = one_row_table(
    title="Memory of a Model beyond the caller's table: MiB, and their sum per row and per state",
    figures=model_memory_figures,
    columns=(
        Column("table", lambda f: mib_cell(f.model["table_bytes"])),
        Column("prepared, made", lambda f: mib_cell(f.prepared_made)),
        Column("after a solve", lambda f: mib_cell(f.prepared_solved)),
        Column("action arrays", lambda f: mib_cell(f.action_arrays)),
        Column("bytes/row", lambda f: f"{f.total / f.model['rows']:.1f}"),
        Column("bytes/state", lambda f: f"{f.total / f.model['states']:,.0f}"),
    ),
    legend=(
        "Memory of a Model: of a Model made anew, what its prepared form holds (held_bytes) "
        "when made (the index) and after a long solve (the compact copy too, if one was "
        "made), and its arrays of each state's actions (counts, first positions, labels); "
        "bytes/row and bytes/state: the last two summed. Beside these the Model keeps its own "
        "read-only copy of the caller's table, as much memory as the table again, unless the "
        "table is a read-only memory map, which it keeps as it is.",
    ),
)
