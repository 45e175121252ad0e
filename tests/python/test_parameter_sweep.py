"""The parameter sweep example: its models, and its calls run as Dask tasks on
worker processes, which give the results of the same calls made here, bit for bit,
even when a worker dies on the way."""

import os
import signal
from contextlib import ExitStack

import _zelvane_core as zc
import address_sanitizer
import numpy as np
import pytest
from exact import exact
from example_scripts import run_example

pytest.importorskip("gymnasium")
dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")

import parameter_sweep as sweep  # noqa: E402

TIMEOUT_SECONDS = 120

# Under the sanitizer build every worker process reports the interpreter's own
# allocations as leaked at exit, and these tests take several times as long; the
# calls they send to the workers run in-process in the other tests.
needs_a_cluster = pytest.mark.skipif(
    address_sanitizer.active(), reason="Dask workers under AddressSanitizer"
)


@pytest.fixture(scope="module")
def client():
    # Were the active memory manager left running, it would drop the extra copies
    # of every table well before a test is done with them.
    with (
        dask.config.set({"distributed.scheduler.active-memory-manager.interval": "10ms"}),
        ExitStack() as stack,
    ):
        yield sweep.connect(stack, scheduler=None, workers=2)


@pytest.fixture(scope="module")
def lake():
    return sweep.frozen_lake()


def gathered(client, futures):
    distributed.wait(list(futures.values()), timeout=TIMEOUT_SECONDS)
    return sweep.gather(client, futures)


def serial(jobs):
    return {
        key: function(job.table, job.index, *args)
        for job in jobs
        for key, (function, args) in job.calls.items()
    }


@pytest.mark.parametrize(
    "fire_probability, gamma, values, grown_from",
    [
        # Without fire, waiting pays 4 a year once the stand is old, from age 3 on.
        (0.0, 0.9, [0.9**3 * 40, 0.9**2 * 40, 0.9 * 40, 40.0], 0),
        # With certain fire, only the oldest stand is kept; none is ever grown to it.
        (1.0, 0.9, [0.0, 1.0, 1.0, 4.0], 3),
    ],
    ids=["no fire", "certain fire"],
)
def test_forest_values_and_threshold(fire_probability, gamma, values, grown_from):
    table = sweep.forest_table(4, fire_probability)
    index = zc.build_transition_index(table)
    result = zc.vi_cpp(table, index, 4, gamma, 1e-13, [0.0] * 4, 10_000, 1)
    np.testing.assert_allclose(result["value"], values, rtol=1e-11, atol=1e-11)
    assert sweep.grown_from(result["policy_idx"]) == grown_from


def test_forest_rows_are_grouped_with_probabilities_summing_to_one():
    table = sweep.forest_table(5, 0.3)
    index = zc.build_transition_index(table)
    assert [[int(table[first, 1]) for first, _ in ranges] for ranges in index] == [[0, 1]] * 5
    sums = [table[first:end, 3].sum() for ranges in index for first, end in ranges]
    np.testing.assert_allclose(sums, 1.0, rtol=0, atol=1e-15)


def test_forest_policies_have_one_threshold_that_moves_with_fire_and_discount():
    fire_probabilities = np.linspace(*sweep.FIRE_PROBABILITIES, 11).tolist()
    discounts = np.linspace(*sweep.DISCOUNTS, 11).tolist()
    results = serial(sweep.forest_jobs(sweep.N_AGES, fire_probabilities, discounts))
    grown, _ = sweep.forest_report(results, sweep.N_AGES, fire_probabilities, discounts)

    for (fire, gamma), result in results.items():
        threshold = sweep.grown_from(result["policy_idx"])
        cut = [sweep.CUT if 0 < age < threshold else sweep.WAIT for age in range(sweep.N_AGES)]
        assert result["policy_idx"] == cut, (fire, gamma)
    assert np.all(np.diff(grown, axis=0) >= 0)  # more fire, grown older
    assert np.all(np.diff(grown, axis=1) <= 0)  # more patience, grown younger
    assert grown[0, -1] == 0
    assert grown[-1, 0] > 0


