"""Tens of thousands of calls of every function, returning and raising, leave the
reference counts of their arguments and the process's memory where they were.

Python objects are counted by tracemalloc and native heap memory by glibc's
mallinfo2. Under AddressSanitizer the heap belongs to the sanitizer, whose leak
check at exit takes the place of the native count here."""

import contextlib
import ctypes
import gc
import sys
import tracemalloc

import address_sanitizer
import pytest
from every_function import RAISING, RETURNING

# Under AddressSanitizer each raising call costs a millisecond, and its leak
# check at exit needs no long run to see a native leak.
CALLS = 2_000 if address_sanitizer.active() else 10_000
WARM_UP = 200
# A leak of a single pointer per call shows as 16 kB or more.
SLACK_BYTES = 16 * 1024


class MallInfo2(ctypes.Structure):
    _fields_ = [
        (name, ctypes.c_size_t)
        for name in (
            "arena",
            "ordblks",
            "smblks",
            "hblks",
            "hblkhd",
            "usmblks",
            "fsmblks",
            "uordblks",
            "fordblks",
            "keepcost",
        )
    ]


def native_heap_bytes():
    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def objects_reachable_from(args):
    """The arguments and every list, tuple and element inside them."""
    found, pending = [], list(args)
    while pending:
        item = pending.pop()
        found.append(item)
        if isinstance(item, (list, tuple)):
            pending.extend(item)
    return found


def call_repeatedly(call, times, expected_error):
    for _ in range(times):
        with contextlib.suppress(expected_error):
            call()


def check_leaves_no_trace(call, expected_error=()):
    call_repeatedly(call, WARM_UP, expected_error)
    watched = objects_reachable_from(call.args)
    counts_before = [sys.getrefcount(item) for item in watched]
    gc.collect()
    tracemalloc.start()
    try:
        python_before = tracemalloc.get_traced_memory()[0]
        native_before = native_heap_bytes()
        call_repeatedly(call, CALLS, expected_error)
        gc.collect()
        python_growth = tracemalloc.get_traced_memory()[0] - python_before
        native_growth = native_heap_bytes() - native_before
    finally:
        tracemalloc.stop()
    counts_after = [sys.getrefcount(item) for item in watched]

    changed = [
        (repr(item)[:60], before, after)
        for item, before, after in zip(watched, counts_before, counts_after, strict=True)
        if before != after
    ]
    assert changed == [], "reference counts changed"
    assert python_growth < SLACK_BYTES, f"Python memory grew by {python_growth} bytes"
    if not address_sanitizer.active():
        assert native_growth < SLACK_BYTES, f"native heap grew by {native_growth} bytes"


@pytest.mark.parametrize("call", RETURNING, ids=str)
def test_returning_calls_leave_no_trace(call):
    check_leaves_no_trace(call)


@pytest.mark.parametrize(
    "call, error", RAISING, ids=[f"{call}-{error.__name__}" for call, error in RAISING]
)
def test_raising_calls_leave_no_trace(call, error):
    with pytest.raises(error):
        call()
    check_leaves_no_trace(call, error)
