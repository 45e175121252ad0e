"""A model owns what it solves: its table is its own (a read-only copy, or a file
mapped read-only), its index is that table's, and a table that the module cannot
number or that memory cannot hold is refused from its shape, before any pass over
it."""

import _zelvane_core as zc
import numpy as np
import pytest
import zelvane_core
from machine import MACHINE, MACHINE_INDEX, with_cell
from tables import table_of
from zelvane_core import Model, check, solve

SOLVE = {"gamma": 0.9, "theta": 1e-8, "max_iter": 1000}
MACHINE_VALUES = [7.5229, 4.7706]
SUMMARY = "a model of 2 states, 3 actions and 4 rows"

# The machine with its actions' rows ranged otherwise: action 0 of state 0 has one row.
OTHER_TABLE = table_of(
    [
        {0: [(1, 1.0, 1.0)], 1: [(0, 1.0, 0.5), (1, 0.0, 0.0)]},
        {2: [(0, 1.0, -2.0)]},
    ]
)

LAYOUTS = {
    "row-major": lambda table: table,
    "column-major": np.asfortranarray,
    "within_a_wider_table": lambda table: np.hstack([table, np.ones((4, 2))])[:, :5],
}
WAYS_IN = {
    "from_table": Model.from_table,
    "constructor": lambda table: Model(table, zc.build_transition_index(table)),
}


@pytest.mark.parametrize("make", WAYS_IN.values(), ids=WAYS_IN.keys())
@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_changing_the_callers_array_changes_nothing_in_the_model(layout, make):
    given = layout(MACHINE.copy())
    model = make(given)
    given[0, 4] = 10.0  # another reward
    given[0, 3] = 0.5  # and probabilities that no longer sum to 1

    assert solve(model, **SOLVE).values.round(4).tolist() == MACHINE_VALUES
    assert check(model) == SUMMARY
    assert not np.shares_memory(model.table, given)
    assert given.flags.writeable
    with pytest.raises(ValueError, match="read-only"):
        model.table[0, 4] = 10.0


def test_a_table_that_converts_becomes_the_models_own():
    integers = np.array([[0, 0, 1, 1, 5], [1, 0, 0, 1, -1]])
    for given in (integers, integers.tolist()):
        model = Model.from_table(given)
        assert model.table.dtype == np.float64
        assert not model.table.flags.writeable
    assert Model.from_table(MACHINE.tolist()).table.tolist() == MACHINE.tolist()


def test_a_read_only_memory_map_is_kept_and_any_other_copied(tmp_path):
    for name in ("r", "r+", "c"):
        np.save(tmp_path / f"{name}.npy", np.hstack([MACHINE, np.ones((4, 1))]))
    read_only = np.load(tmp_path / "r.npy", mmap_mode="r")
    for mapped in (read_only, read_only[:, :5], np.asarray(read_only)):
        model = Model.from_table(mapped)
        assert np.shares_memory(model.table, read_only)
        assert not model.table.flags.writeable

    # Read and write, or copy on write: the caller can change what it maps.
    for mode in ("r+", "c"):
        writable = np.load(tmp_path / f"{mode}.npy", mmap_mode=mode)
        model = Model.from_table(writable)
        writable[0, 4] = 10.0
        assert not np.shares_memory(model.table, writable)
        assert solve(model, **SOLVE).values.round(4).tolist() == MACHINE_VALUES


def test_the_constructor_takes_the_tables_own_index_and_keeps_it():
    index = zc.build_transition_index(MACHINE)
    model = Model(MACHINE, index)
    index[0][0] = (0, 1)
    assert model.index == MACHINE_INDEX
    assert solve(model, **SOLVE).values.round(4).tolist() == MACHINE_VALUES
    # Lists or tuples, as the module takes them.
    assert Model(MACHINE, (((0, 2), [2, 3]), [(3, 4)])).index == MACHINE_INDEX


REBUILD = ": rebuild the index with build_transition_index$"


