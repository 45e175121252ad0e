"""Value iteration with a progress bar, on Jack's car rental (examples/car_rental.py).

solve(..., progress=True) runs the solve on the package's engine, which shows the
bar, now and then between two sweeps, the sweeps done, the last distance against
theta and, once their estimates have settled, the total of the sweeps (from how
fast the distance has been shrinking) and the time left. The result is that of
one call of the module, bit for bit, and costs next to nothing more than the solve
without a bar.

    python3 examples/solve_with_progress.py [--max-cars N] [--gauss-seidel]
"""

import argparse
import time

import car_rental
import zelvane_core
from zelvane_core import models


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--max-cars", type=int, default=20, help="room at each location")
    parser.add_argument(
        "--gauss-seidel",
        action="store_true",
        help="in-place sweeps (vigs) instead of Jacobi sweeps (vi)",
    )
    args = parser.parse_args()
    model = models.car_rental(max_cars=args.max_cars, max_move=car_rental.MAX_MOVE)
    method = "vigs" if args.gauss_seidel else "vi"
    print(
        f"{method} on car rental with {args.max_cars} cars: {model.n_states} states, "
        f"{len(model.table)} transitions"
    )
    start = time.perf_counter()
    solution = zelvane_core.solve(
        model,
        gamma=car_rental.GAMMA,
        method=method,
        theta=car_rental.THETA,
        max_iter=car_rental.MAX_ITER,
        progress=True,
    )
    print(
        f"n_iter {solution.n_iter} in {time.perf_counter() - start:.2f} s; "
        f"value at (0, 0) {solution.values[0]:.6f}"
    )


if __name__ == "__main__":
    main()
