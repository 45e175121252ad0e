"""Checks a transition table saved with numpy.save before a solver gets it.

The module refuses only what would make it read outside the table or the values.
A table whose rows are not grouped as the solvers assume, whose probabilities are
not a distribution, or whose next states have no rows is solved all the same, to
numbers that mean nothing; so is a gamma of 1.5. zelvane_core.check catches that
first, with a message that names the row at fault, and explains gamma 1.

    python3 examples/check_model.py TABLE.npy [--n-states N] [--gamma G]
"""

import argparse
from collections.abc import Sequence

import numpy as np
import zelvane_core


def main(argv: Sequence[str] | None = None) -> None:
    parser = argparse.ArgumentParser(description="Checks a transition table saved with numpy.save.")
    parser.add_argument("table", help="a .npy file")
    parser.add_argument("--n-states", type=int, help="the number of states the table must have")
    parser.add_argument("--gamma", type=float, help="a discount to check too")
    args = parser.parse_args(argv)
    try:
        print(
            f"{args.table}: "
            + zelvane_core.check(np.load(args.table), n_states=args.n_states, gamma=args.gamma)
        )
    except (TypeError, ValueError) as fault:
        raise SystemExit(f"{args.table}: {fault}") from None


if __name__ == "__main__":
    main()
