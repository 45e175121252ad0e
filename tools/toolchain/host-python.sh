#!/usr/bin/env bash
# Prints the host's CPython 3.14 when it has numpy and pybind11 3.x, else nothing.
for python in python3.14 python3; do
    if command -v "$python" >/dev/null 2>&1 && "$python" -c '
import sys, numpy, pybind11
sys.exit(not (sys.version_info[:2] == (3, 14) and pybind11.version_info[0] == 3))
' >/dev/null 2>&1; then
        command -v "$python"
        exit 0
    fi
done
