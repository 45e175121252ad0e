"""A table on disk, opened with np.load(..., mmap_mode="r"), gives every function the
results of the same table in memory, bit for bit."""

import _zelvane_core as zc
import car_rental
import numpy as np
import pytest
import table_on_disk
from exact import exact
from example_scripts import run_example

MAX_CARS = 3
N_STATES = (MAX_CARS + 1) ** 2


@pytest.fixture(scope="module")
def table():
    return car_rental.build_table(MAX_CARS)[0]


def every_call(table, index):
    planner = (N_STATES, 0.9, 1e-9, [0.0] * N_STATES)
    learner = (N_STATES, 0.9, 0.1, 0.1, 0, 5_000, 42)
    return [
        zc.build_transition_index(table),
        zc.vi_cpp(table, index, *planner, 1000, 1),
        zc.vigs_cpp(table, index, *planner, 1000, 0),
        zc.pi_cpp(table, index, *planner, [0] * N_STATES, 1000, 2),
        zc.qlearning_cpp(table, index, *learner),
        zc.sarsa_cpp(table, index, *learner),
    ]


# How the table lies in the file: as it is, in column-major order, and as the
# first five columns of a wider table, which the memory map shows as a strided view.
LAYOUTS = {
    "row-major": (lambda table: table, lambda mapped: mapped),
    "column-major": (np.asfortranarray, lambda mapped: mapped),
    "within a wider table": (
        lambda table: np.hstack([table, np.full((len(table), 2), np.nan)]),
        lambda mapped: mapped[:, :5],
    ),
}


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_memory_mapped_table_gives_the_results_in_memory(table, tmp_path, layout):
    to_file, view = layout
    path = tmp_path / "table.npy"
    np.save(path, to_file(table))
    mapped = view(np.load(path, mmap_mode="r"))
    assert isinstance(mapped, np.memmap)
    assert not mapped.flags.writeable

    index = zc.build_transition_index(table)
    assert exact(every_call(mapped, index)) == exact(every_call(table, index))


def test_table_written_in_pieces_is_the_table_built_whole(table, tmp_path):
    path = tmp_path / "car_rental.npy"
    table_on_disk.write_table(path, MAX_CARS)
    written = np.load(path)
    assert written.dtype == np.float64
    np.testing.assert_array_equal(written.view(np.uint64), table.view(np.uint64))


def test_example_solves_the_table_it_wrote(table, tmp_path):
    path = tmp_path / "car_rental.npy"
    completed = run_example(
        "table_on_disk.py", "--max-cars", str(MAX_CARS), "--path", str(path), timeout=120
    )
    in_memory = car_rental.solve_table(zc.vi_cpp, table)
    assert f"memmap of {len(table)} rows solved" in completed.stdout
    assert f"n_iter {in_memory['n_iter']}" in completed.stdout
    assert f"value at (0, 0) {in_memory['value'][0]:.6f}" in completed.stdout
    assert path.stat().st_size > table.nbytes
