"""The checks of the arguments that the public functions take.

Each refuses a wrong argument before the module sees it, with one line that names
the argument, shows what it got and says what it needs: TypeError for a value of
the wrong kind, ValueError for one of the right kind out of its range.
"""

import math
import numbers
import operator
import os
from collections.abc import Callable, Sequence
from typing import Any

import numpy as np
import numpy.typing as npt

INT32_MAX = 2**31 - 1
UINT32_MAX = 2**32 - 1
SHOWN_CHARACTERS = 60


def shown(value: object) -> str:
    """A short description of a value for a message."""
    if isinstance(value, np.ndarray):
        return f"an array of shape {value.shape} and dtype {value.dtype}"
    text = repr(value)
    if len(text) > SHOWN_CHARACTERS:
        text = text[: SHOWN_CHARACTERS - 3] + "..."
    if isinstance(value, (bool, int, float, str)) and type(value) in (bool, int, float, str):
        return text
    return f"{text} ({type(value).__name__})"


def whole_number(name: str, value: object, *, low: int, high: int = INT32_MAX) -> int:
    """An int (not a bool, not a float) in [low, high]."""
    needs = (
        f"a whole number in [{low}, {high}]" if high != INT32_MAX else f"a whole number >= {low}"
    )
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name} must be {needs}; got {shown(value)}")
    number = operator.index(value)
    if number > high == INT32_MAX:
        raise ValueError(
            f"{name} must be {needs}, at most {INT32_MAX}: the module counts in 32 bits; "
            f"got {number}"
        )
    if not low <= number <= high:
        raise ValueError(f"{name} must be {needs}; got {number}")
    return number


def threads(value: object) -> int:
    """The threads of a run: by default the cores this process may use."""
    if value is None:
        return os.process_cpu_count() or 1
    return whole_number("threads", value, low=1)


def real_number(name: str, value: object, *, needs: str) -> float:
    """A real number (not a bool), as a float."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be {needs}; got {shown(value)}")
    return float(value)


def finite_number(name: str, value: object) -> float:
    """A finite real number, as a reward is."""
    needs = "a finite number"
    number = real_number(name, value, needs=needs)
    if not math.isfinite(number):
        raise ValueError(f"{name} must be {needs}; got {number!r}")
    return number


def needed[T](name: str, value: T | None, when: str) -> T:
    """An argument that may be left out only in other cases than this one."""
    if value is None:
        raise TypeError(f"{name} is needed {when}")
    return value


def discount(value: object) -> float:
    """gamma in [0, 1]."""
    return fraction("gamma", value)


def tolerance(name: str, value: object) -> float:
    """theta and the like: a number >= 0, infinity allowed, NaN not."""
    needs = "a number >= 0"
    number = real_number(name, value, needs=needs)
    if not number >= 0.0:
        raise ValueError(f"{name} must be {needs}; got {number!r}")
    return number


def fraction(name: str, value: object) -> float:
    """A number in [0, 1], as the learners' rates are."""
    needs = "a number in [0, 1]"
    number = real_number(name, value, needs=needs)
    if not 0.0 <= number <= 1.0:
        raise ValueError(f"{name} must be {needs}; got {number!r}")
    return number


def choice(name: str, value: object, choices: Sequence[str]) -> str:
    """One of a few strings."""
    if not isinstance(value, str) or value not in choices:
        listed = ", ".join(repr(option) for option in choices)
        raise ValueError(f"{name} must be one of {listed}; got {shown(value)}")
    return value


def flag(name: str, value: object) -> bool:
    if not isinstance(value, bool):
        raise TypeError(f"{name} must be True or False; got {shown(value)}")
    return value


def state_vector(
    name: str, value: object, n_states: int, *, finite: bool = True
) -> npt.NDArray[np.float64]:
    """One float per state, finite unless told otherwise, as a float64 array."""
    needs = f"{n_states} {'finite ' if finite else ''}numbers, one per state"
    array = _numbers(name, value, needs).astype(np.float64)
    if array.shape != (n_states,):
        raise ValueError(f"{name} must be {needs}; got {shown(value)}")
    if finite:
        refuse_first(
            ~np.isfinite(array),
            lambda bad: f"{name} must be {needs}; got {name}[{bad}] = {array[bad].item()!r}",
        )
    return array


def whole_numbers(name: str, array: npt.NDArray[Any], needs: str) -> npt.NDArray[np.int64]:
    """A one-dimensional array of numbers as 64-bit integers; one that is not whole
    (NaN and the infinities included) is refused by its position."""
    if array.dtype.kind not in "iu":
        refuse_first(
            ~(np.isfinite(array) & (array == np.trunc(array))),
            lambda bad: f"{name} must be {needs}; got {name}[{bad}] = {array[bad].item()!r}",
        )
    return array.astype(np.int64)


def positions(name: str, value: object, n_actions: npt.NDArray[np.int64]) -> npt.NDArray[np.int64]:
    """One action position per state, in [0, number of the state's actions)."""
    needs = f"{len(n_actions)} action positions, one per state, each from 0"
    array = _numbers(name, value, needs)
    if array.shape != n_actions.shape:
        raise ValueError(f"{name} must be {needs}; got {shown(value)}")
    as_int = whole_numbers(name, array, needs)
    refuse_first(
        (as_int < 0) | (as_int >= n_actions),
        lambda bad: (
            f"{name}[{bad}] = {as_int[bad]} is not an action position of state "
            f"{bad}, which has {n_actions[bad]} action(s): it needs one in "
            f"[0, {n_actions[bad]})"
        ),
    )
    return as_int


def refuse_first(offending: npt.NDArray[np.bool_], message: Callable[[int], str]) -> None:
    """ValueError with the message about the first offending position, if any is."""
    if np.any(offending):
        raise ValueError(message(int(np.argmax(offending))))


def array_of(name: str, value: object, needs: str) -> npt.NDArray[Any]:
    """value as a numpy array; a string, None or what numpy cannot read is refused."""
    if isinstance(value, (str, bytes)) or value is None:
        raise TypeError(f"{name} must be {needs}; got {shown(value)}")
    try:
        return np.asarray(value)
    except TypeError, ValueError:
        raise TypeError(f"{name} must be {needs}; got {shown(value)}") from None


def _numbers(name: str, value: object, needs: str) -> npt.NDArray[np.generic]:
    array = array_of(name, value, needs)
    if array.dtype.kind not in "iuf":
        raise TypeError(f"{name} must be {needs}; got {shown(value)}")
    if array.dtype.kind == "f":
        return array.astype(np.float64)
    return array