def test_figures_of_the_readme(lake):
    assert round(100 * sweep.success_probability(lake, sweep.optimal_policy(lake))) == 63
    learned = serial(sweep.learning_jobs(lake, [20_000], seeds=32))
    assert not sweep.success_rates(lake, learned, [20_000], 32).any()


@pytest.mark.parametrize("policy", ["optimal", "always left", "random"])
def test_success_probability_is_the_chance_within_the_time_limit(lake, policy):
    actions = {
        "optimal": sweep.optimal_policy(lake),
        "always left": [0] * lake.n_states,
        "random": np.random.default_rng(3).integers(0, 4, lake.n_states).tolist(),
    }[policy]
    # The goal absorbs, so being there after the time limit means having reached it.
    moves = np.zeros((lake.n_states, lake.n_states))
    for state, action in enumerate(actions):
        rows = lake.table[slice(*lake.index[state][action])]
        np.add.at(moves[state], rows[:, 2].astype(int), rows[:, 3])
    goal = lake.n_states - 1
    reached = np.linalg.matrix_power(moves, lake.time_limit)[lake.start_state, goal]
    assert sweep.success_probability(lake, actions) == pytest.approx(reached, rel=1e-12, abs=1e-15)


@needs_a_cluster
def test_sweep_and_learners_match_serial_calls(client, lake):
    jobs = [
        *sweep.forest_jobs(6, [0.0, 0.1, 0.3], [0.5, 0.9, 0.99]),
        *sweep.learning_jobs(lake, [2_000, 5_000], seeds=3),
    ]
    futures, _inputs = sweep.submit(client, jobs)
    results = gathered(client, futures)
    assert exact(results) == exact(serial(jobs))


@needs_a_cluster
def test_killed_worker_loses_no_result(client):
    # Calls of about 50 ms each, so that the kill finds results done and calls to come.
    jobs = sweep.forest_jobs(300, [0.0, 0.05, 0.1, 0.2], [0.99, 0.995, 0.998, 0.999])
    pids = client.run(os.getpid)
    futures, inputs = sweep.submit(client, jobs)
    finished = []
    for future in distributed.as_completed(futures.values(), timeout=TIMEOUT_SECONDS):
        finished.append(future)
        if len(finished) == 4:
            break
    holders = [worker for workers in client.who_has(finished).values() for worker in workers]
    victim = max(set(holders), key=holders.count)
    assert all(len(workers) == 2 for workers in client.who_has(inputs).values())

    os.kill(pids[victim], signal.SIGKILL)
    results = gathered(client, futures)

    assert victim not in client.scheduler_info()["workers"]
    assert exact(results) == exact(serial(jobs))
    client.wait_for_workers(2, timeout=TIMEOUT_SECONDS)


@needs_a_cluster
def test_example_prints_the_serial_results(lake, tmp_path):
    pytest.importorskip("matplotlib")
    picture = tmp_path / "sweep.png"
    completed = run_example(
        "parameter_sweep.py",
        "--workers",
        "2",
        "--ages",
        "5",
        "--grid",
        "3",
        "--seeds",
        "2",
        "--steps",
        "1000",
        "30000",
        "--plot",
        str(picture),
        timeout=TIMEOUT_SECONDS,
    )

    fire_probabilities = np.linspace(*sweep.FIRE_PROBABILITIES, 3).tolist()
    discounts = np.linspace(*sweep.DISCOUNTS, 3).tolist()
    forest = serial(sweep.forest_jobs(5, fire_probabilities, discounts))
    _, forest_table = sweep.forest_report(forest, 5, fire_probabilities, discounts)
    learned = serial(sweep.learning_jobs(lake, [1000, 30000], 2))
    rates = sweep.success_rates(lake, learned, [1000, 30000], 2)
    assert "13 calls on 2 workers" in completed.stdout
    assert forest_table in completed.stdout
    assert sweep.learning_report(rates, [1000, 30000]) in completed.stdout
    assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
