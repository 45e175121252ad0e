"""Writes a model's table to disk in pieces and solves it memory-mapped.

The module reads a float64 table in place through its strides, so an array that
np.load opens with mmap_mode="r" is solved without being loaded whole: the
operating system pages the file in as the solver reads it. Writing works the same
way in reverse: np.lib.format.open_memmap makes an .npy file of the final shape,
and the model is written into it a block of states at a time, so that neither
step needs the whole table in memory. The index is built from the file as well.

Shown on Jack's car rental (zelvane_core.models.car_rental, solved as
examples/car_rental.py solves it), whose table grows as the fourth power of the
cars: about 75 MB at 20 cars, 1.2 GB at 40.

    python3 examples/table_on_disk.py [--max-cars N] [--path FILE.npy]
"""

import argparse
import tempfile
import time
from pathlib import Path

import _zelvane_core as zc
import car_rental
import numpy as np
from zelvane_core import models

COLUMNS = 5


def write_table(path, max_cars):
    """Writes car rental's table to path, a block of states at a time: those with the
    same number of cars at the first location."""
    side = max_cars + 1
    n_states = side * side
    # Every move a state allows has a row for every next state.
    cars1, cars2 = np.divmod(np.arange(n_states), side)
    moves = np.minimum(cars1, car_rental.MAX_MOVE) + np.minimum(cars2, car_rental.MAX_MOVE) + 1
    n_rows = int(moves.sum()) * n_states
    table = np.lib.format.open_memmap(path, mode="w+", dtype=np.float64, shape=(n_rows, COLUMNS))
    row = 0
    for first_state in range(0, n_states, side):
        block = models.car_rental_rows(
            max_cars=max_cars,
            max_move=car_rental.MAX_MOVE,
            first_state=first_state,
            end_state=first_state + side,
        )
        table[row : row + len(block)] = block
        row += len(block)
    table.flush()
    del table  # unmaps the file


def solve_on_disk(path):
    """Opens the table memory-mapped, builds its index, and solves it."""
    table = np.load(path, mmap_mode="r")
    return table, car_rental.solve_table(zc.vi_cpp, table)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--max-cars", type=int, default=20, help="room at each location")
    parser.add_argument(
        "--path", type=Path, help="where to write the table (default: a temporary file)"
    )
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        path = args.path or Path(scratch) / "car_rental.npy"
        start = time.perf_counter()
        write_table(path, args.max_cars)
        print(
            f"wrote {path.stat().st_size / 2**20:.0f} MiB to {path} "
            f"in {time.perf_counter() - start:.1f} s"
        )
        start = time.perf_counter()
        table, result = solve_on_disk(path)
        print(
            f"{type(table).__name__} of {table.shape[0]} rows solved by vi_cpp in "
            f"{time.perf_counter() - start:.1f} s: n_iter {result['n_iter']}"
        )
        middle = args.max_cars // 2 * (args.max_cars + 2)
        print(
            f"value at (0, 0) {result['value'][0]:.6f}, at ({args.max_cars // 2}, "
            f"{args.max_cars // 2}) {result['value'][middle]:.6f}"
        )


if __name__ == "__main__":
    main()
