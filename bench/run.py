"""Measures the module as a user meets it, beside what that user would pick instead,
in one process and one run; writes the figures to a results file in bench/results/
and prints the report of them, which bench/report.py renders again from that file.

For every model:
- Sweeps: the ns per row per sweep of vi_cpp, vigs_cpp and pi_cpp (per row read),
  each the difference of calls with k and 2k sweeps (theta -1, so no early stop),
  which cancels every fixed cost of a call; beside the plain C++ loop over the
  table, the sparse-matrix sweeps of the Python MDP toolkits (baseline.py), and the
  memory bandwidth limit of the bytes the module's sweep reads.
- Whole calls from Python, conversions and result included: each planner at
  max_iter = 1, whose time beyond one sweep is the call's fixed cost; vi_cpp solved
  to theta beside both sparse-matrix sweeps solved to the same theta; pi_cpp solved
  beside policy iteration that solves each evaluation exactly (scipy's spsolve on
  I - gamma P_pi).
- Learners: steps per second beside a plain loop over flat arrays.
- Memory: what one vi_cpp call adds to the process's peak.
- Whole vi_cpp calls by max_iter with the copy and reading the table in place, and
  what converting the arguments and building the result cost.
- The package (zelvane_core) beside vi_cpp: a first solve to theta and one stopped
  by max_iter, each on a Model made for it; a second solve of one sweep of the same
  Model beside the package's sweep; the solve with its progress bar and without.
- The package's Jacobi sweeps and solves on two threads beside one (wall clock).
- What a Model holds beyond the caller's table.
- The package's methods (vi, vigs, pi, mpi) solving to the same theta.
- A stage of solve_finite_horizon beside a sweep of the package's solve.
- simulate's steps per second along a greedy policy's path.

Times are CPU times of the measuring thread, so that other processes on the shared
machine add no waiting to them (wall-clock times for the threads); each is the best of
a few repeats. Compare ratios
within a run, not times across runs.

    PYTHONPATH=build-bench/python python3 bench/run.py [--max-rows N] [--models WORDS]
        [--markdown PATH]
"""

import argparse
import gc
import math
import sys
from datetime import UTC, datetime

import baseline
import catalogue
import report
import results_file
import settings
from measure import machine
from measure.call_parts import calls_by_max_iter, conversion_costs
from measure.calls import whole_calls
from measure.correctness import check_identical
from measure.finite_horizon import finite_horizon_stages
from measure.learners import learner_rates
from measure.measured_model import MeasuredModel
from measure.memory import memory_of_a_call
from measure.methods import method_solves
from measure.model_memory import memory_of_a_model
from measure.package import package_calls
from measure.simulation import simulation_rate
from measure.sweeps import sweep_costs
from measure.threads import thread_speedup

# What a run measures of each model, in this order, each kept under its name.
MEASUREMENTS = {
    "sweeps": sweep_costs,
    "calls": whole_calls,
    "learners": learner_rates,
    "memory": memory_of_a_call,
    "by_max_iter": calls_by_max_iter,
    "conversions": conversion_costs,
    "package": package_calls,
    "threads": thread_speedup,
    "model_memory": memory_of_a_model,
    "methods": method_solves,
    "finite_horizon": finite_horizon_stages,
    "simulation": simulation_rate,
}


def measure(entry):
    model = MeasuredModel(entry.name, entry.build(), entry.pi_solves)
    check_identical(model)
    measured = {name: measurement(model) for name, measurement in MEASUREMENTS.items()}
    return {"model": model.facts()} | measured


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--max-rows", type=float, default=math.inf, help="skip models larger than this many rows"
    )
    parser.add_argument("--markdown", help="also write the report to this file as Markdown")
    parser.add_argument(
        "--models",
        help="measure only the models whose names contain one of these comma-separated words",
    )
    args = parser.parse_args()
    words = args.models.split(",") if args.models else None

    started = datetime.now(UTC).isoformat(timespec="seconds")
    loads = [machine.load()]
    described = machine.describe()
    baseline.compile_state_max()
    results = []
    for entry in catalogue.selected(args.max_rows, words):
        print(f"measuring {entry.name}, about {entry.rows:,.0f} rows", file=sys.stderr, flush=True)
        results.append(measure(entry))
        loads.append(machine.load())
        gc.collect()

    run = {
        "started": started,
        "selection": {
            "max_rows": None if args.max_rows == math.inf else args.max_rows,
            "models": words,
        },
        "settings": {
            name.lower(): value for name, value in vars(settings).items() if name.isupper()
        },
        "machine": described
        | {
            "loads": loads,
            "peak_bytes": machine.process_peak_bytes(),
            "numba": baseline.NUMBA_VERSION,
        },
        "models": results,
    }
    path = results_file.write(run)
    print(f"results: {path}", file=sys.stderr)
    report.publish(results_file.read(path), args.markdown)


if __name__ == "__main__":
    main()
