"""The machine a run measures on: its processor, as the system names it, its cores
and what its memory costs."""

import os
import resource

import _zelvane_bench as zb

CPUINFO_FIELDS = {"model name": "processor", "cpu family": "family", "model": "model"}


def processor():
    """The name, family and model of the first processor in /proc/cpuinfo (None for
    what it does not say)."""
    found = dict.fromkeys(CPUINFO_FIELDS.values())
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            field, _, value = line.partition(":")
            key = CPUINFO_FIELDS.get(field.strip())
            if key is not None and found[key] is None:
                found[key] = value.strip()
    return found


def describe():
    """The processor, the number of cores and what memory costs: the streaming read of
    512 MiB in ns per byte, the first touch of a fresh 4 KiB page and one addition of
    a dependent chain, in ns."""
    return processor() | {
        "cores": os.cpu_count(),
        "stream_read_ns_per_byte": zb.stream_read_ns_per_byte(1 << 29, 3),
        "first_touch_ns": zb.first_touch_ns_per_page(16384),
        "dependent_add_ns": zb.dependent_add_ns(100_000_000, 3),
    }


def load():
    """The load average over the last minute."""
    return os.getloadavg()[0]


def process_peak_bytes():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
