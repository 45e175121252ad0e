"""Whatever the arguments, every function returns or raises TypeError, ValueError
or IndexError; it never crashes the interpreter, hangs or raises anything else.

The arguments are drawn near the valid ones, so that many calls get past the
checks into the sweeps and steps: tables of any dimension count and shape
(empty axes included), dtype, strides and alignment, with NaN, infinities and
huge values in any cell; indices with reversed, empty, negative and far-away
ranges; counts and scalars at and beyond the 32-bit limits; arguments of the
wrong type or number. Sweep caps and step counts stay small, since a valid
model with a large cap is merely slow. The calls run in a worker process."""

import numpy as np
import pytest
from hypothesis import event, given, settings
from hypothesis import strategies as st
from hypothesis.extra import numpy as npst
from isolated_calls import ArrayView, IsolatedModule

DOCUMENTED_OUTCOMES = {"returned", "TypeError", "ValueError", "IndexError"}

INT32_EDGES = [-(2**31), -(2**31) + 1, -1, 2**31 - 2, 2**31 - 1]
BEYOND_INT32 = [-(2**31) - 1, 2**31, 2**63]
NOT_A_NUMBER = st.sampled_from([None, "3", b"3", [], 1.5j])


def mostly(usual, unusual):
    """usual, but one time in twelve unusual: a call has up to nine arguments,
    and most of its calls should get past their conversion."""
    return st.sampled_from([usual] * 11 + [unusual]).flatmap(lambda chosen: chosen)


CELLS = st.one_of(
    st.integers(-1, 4).map(float),
    st.sampled_from([0.5, 2.9, -0.7, np.nan, np.inf, -np.inf, 1e300, 2.0**31, -(2.0**31) - 1]),
    st.floats(width=64),
)
ELEMENTS = {
    np.float64: CELLS,
    ">f8": CELLS,
    np.float32: st.floats(width=32),
    np.int64: st.integers(-1, 4),
    np.bool_: st.booleans(),
}
# Five columns or about, and now and then a third axis: of such a table the
# cells [row, column, 0] are read.
MODEL_SHAPES = st.tuples(st.integers(0, 8), st.integers(4, 7)) | st.tuples(
    st.integers(0, 8), st.integers(4, 7), st.integers(0, 2)
)
ANY_SHAPES = npst.array_shapes(min_dims=0, max_dims=3, min_side=0, max_side=4)


@st.composite
def arrays(draw, dtypes, shapes):
    dtype = draw(st.sampled_from(dtypes))
    base = draw(npst.arrays(dtype, draw(shapes), elements=ELEMENTS[dtype]))
    if draw(st.booleans()):
        base = np.asfortranarray(base)
    steps = draw(st.lists(st.sampled_from([1, 1, 2, -1]), min_size=base.ndim, max_size=base.ndim))
    return ArrayView(
        base,
        tuple(slice(None, None, step) for step in steps),
        transpose=draw(st.booleans()),
        misaligned=dtype is np.float64 and draw(st.booleans()),
    )


TABLES = mostly(
    arrays([np.float64], MODEL_SHAPES),
    st.one_of(
        arrays(list(ELEMENTS), ANY_SHAPES),
        st.lists(st.lists(CELLS, max_size=6), max_size=4),
        NOT_A_NUMBER,
        st.just(np.array([[None] * 5], dtype=object)),
    ),
)

WRONG_INDICES = st.sampled_from(
    [[[(0, 1, 2)]], [[0]], [(0, 1)], [[(0.0, 1.0)]], [[(2**31, 0)]], "index", None]
)
UNUSUAL_INTS = st.one_of(st.sampled_from(INT32_EDGES + BEYOND_INT32), st.floats(), NOT_A_NUMBER)
SMALL_INTS = mostly(st.integers(-1, 5), UNUSUAL_INTS)
COUNTS = mostly(st.integers(-2, 40), st.sampled_from([-(2**31), 2.0, None]))
SEEDS = mostly(st.integers(0, 2**32 - 1), st.sampled_from([-1, 2**32, 1.0]))
FLOATS = mostly(CELLS, st.one_of(st.integers(-3, 3), st.sampled_from([10**400]), NOT_A_NUMBER))
FLOAT_LISTS = mostly(
    st.lists(CELLS, max_size=8),
    st.one_of(
        st.lists(CELLS, max_size=8).map(tuple),
        st.lists(CELLS, max_size=8).map(np.array),
        st.sampled_from(["0.5", [None], [1e400j]]),
    ),
)


