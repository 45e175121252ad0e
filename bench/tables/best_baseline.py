"""Every ratio to a baseline is to the strongest of the sparse-matrix baselines on that
model: without numba the compiled one is not run and the other is the strongest."""

from settings import BASELINES

from tables.table import Column


def best_baseline(by_baseline):
    """The name and figure of the fastest baseline that ran (figure None: not run)."""
    return min(
        ((name, figure) for name, figure in by_baseline.items() if figure is not None),
        key=lambda pair: pair[1],
    )


def baseline_column(name, heading, cell):
    """The column of a baseline's figure in the figures' baselines, "not run" where it
    did not run; heading has the baseline's name put in at {}."""

    def written(f):
        figure = f.baselines[name]
        return "not run" if figure is None else cell(figure)

    return Column(heading.format(name), written)


def baseline_columns(heading, cell):
    """A column of each baseline, in the order of the settings' BASELINES."""
    return tuple(baseline_column(name, heading, cell) for name in BASELINES)
