"""Every ratio to a baseline is to the strongest of the sparse-matrix baselines on that
model: without numba the compiled one is not run and the other is the strongest."""


def best_baseline(by_baseline):
    """The name and figure of the fastest baseline that ran (figure None: not run)."""
    return min(
        ((name, figure) for name, figure in by_baseline.items() if figure is not None),
        key=lambda pair: pair[1],
    )
