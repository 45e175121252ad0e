"""zelvane_core.check and the models it makes: each kind of broken table refused,
naming the row at fault, the discount explained, and the examples' models passed."""

import runpy

import _zelvane_core as zc
import numpy as np
import pytest
from example_scripts import EXAMPLES, run_example
from machine import MACHINE, MACHINE_INDEX, with_cell
from tables import table_of
from zelvane_core import Model, check, models, solve

SELF_LOOP = r"a terminal state needs a row to itself \(probability 1, reward 0\)"

# A walk on 0..4 that ends at either edge: 0 and 4 are absorbing with reward 0.
WALK = table_of(
    [
        {0: [(0, 1.0, 0.0)]},
        {0: [(0, 0.5, 0.0), (2, 0.5, 0.0)]},
        {0: [(1, 0.5, 0.0), (3, 0.5, 0.0)], 1: [(2, 0.5, 0.0), (3, 0.5, 0.0)]},
        {0: [(2, 0.5, 0.0), (4, 0.5, 1.0)]},
        {0: [(4, 1.0, 0.0)]},
    ]
)


def machine_with(row, column, value):
    return with_cell(MACHINE, row, column, value)


# The machine with one broken cell, (row, column, value), refused naming its row.
BROKEN_CELLS = {
    "state_without_rows": (
        3,
        0,
        2,
        f"state 2 follows state 0, and state 1 has no rows: {SELF_LOOP}",
    ),
    "state_not_whole": (3, 0, 0.5, r"state 0\.5 is not a whole number"),
    "action_nan": (2, 1, np.nan, "action nan is not a whole number"),
    "next_state_without_rows": (
        1,
        2,
        2,
        rf"next state 2\.0 has no rows \(the states are 0 to 1\): {SELF_LOOP}",
    ),
    "next_state_negative": (3, 2, -1, r"next state -1\.0 is not a state"),
    "probability_nan": (0, 3, np.nan, "probability nan is not a finite number >= 0"),
    "probability_negative": (1, 3, -0.1, r"probability -0\.1 is not a finite number >= 0"),
    "reward_infinite": (2, 4, np.inf, "reward inf is not finite"),
}

BROKEN_TABLES = [
    pytest.param(
        MACHINE[[0, 1, 3, 2]], "row 3: state 0 comes after state 1", id="states_out_of_order"
    ),
    pytest.param(
        MACHINE[[0, 2, 1, 3]],
        "row 2: action 0 of state 0 comes again after another action",
        id="action_split_by_another",
    ),
    pytest.param(
        MACHINE[[3, 0, 1, 2]],
        "row 0: the first state is 1: the rows of state 0 must come first",
        id="first_state_not_zero",
    ),
    *(
        pytest.param(machine_with(row, column, value), f"row {row}: {fault}", id=name)
        for name, (row, column, value, fault) in BROKEN_CELLS.items()
    ),
    pytest.param(
        machine_with(0, 3, 9.0),
        r"rows 0 to 1 \(state 0, action 0\): the probabilities sum to 9\.1, not 1",
        id="probabilities_sum_to_9.1",
    ),
    pytest.param(
        machine_with(2, 3, 1 - 1e-6),
        r"rows 2 to 2 \(state 0, action 1\): the probabilities sum to 0\.999999, not 1$",
        id="probabilities_short_of_1",
    ),
    pytest.param(
        MACHINE.astype(np.float32).astype(np.float64),
        r"the probabilities sum to 0\.9999999776482582, not 1\n"
        "they are float32 numbers converted to float64: build the table in float64",
        id="float32_precision_in_float64",
    ),
    pytest.param(
        np.zeros(5),
        r"table has shape \(5,\): it needs rows of at least 5 columns",
        id="one_dimension",
    ),
    pytest.param(MACHINE[:, :4], r"table has shape \(4, 4\)", id="four_columns"),
    pytest.param(MACHINE[:0], r"table has shape \(0, 5\)", id="no_rows"),
    pytest.param(
        MACHINE.T,
        r"table has shape \(5, 4\) and looks transposed: its transpose "
        r"is a model, so pass table\.T",
        id="transposed",
    ),
    pytest.param(WALK.T, r"table has shape \(5, 10\) and looks transposed", id="transposed_wide"),
    pytest.param(
        MACHINE.astype(np.float32),
        "table has dtype float32, whose 0.1 is not 0.1 and whose probabilities need "
        "not sum to 1: build the table in float64",
        id="float32",
    ),
    pytest.param(MACHINE.astype(np.float16), "table has dtype float16", id="float16"),
]


