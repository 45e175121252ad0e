#!/usr/bin/env bash
# Runs a command with _zelvane_core and zelvane_core importable, on any host, and exits with the
# command's status. It builds the modules in build/ when needed (the build's output
# goes to standard error), then runs the command in the current directory, with the
# toolchain's CPython 3.14 as python3 and as python. Inside the toolchain root the
# command sees the host's paths as on the host (tools/toolchain/run.sh --host-folders):
# every top-level folder but the system's, with HOME, the caller's PYTHONPATH (which
# the command keeps after build/python) and the packages of the local package list.
#
#     tools/with-module.sh python3 path/to/script.py [ARG]...
#     tools/with-module.sh python
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/.." && pwd)

if [ -z "${ZELVANE_IN_TOOLCHAIN:-}" ]; then
    # The toolchain root starts from an empty environment.
    exec "$here/toolchain/run.sh" --host-folders \
        env PYTHONPATH="${PYTHONPATH:-}" "$here/with-module.sh" "$@"
fi

make -C "$checkout" --no-print-directory --silent module >&2
# A host whose python3 or python is not its CPython 3.14 still runs that one for it.
linked=
toolchain_python=$(command -v "$PYTHON")
for name in python3 python; do
    if [ "$(readlink -f "$(command -v "$name" || true)")" != "$(readlink -f "$toolchain_python")" ]; then
        mkdir -p "$checkout/build/bin"
        ln -sfn "$toolchain_python" "$checkout/build/bin/$name"
        linked=$checkout/build/bin
    fi
done
PATH=${linked:+$linked:}$PATH
PYTHONPATH=$checkout/build/python${PYTHONPATH:+:$PYTHONPATH} exec "$@"
