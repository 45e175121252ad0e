"""Solves a family of models over a grid of parameters, and trains a learner under
many seeds, on a Dask cluster.

Every call of the module is pure, single-threaded and reproducible from its
arguments, so each call is one Dask task as it stands: the task is the module's own
function, and a worker needs nothing but the module, numpy and Dask. Each table and
its index go to every worker once (client.scatter), and the tasks refer to them.

The first part solves the forest model (zelvane_core.models.forest) for every fire
probability and discount of a grid, and reports the youngest age from which the
optimal policy lets the stand grow. The second trains Q-learning on FrozenLake 8x8
(examples/frozenlake.py) for several numbers of steps under many seeds, and measures
each learned policy's chance of reaching the goal within the time limit.

By default the script starts a cluster of local worker processes, one per core;
--scheduler sends the work to a running cluster instead (`dask scheduler`, then
`dask worker ADDRESS` on each machine):

    python3 examples/parameter_sweep.py [--scheduler tcp://host:8786] [--plot PATH]
"""

import argparse
import os
import time
from collections.abc import Callable, Hashable
from contextlib import ExitStack
from dataclasses import dataclass

import _zelvane_core as zc
import frozenlake
import gymnasium as gym
import numpy as np
import zelvane_core
from distributed import Client, LocalCluster
from zelvane_core import models

N_AGES = 12
WAIT, CUT = 0, 1  # the forest's action labels
FIRE_PROBABILITIES = (0.0, 0.5)
DISCOUNTS = (0.5, 0.99)
THETA = 1e-12
MAX_SWEEPS = 1_000_000
SUP_NORM = 1
GRID = 21
STEPS = (10_000, 20_000, 50_000, 100_000, 150_000, 200_000, 300_000, 500_000, 1_000_000, 2_000_000)


@dataclass(frozen=True)
class Job:
    """Calls of the module on one table: calls[key] = (function, the arguments
    after the table and the index)."""

    table: np.ndarray
    index: list
    calls: dict[Hashable, tuple[Callable, tuple]]


def submit(client, jobs):
    """Submits every call of every job.

    Returns the futures of the calls by key, and those of the tables and indexes
    sent to the workers. Hold both until the results are gathered: Dask computes a
    result lost with a worker again only from inputs that are still wanted, and
    still held by another worker (see connect).
    """
    futures, inputs = {}, []
    for job in jobs:
        # Sent to every worker now, so that no task carries a table, and a worker
        # lost later takes no table with it.
        table, index = client.scatter([job.table, job.index], broadcast=True)
        inputs += [table, index]
        for key, (function, args) in job.calls.items():
            futures[key] = client.submit(function, table, index, *args)
    return futures, inputs


def gather(client, futures):
    return dict(zip(futures, client.gather(list(futures.values())), strict=True))


def forest_jobs(n_ages, fire_probabilities, discounts):
    """One table per fire probability, solved for every discount; keys (p, gamma)."""
    # The rows' layout depends on n_ages only: one index serves every table.
    index = zc.build_transition_index(forest_table(n_ages, 0.0))
    v_init = [0.0] * n_ages
    return [
        Job(
            forest_table(n_ages, fire),
            index,
            {
                (fire, gamma): (zc.vi_cpp, (n_ages, gamma, THETA, v_init, MAX_SWEEPS, SUP_NORM))
                for gamma in discounts
            },
        )
        for fire in fire_probabilities
    ]


def forest_table(n_ages, fire_probability):
    return models.forest(n_ages=n_ages, fire_probability=fire_probability).table


def grown_from(policy):
    """The youngest age from which the policy never cuts: 0 for a policy that never
    cuts, n_ages for one that cuts even the oldest stand."""
    cut_ages = np.flatnonzero(np.asarray(policy) == CUT)
    return int(cut_ages[-1]) + 1 if cut_ages.size else 0


@dataclass(frozen=True)
class Lake:
    table: np.ndarray
    learning_table: np.ndarray
    index: list
    start_state: int
    time_limit: int

    @property
    def n_states(self):
        return len(self.index)


