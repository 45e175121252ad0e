"""Loaded first by every interpreter of the sanitizer run (tests/sanitize is put
on its path). numpy, and scipy's sparse modules that the package's chain tools
import, keep a few allocations of their first import alive until the process ends;
they are made with the leak checker paused, so that it reports only what is lost
afterwards."""

import contextlib
import ctypes

sanitizer = ctypes.CDLL(None)
sanitizer.__lsan_disable()
try:
    import numpy  # noqa: F401

    with contextlib.suppress(ModuleNotFoundError):
        import scipy.sparse.csgraph
        import scipy.sparse.linalg  # noqa: F401
finally:
    sanitizer.__lsan_enable()
