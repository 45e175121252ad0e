#!/usr/bin/env bash
# Runs a command in the current directory with the toolchain: the host's own when it
# has all that `make test` needs, else inside the cached forky root (made on first
# use). In the root, the checkout, the current directory and each folder given with
# --mount appear at their own paths; folders of the system (/usr, /etc, /var, ...)
# stay the root's own. The toolchain's banner goes to standard error, and the
# command's status is run.sh's.
#
#     tools/toolchain/run.sh [--mount DIR]... COMMAND [ARG]...
#
# The command sees ZELVANE_IN_TOOLCHAIN=1 and PYTHON, the toolchain's Python; in the
# root it sees no other variable of the caller's environment but CI and TERM.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/../.." && pwd)
root=${ZELVANE_TOOLCHAIN_ROOT:-/var/cache/zelvane/toolchain-forky}

folders=("$checkout" "$PWD")
while [ "${1:-}" = --mount ]; do
    folders+=("$(cd -- "$2" && pwd)")
    shift 2
done

if host_python=$("$here/host-python.sh"); then
    "$host_python" "$here/versions.py" >&2
    exec env PYTHON="$host_python" ZELVANE_IN_TOOLCHAIN=1 "$@"
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "This needs CPython 3.14 with numpy, pybind11 3.x and the test tools, or root to provision them into $root; $host_python." >&2
    exit 1
fi

"$here/provision.sh"

# Each folder once, outermost first, and none inside another.
mounts=()
while IFS= read -r folder; do
    case $folder in
        / | /bin | /bin/* | /boot | /boot/* | /dev | /dev/* | /etc | /etc/* | \
            /lib | /lib/* | /lib32 | /lib32/* | /lib64 | /lib64/* | /libx32 | /libx32/* | \
            /proc | /proc/* | /run | /run/* | /sbin | /sbin/* | /sys | /sys/* | \
            /usr | /usr/* | /var | /var/*) continue ;;
    esac
    if [ ${#mounts[@]} -gt 0 ] && [[ $folder == "${mounts[-1]}"/* ]]; then
        continue
    fi
    mounts+=("$folder")
done < <(printf '%s\n' "${folders[@]}" | sort -u)

# In a private mount namespace the mounts vanish with the last process in it,
# however the command ends (failure, Ctrl-C or kill).
exec unshare --mount --propagation private -- bash -euo pipefail -c '
    root=$1 workdir=$2 versions=$3
    shift 3
    while [ "$1" != -- ]; do
        mkdir -p "$root$1"
        mount --rbind "$1" "$root$1"
        shift
    done
    shift
    mount -t proc proc "$root/proc"
    mount -t tmpfs tmpfs "$root/dev/shm" 2>/dev/null || true
    exec chroot "$root" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/root LANG=C.UTF-8 \
        CI="${CI:-}" TERM="${TERM:-dumb}" PYTHON=python3 ZELVANE_IN_TOOLCHAIN=1 \
        bash -euo pipefail -c "cd \"\$0\" && python3 \"\$1\" >&2 && shift && exec \"\$@\"" \
        "$workdir" "$versions" "$@"
' run-in-toolchain "$root" "$PWD" "$here/versions.py" "${mounts[@]}" -- "$@"