def frozen_lake():
    env = gym.make("FrozenLake-v1", map_name="8x8", is_slippery=True)
    model = zelvane_core.Model.from_gymnasium(env)
    start_state = int(np.flatnonzero(env.unwrapped.desc.ravel() == b"S")[0])
    # The holes and the goal, the lake's absorbing states, lead back to the start.
    learning = model.with_restarts(start=start_state)
    return Lake(model.table, learning.table, model.index, start_state, env.spec.max_episode_steps)


def learning_jobs(lake, steps, seeds):
    """Q-learning for every number of steps under every seed; keys (steps, seed)."""
    args = (
        lake.n_states,
        frozenlake.GAMMA,
        frozenlake.EPSILON_MIN,
        frozenlake.ALPHA,
        lake.start_state,
    )
    calls = {
        (n_steps, seed): (zc.qlearning_cpp, (*args, n_steps, seed))
        for n_steps in steps
        for seed in range(seeds)
    }
    return [Job(lake.learning_table, lake.index, calls)]


def success_probability(lake, policy):
    """The chance that the policy reaches the goal from the start within the time
    limit, exactly.

    Reaching the goal pays 1, and holes and the goal absorb, so k undiscounted
    Jacobi sweeps from 0 over the policy's own rows give every state's chance of
    reaching the goal within k steps; a theta of 0 never stops them early. The
    lake's action labels are its action positions.
    """
    rows = np.concatenate([lake.table[slice(*lake.index[s][a])] for s, a in enumerate(policy)])
    gamma, theta = 1.0, 0.0
    result = zc.vi_cpp(
        rows,
        zc.build_transition_index(rows),
        lake.n_states,
        gamma,
        theta,
        [0.0] * lake.n_states,
        lake.time_limit,
        SUP_NORM,
    )
    return result["value"][lake.start_state]


def success_rates(lake, results, steps, seeds):
    """rates[i, seed]: the success probability of the policy learned in steps[i]."""
    return np.array(
        [
            [
                success_probability(lake, results[n_steps, seed]["policy_idx"])
                for seed in range(seeds)
            ]
            for n_steps in steps
        ]
    )


def optimal_policy(lake):
    result = zc.vi_cpp(
        lake.table,
        lake.index,
        lake.n_states,
        frozenlake.GAMMA,
        frozenlake.THETA,
        [0.0] * lake.n_states,
        frozenlake.MAX_SWEEPS,
        SUP_NORM,
    )
    return result["policy_idx"]


def forest_report(results, n_ages, fire_probabilities, discounts):
    """grown_from[i, j] for fire probability i and discount j, and its table."""
    grown = np.array(
        [
            [grown_from(results[fire, gamma]["policy_idx"]) for gamma in discounts]
            for fire in fire_probabilities
        ]
    )
    lines = [
        f"Forest of {n_ages} ages: the youngest age from which the optimal policy "
        "lets the stand grow",
        "fire probability (rows) by discount (columns)",
        "      " + "".join(f"{gamma:4.2f}"[1:].rjust(4) for gamma in discounts),
    ]
    lines += [
        f"{fire:6.3f}" + "".join(f"{age:4d}" for age in row)
        for fire, row in zip(fire_probabilities, grown, strict=True)
    ]
    return grown, "\n".join(lines)


def learning_report(rates, steps):
    """rates[i, seed] for steps[i], and a table of its spread over the seeds."""
    lines = [
        "Q-learning on FrozenLake 8x8: chance of reaching the goal within the time "
        f"limit, over {rates.shape[1]} seeds",
        f"{'steps':>10}   min   25%   50%   75%   max",
    ]
    for n_steps, row in zip(steps, rates, strict=True):
        quantiles = np.quantile(row, [0.0, 0.25, 0.5, 0.75, 1.0])
        lines.append(f"{n_steps:10d}" + "".join(f"{q:6.3f}" for q in quantiles))
    return "\n".join(lines)


