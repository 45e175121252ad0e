"""Every ratio to a baseline is to the strongest of the sparse-matrix baselines on that
model: without numba the compiled one is not run and the other is the strongest."""

from settings import BASELINES


def best_baseline(by_baseline):
    """The name and figure of the fastest baseline that ran (figure None: not run)."""
    return min(
        ((name, figure) for name, figure in by_baseline.items() if figure is not None),
        key=lambda pair: pair[1],
    )


def baseline_cells(by_baseline, cell):
    """A cell of each baseline's figure, in the order of the table's columns, "not run"
    where it did not run."""
    return [
        "not run" if by_baseline[name] is None else cell(by_baseline[name]) for name in BASELINES
    ]
