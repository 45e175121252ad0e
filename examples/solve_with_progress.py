"""Value iteration in chunks of sweeps, with a progress bar between them.

A call holds the interpreter until it returns. Value iteration, though, continues
exactly where a call stopped when its values come back as v_init: a sweep reads
nothing but the values before it. So a long solve can run as a series of calls,
with Python in control between them, to show progress, check the time, or give up.

The chunked run stops where one call would, at the first sweep whose distance
falls below theta or at max_iter, and returns the same values, labels and sweep
count, bit for bit. A call that stops at its max_iter does not say whether the
distance of its last sweep fell below theta, though, and that sweep's distance
needs the values before it, which no call returns. So every chunk that the run
goes on from is solved a second time, one sweep short, and the module's own
distance between the two results is that test: a chunk of k sweeps costs 2k - 1
sweeps. Chunks of one sweep cost one call each instead.

Shown on Jack's car rental (examples/car_rental.py):

    python3 examples/solve_with_progress.py [--max-cars N] [--chunk N] [--gauss-seidel]
"""

import argparse
import time

from tqdm import tqdm

import _zelvane_core as zc
import car_rental

# norm 0 and 1 pick these; any other value the Euclidean distance.
DISTANCES = {0: zc.relative_sup_norm, 1: zc.sup_norm}


def solve_in_chunks(solver, table, index, n_states, gamma, theta, v_init, max_iter, norm,
                    chunk):
    """Runs solver (zc.vi_cpp or zc.vigs_cpp) in calls of at most chunk (>= 1) sweeps.

    Yields, after every chunk, the result so far, with n_iter counting every sweep,
    and the distance of the chunk's last sweep, or None where the run stops without
    measuring it. The last result yielded is the one of a single call with the same
    arguments, bit for bit.
    """
    distance = DISTANCES.get(norm, zc.euclidean_norm)
    values, done = list(v_init), 0
    while True:
        sweeps = min(chunk, max_iter - done)
        result = solver(table, index, n_states, gamma, theta, values, sweeps, norm)
        stopped_early = result["n_iter"] < sweeps
        result["n_iter"] += done
        if stopped_early or result["n_iter"] >= max_iter:
            yield result, None
            return
        # The call went through every sweep before its last one, so those did not
        # meet theta; the last one's test needs the values before it.
        before = values if sweeps == 1 else solver(
            table, index, n_states, gamma, theta, values, sweeps - 1, norm)["value"]
        last_distance = distance(result["value"], before)
        yield result, last_distance
        if theta > last_distance:
            return
        values, done = result["value"], result["n_iter"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--max-cars", type=int, default=20, help="room at each location")
    parser.add_argument("--chunk", type=int, default=10, help="sweeps per chunk")
    parser.add_argument("--gauss-seidel", action="store_true",
                        help="in-place sweeps (vigs_cpp) instead of Jacobi sweeps (vi_cpp)")
    args = parser.parse_args()
    solver = zc.vigs_cpp if args.gauss_seidel else zc.vi_cpp
    table, _ = car_rental.build_table(args.max_cars)
    index = zc.build_transition_index(table)
    n_states = len(index)
    print(f"{solver.__name__} on car rental with {args.max_cars} cars: {n_states} states, "
          f"{len(table)} transitions, chunks of {args.chunk} sweeps")

    start = time.perf_counter()
    with tqdm(unit="sweep") as bar:
        for result, last_distance in solve_in_chunks(
                solver, table, index, n_states, car_rental.GAMMA, car_rental.THETA,
                [0.0] * n_states, car_rental.MAX_ITER, car_rental.SUP_NORM, args.chunk):
            bar.update(result["n_iter"] - bar.n)
            if last_distance is not None:
                bar.set_postfix_str(f"last change {last_distance:.1e}, "
                                    f"stops below {car_rental.THETA:.0e}")
    print(f"n_iter {result['n_iter']} in {time.perf_counter() - start:.2f} s; "
          f"value at (0, 0) {result['value'][0]:.6f}")


if __name__ == "__main__":
    main()
