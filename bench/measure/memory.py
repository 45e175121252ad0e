"""The peak resident memory that one vi_cpp call adds, as the system counts it."""

import ctypes
import gc

import _zelvane_core as zc
from settings import MIN_SWEEPS


def memory_of_a_call(model):
    """In bytes, of a call that sweeps a compact copy. The C library first returns the
    memory it holds free, which the call could otherwise reuse unseen."""
    gc.collect()
    ctypes.CDLL(None).malloc_trim(0)
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")  # resets the peak to the current resident size
    before = _status_kib("VmHWM")
    zc.vi_cpp(*model.planner_args(MIN_SWEEPS))
    return (_status_kib("VmHWM") - before) * 1024


def _status_kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)
