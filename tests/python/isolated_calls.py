"""Calls of the module in a worker process, so that an input that crashes the
interpreter fails its test, with the worker's last words, instead of ending the
test run.

The worker reads pickled (function name, arguments) requests from its stdin and
answers each with the outcome: "returned" or the name of the exception raised.
Its address space is capped (by the sanitizer's own allocation limit under
AddressSanitizer), so that an allocation sized from a bad argument fails instead
of exhausting the machine."""

import os
import pickle
import resource
import select
import struct
import subprocess
import sys
import tempfile
from dataclasses import dataclass

import address_sanitizer
import numpy as np
from layouts import unaligned

ADDRESS_SPACE_LIMIT = 4 << 30
HEADER = struct.Struct("<Q")


@dataclass(frozen=True)
class ArrayView:
    """An array argument that the worker makes by indexing base, and optionally
    transposing it, so that views with any strides survive pickling; misaligned
    first copies base one byte into a buffer."""

    base: np.ndarray
    selection: tuple = ()
    transpose: bool = False
    misaligned: bool = False

    def make(self):
        array = unaligned(self.base) if self.misaligned else self.base
        array = array[self.selection]
        return array.T if self.transpose else array


class WorkerDied(AssertionError):
    pass


def _write_frame(stream, payload):
    stream.write(HEADER.pack(len(payload)) + payload)
    stream.flush()


def _read_exactly(stream, size):
    data = stream.read(size)
    if len(data) < size:
        raise EOFError
    return data


def _read_frame(stream):
    (size,) = HEADER.unpack(_read_exactly(stream, HEADER.size))
    return _read_exactly(stream, size)


def serve():
    import _zelvane_core

    if not address_sanitizer.active():
        resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_LIMIT, ADDRESS_SPACE_LIMIT))
    requests, answers = sys.stdin.buffer, sys.stdout.buffer
    while True:
        try:
            name, args = pickle.loads(_read_frame(requests))
        except EOFError:
            return
        args = [arg.make() if isinstance(arg, ArrayView) else arg for arg in args]
        try:
            getattr(_zelvane_core, name)(*args)
            outcome = "returned"
        except Exception as error:
            outcome = type(error).__name__
        _write_frame(answers, pickle.dumps(outcome))


class IsolatedModule:
    """The module in a worker process, started on first use and again after it
    dies."""

    def __init__(self, timeout_seconds):
        self._timeout = timeout_seconds
        self._worker = None
        self._stderr = None

    def _start(self):
        here = os.path.dirname(os.path.abspath(__file__))
        path = os.pathsep.join(filter(None, [here, os.environ.get("PYTHONPATH")]))
        # The worker's standard error outlives this call: close() closes it.
        self._stderr = tempfile.TemporaryFile()  # noqa: SIM115
        self._worker = subprocess.Popen(
            [sys.executable, "-c", "import isolated_calls; isolated_calls.serve()"],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=self._stderr,
            env={**os.environ, "PYTHONPATH": path},
        )

    def call(self, name, *args):
        if self._worker is None:
            self._start()
        worker = self._worker
        try:
            _write_frame(worker.stdin, pickle.dumps((name, args)))
            ready, _, _ = select.select([worker.stdout], [], [], self._timeout)
            if not ready:
                raise TimeoutError
            return pickle.loads(_read_frame(worker.stdout))
        except (BrokenPipeError, EOFError, TimeoutError) as failure:
            last_words = self._stop()
            cause = "took too long" if isinstance(failure, TimeoutError) else "died"
            raise WorkerDied(
                f"{name}{args!r}: the worker {cause} (exit status {worker.returncode})\n"
                f"{last_words}"
            ) from None

    def _stop(self):
        worker, self._worker = self._worker, None
        if worker.poll() is None:
            worker.kill()
        worker.wait()
        worker.stdin.close()
        worker.stdout.close()
        self._stderr.seek(0)
        last_words = self._stderr.read()[-6000:].decode(errors="replace")
        self._stderr.close()
        return last_words

    def close(self):
        if self._worker is not None:
            self._worker.stdin.close()
            self._worker.wait()
            self._worker.stdout.close()
            self._stderr.close()
            self._worker = None