@pytest.mark.parametrize("table, message", BROKEN_TABLES)
def test_check_and_models_refuse_a_broken_table_naming_the_fault(table, message):
    with pytest.raises(ValueError, match=message):
        check(table)
    with pytest.raises(ValueError, match=message):
        Model.from_table(table)


@pytest.mark.parametrize(
    "table, message",
    [
        (None, "table must be a 2-D float64 array of rows of at least 5 columns"),
        ("table.npy", r"table must be a 2-D float64 array .*; got 'table\.npy'"),
        (MACHINE.astype(bool), "got an array of shape \\(4, 5\\) and dtype bool"),
        (MACHINE.astype(complex), "dtype complex128"),
    ],
    ids=["none", "file_name", "bool", "complex"],
)
def test_what_is_no_table_at_all_is_a_type_error(table, message):
    with pytest.raises(TypeError, match=message):
        Model.from_table(table)


@pytest.mark.parametrize(
    "table, index, message",
    [
        # A row added at the top: the old ranges still lie inside the table.
        (
            np.vstack([[0, 3, 1, 1.0, 0.0], MACHINE]),
            MACHINE_INDEX,
            r"transition_index\[0\] has 2 actions, but state 0 has 3 in the table",
        ),
        (
            MACHINE,
            [[(0, 1), (1, 3)], [(3, 4)]],
            (
                r"transition_index\[0\]\[0\] = \(0, 1\), but that action's rows in the table are "
                r"\(0, 2\)"
            ),
        ),
        (MACHINE, MACHINE_INDEX[:1], "transition_index has 1 states, but the table has 2"),
    ],
    ids=["row_inserted_at_the_top", "ranges_of_another_table", "state_missing"],
)
def test_check_refuses_an_index_of_another_table(table, index, message):
    with pytest.raises(ValueError, match=f"{message}: rebuild the index"):
        check(table, index=index)


@pytest.mark.parametrize(
    "n_states, message",
    [
        (1, "n_states is 1, but the table has states 0 to 1"),
        (3, f"n_states is 3, but state 2 has no rows: {SELF_LOOP}"),
        (5, f"n_states is 5, but states 2 to 4 have no rows: {SELF_LOOP}"),
    ],
    ids=["fewer", "one_more", "three_more"],
)
def test_check_refuses_another_state_count(n_states, message):
    with pytest.raises(ValueError, match=message):
        check(MACHINE, n_states=n_states)
    with pytest.raises(ValueError, match=message):
        Model.from_table(MACHINE, n_states=n_states)


@pytest.mark.parametrize(
    "table, gamma, found",
    [
        (MACHINE, 0.9, "at gamma 0.9 the planners converge, and theta bounds their error"),
        (MACHINE, 0.0, "at gamma 0.0 the planners converge, and theta bounds their error"),
        (
            WALK,
            1.0,
            (
                "at gamma 1 the planners converge: every policy reaches an absorbing "
                "state of reward 0 with probability 1"
            ),
        ),
        # Action 1 of state 2 now stays at 2 for ever, paid nothing.
        (
            np.vstack([WALK[:5], [2, 1, 2, 1.0, 0.0], WALK[7:]]),
            1.0,
            (
                "at gamma 1 the planners converge from v_init 0: every policy reaches an absorbing "
                "state of reward 0 or keeps to loops that pay 0 (from states 2)"
            ),
        ),
    ],
    ids=["discounted", "zero", "episodic_walk", "unpaid_loop"],
)
def test_check_explains_the_discount(table, gamma, found):
    assert check(table, gamma=gamma).splitlines()[1] == found


