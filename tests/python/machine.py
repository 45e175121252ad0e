"""The README's machine, the small model that several tests solve by hand: working
(state 0) runs (label 0) or is serviced (label 1); broken (state 1) is repaired
(label 2). One Jacobi call stops after 173 sweeps and one Gauss-Seidel call after
159, at theta 1e-8 in the sup distance."""

from tables import table_of

MACHINE = table_of(
    [
        {0: [(0, 0.9, 1.0), (1, 0.1, 1.0)], 1: [(0, 1.0, 0.5)]},
        {2: [(0, 1.0, -2.0)]},
    ]
)
MACHINE_INDEX = [[(0, 2), (2, 3)], [(3, 4)]]


def with_cell(table, row, column, value):
    """A copy of table whose one cell holds value."""
    changed = table.copy()
    changed[row, column] = value
    return changed
