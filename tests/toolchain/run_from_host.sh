#!/usr/bin/env bash
# Runs code from the host as a user does, through `make run` and tools/with-module.sh:
# the script sees the host's folders at their own paths, `python` is the CPython 3.14
# that python3 is, and the packages of a local list are there, installed once. Inside
# the toolchain root these tools do not enter it again, so this runs on the host.
set -uo pipefail

checkout=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d /tmp/zelvane-host-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0

# Runs COMMAND, showing its output only when it fails.
check() {
    local name=$1
    shift
    if "$@" >"$scratch/output" 2>&1; then
        echo "ok: $name"
        passed=$((passed + 1))
    else
        echo "FAILED: $name"
        sed 's/^/    /' "$scratch/output"
        failed=$((failed + 1))
    fi
}

# The folder is in /tmp, which the root has one of its own of, and neither the
# command line nor the current directory names it.
script_in_host_folders() {
    echo "from the host" >"$scratch/input.txt"
    make -C "$checkout" --no-print-directory run CMD="python -" <<PYTHON || return 1
import os, shutil, sys
from pathlib import Path
import _zelvane_core

assert sys.implementation.name == "cpython" and sys.version_info[:2] == (3, 14), sys.version
assert os.path.realpath(sys.executable) == os.path.realpath(shutil.which("python3"))
assert Path.home() == Path("$HOME"), Path.home()
folder = Path("$scratch")
assert (folder / "input.txt").read_text() == "from the host\n"
(folder / "output.txt").write_text("from the script\n")
PYTHON
    [ "$(cat "$scratch/output.txt")" = "from the script" ]
}

# A package that nothing in the root needs, imported from pure Python, stays in the
# shared root once installed: the first run on a fresh root installs it, every later
# one must not call apt again.
local_package_installed_once() {
    printf '# for the tests\npython3-termcolor\n' >"$scratch/local-packages.txt"
    local run
    for run in first second; do
        ZELVANE_LOCAL_PACKAGES=$scratch/local-packages.txt \
            "$checkout/tools/with-module.sh" python3 -c 'import termcolor' 2>"$scratch/$run.err" ||
            { cat "$scratch/$run.err"; return 1; }
    done
    if grep -n 'local packages' "$scratch/second.err"; then
        echo "the second run installed the local packages again"
        return 1
    fi
}

check "a script run with make run reads and writes a host folder that it alone names, with python as python3" \
    script_in_host_folders
if "$checkout/tools/toolchain/host-python.sh" >/dev/null; then
    echo "skipped: local packages (this host's own CPython 3.14 runs the code, without the toolchain root)"
else
    check "the packages of a local list are installed into the root once" \
        local_package_installed_once
fi
echo "host side: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