# In the walk, action 1 of state 2 may stay at 2 or move to 3, and state 3's only
# action moves to 2 or ends: no policy is kept from the ends. These tables change
# that.
@pytest.mark.parametrize(
    "table, message",
    [
        (
            MACHINE,
            (
                r"^gamma is 1, but a policy can keep to states 0, 1 for ever and be paid there "
                r"\(state 0, action 0: reward 1\.0\),\nso the values need not converge: "
                "choose gamma < 1, or give those states a way to an absorbing state of "
                "reward 0$"
            ),
        ),
        # Action 1 of state 2 now stays at 2 for ever, at a cost.
        (
            np.vstack([WALK[:5], [2, 1, 2, 1.0, -1.0], WALK[7:]]),
            (
                r"^gamma is 1, but a policy can keep to states 2 for ever and be paid there "
                r"\(state 2, action 1: reward -1\.0\)"
            ),
        ),
        # The right edge pays 1 for ever: absorbing, but not of reward 0.
        (
            np.vstack([WALK[:9], [4, 0, 4, 1.0, 1.0]]),
            r"keep to states 2, 3, 4 for ever and be paid there \(state 3, action 0: reward 1\.0\)",
        ),
    ],
    ids=["no_end", "loop_with_no_way_out", "paying_end"],
)
def test_check_says_why_gamma_1_need_not_converge(table, message):
    with pytest.raises(ValueError, match=message):
        check(table, gamma=1.0)


@pytest.mark.parametrize(
    "gamma, error, message",
    [
        (1.5, ValueError, r"gamma must be a number in \[0, 1\]; got 1\.5"),
        (-0.1, ValueError, r"gamma must be a number in \[0, 1\]; got -0\.1"),
        (np.nan, ValueError, r"gamma must be a number in \[0, 1\]; got nan"),
        ("0.9", TypeError, r"gamma must be a number in \[0, 1\]; got '0\.9'"),
    ],
    ids=["above_1", "negative", "nan", "string"],
)
def test_check_refuses_a_discount_outside_0_to_1(gamma, error, message):
    with pytest.raises(error, match=message):
        check(MACHINE, gamma=gamma)


def test_the_examples_models_pass():
    from_arrays = runpy.run_path(str(EXAMPLES / "from_arrays.py"))
    car_table = models.car_rental(max_cars=5).table
    P, R = from_arrays["stock_arrays"](4)
    stock_table = from_arrays["table_from_arrays"](P, R, from_arrays["ORDER_SIZES"])

    for table, n_states in [(MACHINE, 2), (car_table, 36), (stock_table, 5)]:
        check(table, n_states=n_states, index=zc.build_transition_index(table))
        assert Model.from_table(table).n_states == n_states
    check(MACHINE.tolist(), index=[[[0, 2], [2, 3]], [[3, 4]]])
    assert check(Model.from_table(MACHINE)) == "a model of 2 states, 3 actions and 4 rows"


def test_frozenlake_passes_and_is_episodic():
    gym = pytest.importorskip("gymnasium")
    model = Model.from_gymnasium(gym.make("FrozenLake-v1", map_name="8x8", is_slippery=True))
    # Slipping along the top row, a policy can stay on the ice for ever, unpaid.
    assert check(model, n_states=64, gamma=1.0).endswith(
        "loops that pay 0 (from states 0, 1, 2, 3, 4, ...)"
    )


@pytest.mark.parametrize(
    "table, args, status, output",
    [
        (
            MACHINE,
            ["--n-states", "2", "--gamma", "0.9"],
            0,
            "a model of 2 states, 3 actions and 4 rows",
        ),
        (MACHINE[[0, 1, 3, 2]], [], 1, "row 3: state 0 comes after state 1"),
        (MACHINE, ["--gamma", "1.5"], 1, "gamma must be a number in [0, 1]; got 1.5"),
    ],
    ids=["fine", "broken_table", "broken_gamma"],
)
def test_script_checks_a_saved_table(tmp_path, table, args, status, output):
    path = tmp_path / "model.npy"
    np.save(path, table)
    completed = run_example("check_model.py", str(path), *args, timeout=60, status=status)
    assert f"{path}: {output}" in (completed.stdout if status == 0 else completed.stderr)


@pytest.mark.parametrize("method", ["vi", "vigs", "pi"])
def test_the_gamblers_problem_is_solved_exactly_at_gamma_1(method):
    gambler = models.gamblers_problem()
    assert check(gambler, gamma=1.0).endswith(
        "every policy reaches an absorbing state of reward 0 with probability 1"
    )
    solution = solve(gambler, gamma=1.0, method=method, theta=1e-12, max_iter=10_000)
    assert solution.converged
    np.testing.assert_allclose(solution.values[[25, 50, 75]], [0.16, 0.4, 0.64], atol=1e-9)
