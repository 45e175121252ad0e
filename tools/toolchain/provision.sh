#!/usr/bin/env bash
# Makes the toolchain root: Debian forky made with debootstrap, with the packages of
# packages.txt. The root is reused while the package list it was made from is unchanged.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=${ZELVANE_TOOLCHAIN_ROOT:-/var/cache/zelvane/toolchain-forky}
mirror=${ZELVANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
packages_file=$here/packages.txt
stamp=$root/.zelvane-packages

# One maker at a time; the others wait and then find the root ready.
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9

if [ -f "$stamp" ] && cmp -s "$stamp" "$packages_file"; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "The toolchain root at $root needs to be made as root; run 'make test' as root, or give the machine all that it needs (tools/toolchain/host-python.sh names what is missing) and run it without root." >&2
    exit 1
fi

if [ ! -x /usr/sbin/debootstrap ]; then
    echo "== installing debootstrap on the host"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
fi

packages=$(sed -e 's/#.*//' "$packages_file" | xargs)
work=$root.new
rm -rf "$work"

echo "== making the toolchain root at $root (a few minutes, once)"
debootstrap --variant=minbase forky "$work" "$mirror" /usr/share/debootstrap/scripts/sid

# apt's maintainer scripts want /proc; a private mount namespace drops the mount
# however this script ends.
echo "== installing: $packages"
unshare --mount --propagation private -- bash -euo pipefail -c '
    mount -t proc proc "$1/proc"
    # The mirror may serve a frozen snapshot whose Release date has passed; the
    # signatures are still checked.
    echo "Acquire::Check-Valid-Until \"false\";" > "$1/etc/apt/apt.conf.d/99valid-until"
    chroot "$1" apt-get update -qq
    chroot "$1" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends ${@:2} >/dev/null
    chroot "$1" apt-get clean
' provision "$work" $packages

cp "$packages_file" "$work/.zelvane-packages"
rm -rf "$root"
mv "$work" "$root"
echo "== toolchain root ready"
