"""Every function that takes the table returns, for any float64 view of it, the bits
it returns for a C-contiguous copy of the same cells: the binding passes the
view's memory and strides as they are, and the core's dense and strided readers
read the same cells."""

import numpy as np
import pytest

import _zelvane_core as zc


def random_model(seed):
    """States with 1 to 6 actions of 1 to 5 rows; fractional next states and labels,
    infinite and tied rewards."""
    rng = np.random.default_rng(seed)
    states = int(rng.integers(2, 30))
    rows = []
    for state in range(states):
        for action in range(int(rng.integers(1, 7))):
            count = int(rng.integers(1, 6))
            for _ in range(count):
                reward = rng.choice([-1.0, 0.0, 2.5, np.inf, float(rng.normal())])
                rows.append([state, action + 0.5, rng.integers(0, states) + 0.25, 1.0 / count,
                             reward])
    return np.array(rows)


def unaligned(table):
    raw = np.zeros(table.size * 8 + 1, dtype=np.uint8)
    view = raw[1:].view(np.float64).reshape(table.shape)
    view[...] = table
    return view


def with_extra_rows_and_columns(table):
    wide = np.full((2 * table.shape[0], 8), np.nan)
    wide[::2, :5] = table
    return wide[::2, :5]


LAYOUTS = {
    "fortran": np.asfortranarray,
    "transposed_copy": lambda table: np.ascontiguousarray(table.T).T,
    "strided_rows_and_columns": with_extra_rows_and_columns,
    "reversed_rows": lambda table: np.ascontiguousarray(table[::-1])[::-1],
    "unaligned": unaligned,
    "big_endian": lambda table: table.astype(">f8"),
}


def results(table, index, states, seed):
    rng = np.random.default_rng(seed)
    v_init = list(rng.normal(size=states))
    policy = [int(rng.integers(0, len(actions))) for actions in index]
    planner = (table, index, states, 0.9, 1e-9, v_init, 40, 2)
    learner = (table, index, states, 0.9, 0.05, 0.2, 0, 2000, seed)
    return [
        zc.build_transition_index(table),
        zc.vi_cpp(*planner),
        zc.vigs_cpp(*planner),
        zc.pi_cpp(table, index, states, 0.9, 1e-9, v_init, policy, 10, 0),
        zc.qlearning_cpp(*learner),
        zc.sarsa_cpp(*learner),
    ]


def bits(result):
    if isinstance(result, dict):
        return np.array(result["value"]).tobytes(), result["policy_idx"], result["n_iter"]
    return result


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_a_view_gives_the_bits_of_a_contiguous_copy(layout, seed):
    table = random_model(seed)
    view = layout(table)
    assert np.array_equal(view, table)
    index = zc.build_transition_index(table)
    expected = [bits(result) for result in results(table, index, len(index), seed)]
    assert [bits(result) for result in results(view, index, len(index), seed)] == expected


def test_the_table_is_read_in_place():
    """A broadcast view of 2**31 - 1 rows would need 80 GiB as a copy; the solvers
    read only the rows of the index, in place."""
    row = np.array([0.0, 3.0, 0.0, 0.5, 1.0])
    index = [[(5, 7), (9, 10)]]

    def outcomes(table):
        planner = (table, index, 1, 0.5, -1.0, [0.0], 3, 1)
        learner = (table, index, 1, 0.5, 0.1, 0.5, 0, 100, 7)
        return [zc.vi_cpp(*planner), zc.vigs_cpp(*planner),
                zc.pi_cpp(table, index, 1, 0.5, -1.0, [0.0], [1], 3, 1),
                zc.qlearning_cpp(*learner), zc.sarsa_cpp(*learner)]

    huge = np.broadcast_to(row, (2**31 - 1, 5))
    assert outcomes(huge) == outcomes(np.tile(row, (11, 1)))