@pytest.mark.parametrize(
    "index, error, message",
    [
        (
            zc.build_transition_index(OTHER_TABLE),
            ValueError,
            r"^index\[0\]\[0\] = \(0, 1\), but that action's rows in the table are \(0, 2\)"
            + REBUILD,
        ),
        (
            [[(0, 2), (1, 3)], [(3, 4)]],
            ValueError,
            r"^index\[0\]\[1\] = \(1, 3\), but that action's rows in the table are \(2, 3\)"
            + REBUILD,
        ),
        (
            [[(0, 2), (1, 3), (2, 3)], [(3, 4)]],
            ValueError,
            r"^index\[0\] has 3 actions, but state 0 has 2 in the table" + REBUILD,
        ),
        (MACHINE_INDEX[:1], ValueError, r"^index has 1 states, but the table has 2" + REBUILD),
        (
            None,
            TypeError,
            r"^index must be a list of one list per state of \(first row, end row\) pairs; "
            r"got None \(NoneType\)$",
        ),
        ([[0, 2], [3, 4]], TypeError, r"^index must be a list of one list per state"),
    ],
    ids=[
        "index_of_another_table",
        "overlapping_ranges",
        "one_action_too_many",
        "state_missing",
        "none",
        "ranges_without_states",
    ],
)
def test_the_constructor_refuses_an_index_that_is_not_its_tables(index, error, message):
    with pytest.raises(error, match=message):
        Model(MACHINE, index)


def test_the_constructor_checks_the_table_too():
    with pytest.raises(ValueError, match="row 3: state 0 comes after state 1"):
        Model(MACHINE[[0, 1, 3, 2]], MACHINE_INDEX)


def test_a_models_parts_cannot_be_replaced_and_check_does_not_trust_them():
    model = Model.from_table(MACHINE)
    for name, value in [("table", OTHER_TABLE), ("index", MACHINE_INDEX), ("n_states", 3)]:
        with pytest.raises(AttributeError):
            setattr(model, name, value)

    model._index = zc.build_transition_index(OTHER_TABLE)
    with pytest.raises(ValueError, match=r"^model\.index\[0\]\[0\] = \(0, 1\), but"):
        check(model)
    model = Model.from_table(MACHINE)
    model._table = with_cell(MACHINE, 0, 3, 0.5)
    with pytest.raises(ValueError, match=r"the probabilities sum to 0\.6, not 1"):
        check(model)


# One row repeated without being stored: a broadcast view claims rows it does not hold.
ROW = MACHINE[2]
BEYOND_32_BITS = r"the module numbers rows in 32 bits, so a table has at most 2147483647 rows$"


@pytest.mark.parametrize(
    "make, message",
    [
        (
            lambda: Model.from_table(np.broadcast_to(ROW, (10**10, 5))),
            r"^table has shape \(10000000000, 5\): " + BEYOND_32_BITS,
        ),
        (
            lambda: check(np.broadcast_to(ROW, (10**10, 5))),
            r"^table has shape \(10000000000, 5\): " + BEYOND_32_BITS,
        ),
        # An integer table is converted: refused before the conversion too.
        (
            lambda: Model.from_table(np.broadcast_to(ROW.astype(np.int64), (2**31, 5))),
            r"^table has shape \(2147483648, 5\): " + BEYOND_32_BITS,
        ),
        # Its transpose would be read to tell whether it is transposed.
        (
            lambda: check(np.broadcast_to(ROW[:, None], (5, 10**10))),
            r"^table has shape \(5, 10000000000\): " + BEYOND_32_BITS,
        ),
        (
            lambda: Model.from_arrays(*np.broadcast_to(ROW[:, None], (5, 10**10))),
            r"^table has shape \(10000000000, 5\): " + BEYOND_32_BITS,
        ),
        (
            lambda: Model.from_table(with_cell(MACHINE, 2, 1, 2**40)),
            r"^row 2: action label 1099511627776\.0 does not fit 32 bits: the module's labels "
            r"are from -2147483648 to 2147483647$",
        ),
    ],
    ids=["rows", "rows_checked", "rows_to_convert", "columns", "arrays", "action_label"],
)
def test_what_the_module_cannot_number_is_refused(make, message):
    with pytest.raises(ValueError, match=message):
        make()


@pytest.mark.parametrize(
    "make, message",
    [
        (
            Model.from_table,
            r"^table has shape \(100000000, 5\): a copy of it and its checks take at least "
            r"6\.0 GiB, more than the 1\.0 GiB of memory this machine has$",
        ),
        (
            check,
            r"^table has shape \(100000000, 5\): its checks take at least 2\.2 GiB, more than "
            r"the 1\.0 GiB of memory this machine has$",
        ),
    ],
    ids=["model_copies", "check_reads_in_place"],
)
def test_what_memory_cannot_hold_is_refused(monkeypatch, make, message):
    monkeypatch.setattr(zelvane_core._table_array, "physical_memory", lambda: 2**30)
    with pytest.raises(ValueError, match=message):
        make(np.broadcast_to(ROW, (10**8, 5)))
