#!/usr/bin/env bash
# Checks that this host has all that `make test` needs: CPython 3.14 (python3.14 or
# python3) with numpy, pybind11 3.x and the test and packaging modules, CMake, a C++
# compiler and GoogleTest. Prints that Python's path if so; otherwise prints one
# sentence naming what is missing and exits 1.
set -uo pipefail

python=
for candidate in python3.14 python3; do
    if command -v "$candidate" >/dev/null 2>&1 &&
        "$candidate" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 14))' 2>/dev/null; then
        python=$(command -v "$candidate")
        break
    fi
done
if [ -z "$python" ]; then
    echo "this host has no CPython 3.14 (python3.14 or python3)"
    exit 1
fi

missing_modules='
import importlib.util
for name in ("numpy", "pybind11", "pytest", "hypothesis", "mypy", "pip", "venv",
             "scikit_build_core", "pybind11_stubgen"):
    if importlib.util.find_spec(name) is None:
        print(name)
if importlib.util.find_spec("pybind11") is not None:
    import pybind11
    if pybind11.version_info[0] != 3:
        print(f"pybind11 3.x (not {pybind11.__version__})")
'
mapfile -t missing < <("$python" -c "$missing_modules")
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
if ! command -v c++ >/dev/null 2>&1; then
    missing+=("a C++ compiler (c++)")
elif ! echo '#include <gtest/gtest.h>' | c++ -x c++ -E -o /dev/null - 2>/dev/null; then
    missing+=("GoogleTest (gtest/gtest.h)")
fi

if [ ${#missing[@]} -gt 0 ]; then
    printf -v list '%s, ' "${missing[@]}"
    echo "this host's CPython 3.14 ($python) lacks what make test needs: ${list%, }"
    exit 1
fi
echo "$python"
