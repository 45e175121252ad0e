#!/usr/bin/env bash
# Makes the toolchain root: Debian forky made with debootstrap, with the packages of
# packages.txt. The root is reused while the package list it was made from is
# unchanged. Then installs the packages of the local list (local-packages.txt beside
# this file, or the file ZELVANE_LOCAL_PACKAGES names) that the root has not had yet.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/progress.sh"
root=${ZELVANE_TOOLCHAIN_ROOT:-/var/cache/zelvane/toolchain-forky}
mirror=${ZELVANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
packages_file=$here/packages.txt
local_packages_file=${ZELVANE_LOCAL_PACKAGES:-$here/local-packages.txt}
stamp=$root/.zelvane-packages
local_stamp=$root/.zelvane-local-packages

# One maker at a time; the others wait and then find the root ready.
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9

need_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "The toolchain root at $root needs to be $1 as root; run 'make test' as root, or give the machine all that it needs (tools/toolchain/host-python.sh names what is missing) and run it without root." >&2
        exit 1
    fi
}

# debootstrap names each of its files as it fetches, unpacks and configures it.
base_system_records() {
    local line
    while IFS= read -r line; do
        case $line in
            "I: Retrieving "* | "I: Validating "*) echo "downloading the base system|${line#I: }" ;;
            "I: Extracting "* | "I: Installing "* | "I: Unpacking "* | "I: Configuring "*)
                echo "installing the base system|${line#I: }" ;;
            "I: "*) ;;
            *) echo "|$line" ;;
        esac
    done
}

make_root() {
    need_root made
    if [ ! -x /usr/sbin/debootstrap ]; then
        echo "== installing debootstrap on the host"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
    fi

    local packages work=$root.new started=$SECONDS
    read -r -a packages <<<"$(sed -e 's/#.*//' "$packages_file" | xargs)"
    rm -rf "$work"

    echo "== making the toolchain root at $root (3-5 minutes, more on a busy machine; once)"
    debootstrap --variant=minbase forky "$work" "$mirror" /usr/share/debootstrap/scripts/sid 2>&1 |
        base_system_records | follow_progress
    "$here/apt-install.sh" "$work" "${packages[@]}"

    cp "$packages_file" "$work/.zelvane-packages"
    rm -rf "$root"
    mv "$work" "$root"
    local elapsed=$((SECONDS - started))
    echo "== toolchain root ready, made in $((elapsed / 60)) min $((elapsed % 60)) s"
}

# The root remembers which local packages it has had, so that each is installed once
# and later runs cost nothing; a package taken off the list stays until the root is
# made again.
install_local_packages() {
    local package missing=()
    for package in $(sed -e 's/#.*//' "$local_packages_file" | xargs -n1 | sort -u); do
        if ! grep -qxF -- "$package" "$local_stamp" 2>/dev/null; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    need_root changed
    echo "== installing the local packages of $local_packages_file: ${missing[*]}"
    "$here/apt-install.sh" "$root" "${missing[@]}"
    printf '%s\n' "${missing[@]}" >>"$local_stamp"
}

if [ ! -f "$stamp" ] || ! cmp -s "$stamp" "$packages_file"; then
    make_root
fi
if [ -f "$local_packages_file" ]; then
    install_local_packages
fi
