"""Checks that the toolchain is the one the module is built for, and prints it."""

import platform
import subprocess
import sys

import numpy
import pybind11

if sys.version_info[:2] != (3, 14) or platform.python_implementation() != "CPython":
    this = f"{platform.python_implementation()} {platform.python_version()}"
    sys.exit(f"CPython 3.14 is needed; this is {this}")
if pybind11.version_info[0] != 3:
    sys.exit(f"pybind11 3.x is needed; this is {pybind11.__version__}")
compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True, check=True)
print(
    f"== CPython {platform.python_version()}, numpy {numpy.__version__}, "
    f"pybind11 {pybind11.__version__}, {compiler.stdout.splitlines()[0]}"
)
