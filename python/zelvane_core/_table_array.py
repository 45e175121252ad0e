"""The table as the package reads it: a 2-D float64 array whose size is checked
before any pass over it and, for a model, an array that nothing but the model holds.

The module numbers rows in 32 bits, and an array may claim more rows than memory
holds: a broadcast view repeats one row without storing it. Both are refused from
the shape alone, before a conversion, a copy or a check reads a row.

A model must give the same results whatever its caller does later to the array it
was made from, so it keeps a read-only copy of a float64 array, unless the array
is a memory map opened read-only (or a view of one), which no one can write through.
"""

import math
import os

import numpy as np
import numpy.typing as npt

from ._arguments import INT32_MAX, array_of, shown

SHAPE_NEEDED = "rows of at least 5 columns (state, action, next state, probability, reward)"
# What the checks of the table's rules hold at their peak besides the table,
# measured on a gridworld of a million rows; the index and a copy come on top.
CHECK_BYTES_PER_ROW = 24
GIB = 2**30

Table = npt.NDArray[np.float64]


def table_array(table: object, *, own: bool) -> Table:
    """The table as a 2-D float64 array: a float64 array as it is, an integer one
    converted; a float array of lower precision is refused, since its 0.1 is not 0.1
    and its probabilities no longer sum to 1.

    With ``own``, the array is read-only and the model's own: a float64 array that
    the caller passed is copied unless it is a read-only memory map; one that the
    conversion made is kept as it is.
    """
    array = array_of("table", table, f"a 2-D float64 array of {SHAPE_NEEDED}")
    if array.dtype.kind == "f" and array.dtype.itemsize < 8:
        raise ValueError(
            f"table has dtype {array.dtype}, whose 0.1 is not 0.1 and whose "
            "probabilities need not sum to 1: build the table in float64"
        )
    if array.dtype.kind not in "iuf":
        raise TypeError(f"table must be a 2-D float64 array of {SHAPE_NEEDED}; got {shown(array)}")
    if array.ndim != 2:
        raise ValueError(f"table has shape {array.shape}: it needs {SHAPE_NEEDED}")
    converted = array.dtype != np.dtype(np.float64)
    # numpy makes a new array of a list or a tuple; any other object may lend its own.
    made_here = converted or isinstance(table, (list, tuple))
    copied = own and not made_here and not _read_only_map(array)
    refuse_oversized(array.shape, copies=converted or copied)
    if converted:
        array = array.astype(np.float64)
    elif copied:
        array = array.copy()
    if own:
        # Ours, or a read-only map already.
        array.flags.writeable = False
    return array


def _read_only_map(array: npt.NDArray[np.generic]) -> bool:
    """Whether the array reads a file mapped read-only: np.memmap's mode 'r' (as
    np.load(..., mmap_mode="r") opens it) here or in any array it is a view of."""
    held: object = array
    while isinstance(held, np.ndarray):
        if isinstance(held, np.memmap) and held.mode == "r":
            return not array.flags.writeable
        held = held.base
    return False


def refuse_oversized(shape: tuple[int, ...], *, copies: bool) -> None:
    """Refuses, from its shape, a table that the module cannot number or that
    memory cannot hold beside the checks' work (and a copy, where one is made)."""
    rows = max(shape)
    if rows > INT32_MAX:
        raise ValueError(
            f"table has shape {shape}: the module numbers rows in 32 bits, so a "
            f"table has at most {INT32_MAX} rows"
        )
    needed = rows * CHECK_BYTES_PER_ROW + (math.prod(shape) * 8 if copies else 0)
    memory = physical_memory()
    if needed > memory:
        work = "a copy of it and its checks take" if copies else "its checks take"
        raise ValueError(
            f"table has shape {shape}: {work} at least {needed / GIB:.1f} GiB, more "
            f"than the {memory / GIB:.1f} GiB of memory this machine has"
        )


def physical_memory() -> int:
    """The bytes of memory of the machine."""
    return os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
