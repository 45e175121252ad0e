"""A table's cells laid out in memory other than as a plain C-contiguous, aligned,
writable float64 array, for the tests that a function reads the same cells
whatever their layout. Cells that a view skips hold NaN, so that reading one
shows in the result."""

import numpy as np


def every_other_row(table):
    padded = np.full((2 * table.shape[0], table.shape[1]), np.nan)
    padded[::2] = table
    return padded[::2]


def leading_columns(table):
    wider = np.full((table.shape[0], table.shape[1] + 3), np.nan)
    wider[:, : table.shape[1]] = table
    return wider[:, : table.shape[1]]


def inner_block(table):
    """Every other row of a wider table, from its second row and third column on,
    so that the view starts inside its buffer and has skipped cells on all sides."""
    rows, columns = table.shape
    larger = np.full((2 * rows + 1, columns + 3), np.nan)
    larger[1::2, 2 : columns + 2] = table
    return larger[1::2, 2 : columns + 2]


def unaligned(table):
    """A copy one byte into its buffer, so that no element sits on a multiple of
    its size."""
    copy = np.ndarray(table.shape, table.dtype, np.zeros(table.nbytes + 1, np.uint8), 1)
    copy[...] = table
    return copy


def read_only(table):
    copy = table.copy()
    copy.flags.writeable = False
    return copy


# float64 arrays that the module reads in place, through their strides.
IN_PLACE = {
    "every-other-row": every_other_row,
    "leading-columns": leading_columns,
    "inner-block": inner_block,
    "fortran-order": np.asfortranarray,
    "reversed-rows": lambda table: table[::-1].copy()[::-1],
    "reversed-columns": lambda table: table[:, ::-1].copy()[:, ::-1],
    "reversed-rows-and-columns": lambda table: table[::-1, ::-1].copy()[::-1, ::-1],
    "unaligned": unaligned,
    "read-only": read_only,
}

# Inputs that the module first converts into a new float64 array.
CONVERTED = {
    "big-endian": lambda table: table.astype(">f8"),
    "nested-lists": lambda table: table.tolist(),
}

LAYOUTS = {**IN_PLACE, **CONVERTED}