def row_count(table):
    made = table.make() if isinstance(table, ArrayView) else table
    try:
        shape = np.shape(made)
    except ValueError:
        return 0
    return shape[0] if shape else 0


@st.composite
def model_arguments(draw):
    """A table and, mostly drawn to fit it and each other, n_states, an index whose
    ranges mostly lie within the table, v_init and policy_init."""
    table = draw(TABLES)
    rows = row_count(table)
    n_states = draw(mostly(st.integers(0, 4), UNUSUAL_INTS))
    states = n_states if isinstance(n_states, int) and 0 <= n_states <= 4 else 2
    row = mostly(
        st.integers(0, rows),
        st.one_of(st.integers(-2, rows + 3), st.sampled_from(INT32_EDGES)),
    )
    actions = st.lists(st.tuples(row, row), min_size=1, max_size=3)
    any_actions = st.lists(st.tuples(row, row), max_size=3)
    index = draw(
        mostly(
            st.lists(actions, min_size=states, max_size=states + 1),
            st.one_of(WRONG_INDICES, st.lists(any_actions, max_size=6)),
        )
    )
    v_init = draw(mostly(st.lists(CELLS, min_size=states, max_size=states), FLOAT_LISTS))
    policy_init = draw(
        mostly(
            st.lists(st.integers(0, 2), min_size=states, max_size=states),
            st.one_of(
                st.lists(st.integers(-1, 3), max_size=6),
                st.lists(st.sampled_from(INT32_EDGES + BEYOND_INT32), max_size=3),
                st.sampled_from(["0", [0.5], None]),
            ),
        )
    )
    return table, index, n_states, v_init, policy_init


@st.composite
def planner_arguments(draw, takes_policy):
    table, index, n_states, v_init, policy_init = draw(model_arguments())
    gamma, theta = draw(FLOATS), draw(FLOATS)
    max_iter, norm = draw(COUNTS), draw(SMALL_INTS)
    policy = [policy_init] if takes_policy else []
    return [table, index, n_states, gamma, theta, v_init, *policy, max_iter, norm]


@st.composite
def learner_arguments(draw):
    table, index, n_states, _, _ = draw(model_arguments())
    gamma, epsilon_min, alpha = draw(FLOATS), draw(FLOATS), draw(FLOATS)
    start_state, n_steps, seed = draw(SMALL_INTS), draw(COUNTS), draw(SEEDS)
    return [table, index, n_states, gamma, epsilon_min, alpha, start_state, n_steps, seed]


DISTANCE = st.lists(FLOAT_LISTS, min_size=2, max_size=2)
ARGUMENTS = {
    "build_transition_index": st.lists(TABLES, min_size=1, max_size=1),
    "vi_cpp": planner_arguments(takes_policy=False),
    "vigs_cpp": planner_arguments(takes_policy=False),
    "pi_cpp": planner_arguments(takes_policy=True),
    "qlearning_cpp": learner_arguments(),
    "sarsa_cpp": learner_arguments(),
    "sup_norm": DISTANCE,
    "relative_sup_norm": DISTANCE,
    "euclidean_norm": DISTANCE,
}


@st.composite
def with_any_arity(draw, arguments):
    """The arguments, and now and then one too few or too many."""
    args = list(draw(arguments))
    arity = draw(mostly(st.just("right"), st.sampled_from(["missing", "extra"])))
    if arity == "missing":
        args.pop()
    elif arity == "extra":
        args.append(0)
    return args


@pytest.fixture(scope="module")
def isolated_module():
    module = IsolatedModule(timeout_seconds=60)
    yield module
    module.close()


@pytest.mark.parametrize("name", ARGUMENTS)
@settings(deadline=None, max_examples=150)
@given(data=st.data())
def test_any_arguments_return_or_raise_a_documented_error(isolated_module, name, data):
    args = data.draw(with_any_arity(ARGUMENTS[name]), label="args")
    outcome = isolated_module.call(name, *args)
    event(outcome)
    assert outcome in DOCUMENTED_OUTCOMES
