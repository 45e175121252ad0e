#!/usr/bin/env bash
# Runs a command in the current directory with the toolchain: the host's own when it
# has all that `make test` needs, else inside the cached forky root (made on first
# use, its local packages installed then too). In the root, the checkout and the
# current directory appear at their own paths, and the rest of the root is its own,
# HOME=/root included, so that the goals of make see the same toolchain on every host.
# With --host-folders, the command sees the host's paths as on the host instead: every
# top-level folder of the host but the system's (/usr, /etc, /var, /lib*, ...) appears
# at its own path, the root's /tmp, /root, /home, /opt, ... giving way to the host's,
# and HOME is the caller's. The toolchain's banner and the making of the root go to
# standard error, and the command's status is run.sh's.
#
#     tools/toolchain/run.sh [--host-folders] COMMAND [ARG]...
#
# The command sees ZELVANE_IN_TOOLCHAIN=1 and PYTHON, the toolchain's Python; in the
# root it sees no other variable of the caller's environment but CI and TERM (and HOME
# with --host-folders).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/../.." && pwd)
root=${ZELVANE_TOOLCHAIN_ROOT:-/var/cache/zelvane/toolchain-forky}

host_folders=false
if [ "${1:-}" = --host-folders ]; then
    host_folders=true
    shift
fi

if host_python=$("$here/host-python.sh"); then
    "$host_python" "$here/versions.py" >&2
    exec env PYTHON="$host_python" ZELVANE_IN_TOOLCHAIN=1 "$@"
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "This needs CPython 3.14 with numpy, pybind11 3.x and the test tools, or root to provision them into $root; $host_python." >&2
    exit 1
fi

"$here/provision.sh" >&2

# The root's system: its own whatever the host has there.
system_folder() {
    local top=${1#/}
    case /${top%%/*} in
        / | /bin | /boot | /dev | /etc | /lib* | /proc | /run | /sbin | /sys | /usr | /var | \
            /*.usr-is-merged) return 0 ;;
    esac
    return 1
}

home=/root
folders=()
if $host_folders; then
    for folder in /*; do
        if [ -d "$folder" ] && ! system_folder "$folder"; then
            folders+=("$folder")
        fi
    done
    if [ -n "${HOME:-}" ] && ! system_folder "$HOME"; then
        home=$HOME
    fi
else
    # Each folder once, and none inside another.
    while IFS= read -r folder; do
        if system_folder "$folder"; then
            continue
        fi
        if [ ${#folders[@]} -gt 0 ] && [[ $folder == "${folders[-1]}"/* ]]; then
            continue
        fi
        folders+=("$folder")
    done < <(printf '%s\n' "$checkout" "$PWD" | sort -u)
fi

# In a private mount namespace the mounts vanish with the last process in it,
# however the command ends (failure, Ctrl-C or kill). The inner script expands its
# own arguments, so it is quoted whole.
# shellcheck disable=SC2016
exec unshare --mount --propagation private -- bash -euo pipefail -c '
    root=$1 workdir=$2 versions=$3 home=$4
    shift 4
    while [ "$1" != -- ]; do
        mkdir -p "$root$1"
        mount --rbind "$1" "$root$1"
        shift
    done
    shift
    mount -t proc proc "$root/proc"
    mount -t tmpfs tmpfs "$root/dev/shm" 2>/dev/null || true
    exec chroot "$root" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" LANG=C.UTF-8 \
        CI="${CI:-}" TERM="${TERM:-dumb}" PYTHON=python3 ZELVANE_IN_TOOLCHAIN=1 \
        bash -euo pipefail -c "cd \"\$0\" && python3 \"\$1\" >&2 && shift && exec \"\$@\"" \
        "$workdir" "$versions" "$@"
' run-in-toolchain "$root" "$PWD" "$here/versions.py" "$home" "${folders[@]}" -- "$@"
