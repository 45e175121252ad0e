"""What the chunks of zelvane_core's progress bar cost beside one call of vi_cpp.

On Jack's car rental (examples/car_rental.py: gamma 0.9, theta 1e-9) and the
1000x1000 gridworld (bench/models.py: gamma 0.95, theta 1e-6), both with the sup
distance, times one call and the chunked runs to the same stop: chunks of 1, 10
and 50 sweeps and chunks sized to take about a second; then both again at gamma
0.99, longer solves, in chunks of 50 sweeps and of about 1 and 10 seconds. Each run
is repeated, the variants taking turns, and the table gives the range of the ratios
of its time to the one call's time of the same repeat. Times are the process's CPU time, so that
other processes on a shared machine add no waiting to them (the --seconds chunks
are sized by the wall clock, as a user waits them). The 1000x1000 gridworld takes
0.5 GiB for its table, and the whole run about 20 minutes.

    make run CMD="python3 bench/progress_cost.py [--repeats N] [--side N]"
"""

import argparse
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "examples"))

import _zelvane_core as zc
import car_rental
import models
from zelvane_core._chunks import ChunksOfAbout, solve_in_chunks

SUP_NORM = 1
MAX_ITER = 100_000
SHORT_RUN = {"chunk 1": 1, "chunk 10": 10, "chunk 50": 50, "--seconds 1": 1.0}
LONG_RUN = {"chunk 50": 50, "--seconds 1": 1.0, "--seconds 10": 10.0}


def car_rental_table():
    return car_rental.build_table(20)[0]


def gridworld_table(side):
    return lambda: models.gridworld(side)


# (name, table, gamma, theta, variants): car rental as examples/car_rental.py solves
# it, the gridworld as the benchmark does, and both again with a gamma of 0.99, whose
# solves take five to ten times as many sweeps.
def cases(side):
    return [
        ("car rental", car_rental_table, car_rental.GAMMA, car_rental.THETA, SHORT_RUN),
        (f"gridworld {side}x{side}", gridworld_table(side), 0.95, 1e-6, SHORT_RUN),
        ("car rental", car_rental_table, 0.99, car_rental.THETA, LONG_RUN),
        (f"gridworld {side}x{side}", gridworld_table(side), 0.99, 1e-6, LONG_RUN),
    ]


def timed(run):
    start = time.process_time()
    result = run()
    return time.process_time() - start, result


def measure(table, gamma, theta, variants, repeats):
    """One call's times and results, and each variant's times relative to them."""
    index = zc.build_transition_index(table)
    n_states = len(index)
    v_init = [0.0] * n_states
    call_times, ratios = [], {name: [] for name in variants}
    for _ in range(repeats):
        call_time, one_call = timed(
            lambda: zc.vi_cpp(table, index, n_states, gamma, theta, v_init, MAX_ITER, SUP_NORM)
        )
        call_times.append(call_time)
        for name, size in variants.items():
            chunk = ChunksOfAbout(size) if isinstance(size, float) else size
            seconds, steps = timed(
                lambda: list(
                    solve_in_chunks(
                        zc.vi_cpp,
                        table,
                        index,
                        n_states,
                        gamma,
                        theta,
                        v_init,
                        MAX_ITER,
                        SUP_NORM,
                        chunk,
                    )
                )
            )
            assert steps[-1][0] == one_call, f"{name}: not the result of one call"
            ratios[name].append(seconds / call_time)
    return one_call["n_iter"], call_times, ratios


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--side", type=int, default=1000, help="the gridworld's side")
    args = parser.parse_args()

    print("| model | gamma | one call | chunks: time relative to one call |")
    print("|---|---|---|---|")
    for name, build, gamma, theta, variants in cases(args.side):
        sweeps, call_times, ratios = measure(build(), gamma, theta, variants, args.repeats)
        ranges = ", ".join(f"{variant} {min(r):.2f}-{max(r):.2f}x" for variant, r in ratios.items())
        print(
            f"| {name} | {gamma} | {sweeps} sweeps, "
            f"{min(call_times):.2f}-{max(call_times):.2f} s | {ranges} |",
            flush=True,
        )


if __name__ == "__main__":
    main()