def plot(path, n_ages, grown, fire_probabilities, discounts, rates, steps, optimal_rate):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, (forest_ax, lake_ax) = plt.subplots(1, 2, figsize=(12, 5), layout="constrained")
    cmap = plt.get_cmap("viridis", n_ages + 1)
    image = forest_ax.pcolormesh(
        discounts,
        fire_probabilities,
        grown,
        shading="nearest",
        cmap=cmap,
        vmin=-0.5,
        vmax=n_ages + 0.5,
    )
    fig.colorbar(
        image, ax=forest_ax, ticks=range(0, n_ages + 1, 2), label="youngest age left to grow"
    )
    forest_ax.set(
        title="forest: the optimal policy's threshold", xlabel="discount", ylabel="fire probability"
    )

    for column in rates.T:
        lake_ax.plot(steps, column, ".", color="tab:blue", alpha=0.3)
    lake_ax.fill_between(
        steps,
        *np.quantile(rates, [0.25, 0.75], axis=1),
        alpha=0.3,
        color="tab:blue",
        label="middle half of the seeds",
    )
    lake_ax.plot(steps, np.median(rates, axis=1), color="tab:blue", label="median")
    lake_ax.axhline(optimal_rate, color="black", linestyle="--", label="optimal policy")
    lake_ax.set(
        title=f"FrozenLake 8x8: Q-learning under {rates.shape[1]} seeds",
        xscale="log",
        xlabel="learner steps",
        ylabel="chance of reaching the goal within the time limit",
        ylim=(0, 1),
    )
    lake_ax.legend(loc="upper left")
    fig.savefig(path, dpi=90)
    plt.close(fig)


def connect(stack, scheduler, workers):
    """A client of the cluster at scheduler, or of a new local one, closed with stack."""
    if scheduler:
        client = stack.enter_context(Client(scheduler))
    else:
        # One thread per worker process: a call holds the interpreter lock until it
        # returns, so a second thread in the same process would only wait for it.
        cluster = stack.enter_context(
            LocalCluster(
                n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None
            )
        )
        client = stack.enter_context(Client(cluster))
    # The active memory manager drops the copies of a table that no waiting call
    # needs; a worker lost after that takes the last copy with it, and the results
    # computed from it are cancelled instead of computed again.
    client.amm.stop()
    return client


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--scheduler",
        metavar="ADDRESS",
        help="a running cluster's scheduler, such as tcp://host:8786",
    )
    parser.add_argument(
        "--workers",
        type=int,
        default=os.process_cpu_count(),
        help="worker processes of the local cluster (default: one per core)",
    )
    parser.add_argument("--ages", type=int, default=N_AGES, help="ages of the forest")
    parser.add_argument(
        "--grid", type=int, default=GRID, help="fire probabilities and discounts in the grid, each"
    )
    parser.add_argument("--seeds", type=int, default=32, help="learner seeds")
    parser.add_argument(
        "--steps", type=int, nargs="+", default=STEPS, help="numbers of learner steps"
    )
    parser.add_argument("--plot", metavar="PATH", help="write both parts' picture as a PNG")
    args = parser.parse_args()
    fire_probabilities = np.linspace(*FIRE_PROBABILITIES, args.grid).tolist()
    discounts = np.linspace(*DISCOUNTS, args.grid).tolist()
    lake = frozen_lake()

    with ExitStack() as stack:
        client = connect(stack, args.scheduler, args.workers)
        workers = len(client.scheduler_info()["workers"])
        start = time.perf_counter()
        forest, _forest_inputs = submit(
            client, forest_jobs(args.ages, fire_probabilities, discounts)
        )
        learned, _learning_inputs = submit(client, learning_jobs(lake, args.steps, args.seeds))
        forest_results = gather(client, forest)
        learned_results = gather(client, learned)
        print(
            f"{len(forest) + len(learned)} calls on {workers} workers "
            f"in {time.perf_counter() - start:.1f} s\n"
        )

    grown, table = forest_report(forest_results, args.ages, fire_probabilities, discounts)
    print(table)
    rates = success_rates(lake, learned_results, args.steps, args.seeds)
    optimal_rate = success_probability(lake, optimal_policy(lake))
    print(f"\n{learning_report(rates, args.steps)}")
    print(f"{'optimal':>10}{optimal_rate:6.3f}")
    if args.plot:
        plot(
            args.plot,
            args.ages,
            grown,
            fire_probabilities,
            discounts,
            rates,
            args.steps,
            optimal_rate,
        )
        print(f"plot written to {args.plot}")


if __name__ == "__main__":
    main()
