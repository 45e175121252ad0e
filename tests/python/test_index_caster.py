"""The module's transition-index conversion accepts and refuses exactly what
pybind11's generic conversion does, with the same errors, results and signature.

_index_caster_probe binds one function through each conversion; both hand the
converted index straight back, each through its own conversion to Python."""

import collections.abc

# Built beside the module in build/ only: the run against the installed wheel leaves
# this file out.
import _index_caster_probe as probe
import _zelvane_core as zc
import numpy as np
import pytest

MODULE = probe.through_module_caster
GENERIC = probe.through_generic_caster


class IndexLike:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class ListSubclass(list):
    pass


class TupleSubclass(tuple):
    pass


class IntSubclass(int):
    pass


class BrokenLength(collections.abc.Sequence):
    def __getitem__(self, position):
        raise IndexError(position)

    def __len__(self):
        raise ValueError("no length")


class ReversedSequence(collections.abc.Sequence):
    """A sequence that is not a list or tuple, read through the protocol."""

    def __init__(self, items):
        self.items = items

    def __getitem__(self, position):
        return self.items[::-1][position]

    def __len__(self):
        return len(self.items)


# Each case makes a fresh argument, since generators are used up by a conversion.
CASES = {
    "lists_of_tuples": lambda: [[(0, 2), (2, 3)], [(3, 5)]],
    "tuples_of_tuples": lambda: (((0, 2),), ((2, 3), (3, 4))),
    "inner_lists": lambda: [[[0, 2]], [[2, 3], [3, 4]]],
    "mixed_containers": lambda: [[(0, 1)], ([1, 2],), [(2, 3), [3, 4]]],
    "empty": lambda: [],
    "state_without_actions": lambda: [[], [(0, 1)]],
    "negative_and_extreme_ints": lambda: [[(-(2**31), 2**31 - 1), (-5, -7)]],
    "large_rows": lambda: [[(2**30, 2**30 + 1), (2**31 - 2, 2**31 - 1)]],
    "bools": lambda: [[(True, False)]],
    "int_subclass": lambda: [[(IntSubclass(1), 2)]],
    "numpy_ints": lambda: [[(np.int64(0), np.int32(2))]],
    "objects_with_index": lambda: [[(IndexLike(0), IndexLike(3))]],
    "numpy_array": lambda: np.array([[[0, 2], [2, 4]]]),
    "list_subclasses": lambda: ListSubclass([ListSubclass([TupleSubclass((0, 1))])]),
    "other_sequence": lambda: ReversedSequence([[(0, 1)], [(1, 2)]]),
    "generator": lambda: ([(row, row + 1)] for row in range(3)),
    "set_of_pairs": lambda: [{(0, 1)}],
    "dict_values": lambda: {"a": [(0, 1)]}.values(),
    "bytes_pair": lambda: [[b"ab"]],
    # refused
    "row_too_large": lambda: [[(0, 2**31)]],
    "row_too_small": lambda: [[(-(2**31) - 1, 0)]],
    "huge_int": lambda: [[(0, 2**100)]],
    "floats": lambda: [[(0.0, 2.0)]],
    "triple": lambda: [[(0, 1, 2)]],
    "single": lambda: [[(0,)]],
    "pair_of_strings": lambda: [["ab"]],
    "none_row": lambda: [[(None, 1)]],
    "none_range": lambda: [[None]],
    "none_state": lambda: [None],
    "none": lambda: None,
    "string": lambda: "ab",
    "dict": lambda: {0: [(0, 1)]},
    "int_states": lambda: [0, 1],
    "broken_length": lambda: [BrokenLength()],
    "refused_after_accepted_states": lambda: [[(0, 1)]] * 50 + [[(0, 1.5)]],
}


def outcome(function, argument):
    try:
        return "returned", function(argument)
    except Exception as error:  # the type and text are what is compared
        return "raised", (type(error), str(error).replace(function.__name__, "<function>"))


def types_in(index):
    """The Python types that make up a converted index."""
    return (
        {type(index)}
        | {type(actions) for actions in index}
        | {type(item) for actions in index for pair in actions for item in (pair, *pair)}
    )


@pytest.mark.parametrize("make", CASES.values(), ids=CASES.keys())
def test_accepts_and_refuses_like_the_generic_conversion(make):
    module_outcome = outcome(MODULE, make())
    generic_outcome = outcome(GENERIC, make())
    assert module_outcome == generic_outcome
    kind, value = module_outcome
    if kind == "returned":
        assert types_in(value) <= {list, tuple, int}


def test_the_signature_is_the_generic_one():
    assert MODULE.__doc__.replace(MODULE.__name__, "f") == GENERIC.__doc__.replace(
        GENERIC.__name__, "f"
    )


def test_a_built_index_comes_back_as_the_generic_conversion_builds_it():
    table = np.array([[s, a, 0, 1.0, 0.0] for s in range(300) for a in (0, 1) for _ in range(2)])
    index = zc.build_transition_index(table)
    assert index == GENERIC(index)
    assert types_in(index) == {list, tuple, int}
    assert MODULE(index) == index
