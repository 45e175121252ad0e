#!/usr/bin/env bash
# Runs a command with _zelvane_core importable, on any host, and exits with the
# command's status. It builds the module in build/ when needed (the build's output
# goes to standard error), then runs the command in the current directory, with the
# toolchain's CPython 3.14 as python3. Inside the toolchain root, the current
# directory, every folder an argument names and the folder of every file it names
# (a new one too, and also after `--option=`) appear at their own paths, and so do the
# folders of the caller's PYTHONPATH, which the command keeps after build/python.
#
#     tools/with-module.sh python3 path/to/script.py [ARG]...
#     tools/with-module.sh python3
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/.." && pwd)

if [ -z "${ZELVANE_IN_TOOLCHAIN:-}" ]; then
    mounts=()
    for argument in "$@"; do
        for path in "$argument" "${argument#*=}"; do
            if [ -d "$path" ]; then
                mounts+=(--mount "$path")
            elif [ -d "$(dirname -- "$path")" ]; then
                mounts+=(--mount "$(dirname -- "$path")")
            fi
        done
    done
    IFS=: read -ra python_path <<<"${PYTHONPATH:-}"
    for folder in "${python_path[@]}"; do
        if [ -d "$folder" ]; then
            mounts+=(--mount "$folder")
        fi
    done
    # The toolchain root starts from an empty environment.
    exec "$here/toolchain/run.sh" "${mounts[@]}" \
        env PYTHONPATH="${PYTHONPATH:-}" "$here/with-module.sh" "$@"
fi

make -C "$checkout" --no-print-directory --silent module >&2
# A host whose python3 is not its CPython 3.14 still runs this python3 for it.
if [ "$(command -v python3)" != "$(command -v "$PYTHON")" ]; then
    mkdir -p "$checkout/build/bin"
    ln -sfn "$(command -v "$PYTHON")" "$checkout/build/bin/python3"
    PATH=$checkout/build/bin:$PATH
fi
PYTHONPATH=$checkout/build/python${PYTHONPATH:+:$PYTHONPATH} exec "$@"
