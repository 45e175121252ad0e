"""Loaded first by every interpreter of the sanitizer run (tests/sanitize is put
on its path). numpy keeps a few allocations of its first import alive until the
process ends, and scipy's sparse graph routines lose some of theirs; they are made
with the leak checker paused, so that it reports only what is lost afterwards.
scipy is optional."""

import ctypes

sanitizer = ctypes.CDLL(None)
sanitizer.__lsan_disable()
try:
    import numpy  # noqa: F401

    try:
        import scipy.sparse.csgraph  # noqa: F401
    except ModuleNotFoundError:
        pass
finally:
    sanitizer.__lsan_enable()
