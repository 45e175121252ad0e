#!/usr/bin/env bash
# Runs a command in the checkout with the toolchain: the host's own when it has
# CPython 3.14 with numpy and pybind11 3.x, else inside the cached forky root
# (made on first use), with the checkout bind-mounted at its own path.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/../.." && pwd)
root=${ZELVANE_TOOLCHAIN_ROOT:-/var/cache/zelvane/toolchain-forky}

host_python=$("$here/host-python.sh")
if [ -n "$host_python" ]; then
    cd "$checkout"
    "$host_python" tools/toolchain/versions.py
    exec env PYTHON="$host_python" "$@"
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "This needs CPython 3.14 with numpy and pybind11 3.x (for example from Debian forky: python3 python3-numpy pybind11-dev), or root to provision them into $root." >&2
    exit 1
fi

"$here/provision.sh"

# In a private mount namespace the mounts vanish with the last process in it,
# however the command ends (failure, Ctrl-C or kill).
exec unshare --mount --propagation private -- bash -euo pipefail -c '
    root=$1 checkout=$2
    shift 2
    mkdir -p "$root$checkout"
    mount --bind "$checkout" "$root$checkout"
    mount -t proc proc "$root/proc"
    mount -t tmpfs tmpfs "$root/dev/shm" 2>/dev/null || true
    exec chroot "$root" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/root LANG=C.UTF-8 \
        CI="${CI:-}" TERM="${TERM:-dumb}" PYTHON=python3 \
        bash -euo pipefail -c "cd \"\$0\" && python3 tools/toolchain/versions.py && exec \"\$@\"" \
        "$checkout" "$@"
' run-in-toolchain "$root" "$checkout" "$@"
