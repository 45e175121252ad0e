"""Several Python threads calling every function on shared arguments get exactly
the results, and the errors, of serial calls."""

import random
import sys
import threading

from every_function import RAISING, RETURNING
from exact import exact

THREADS = 4
ROUNDS = 25


def outcome_of(call):
    try:
        return exact(call())
    except (TypeError, ValueError, IndexError) as error:
        return (type(error).__name__, str(error))


def test_threads_get_the_results_of_serial_calls():
    calls = RETURNING + [call for call, _ in RAISING]
    serial = [outcome_of(call) for call in calls]
    start = threading.Barrier(THREADS)
    mismatches = []

    def work(seed):
        order = list(range(len(calls))) * ROUNDS
        random.Random(seed).shuffle(order)
        start.wait()
        for position in order:
            if outcome_of(calls[position]) != serial[position]:
                mismatches.append(str(calls[position]))

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        threads = [threading.Thread(target=work, args=(seed,)) for seed in range(THREADS)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        sys.setswitchinterval(interval)
    assert mismatches == []
