#!/usr/bin/env bash
# Installs Debian packages (and what they depend on) into a toolchain root with apt,
# printing a line per phase (package lists, download, install) and the install's
# progress at least every ten seconds.
#
#     tools/toolchain/apt-install.sh ROOT PACKAGE...
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/progress.sh"

# The mounts below vanish with a private mount namespace, however the script ends.
if [ "${1:-}" != --in-private-namespace ]; then
    exec unshare --mount --propagation private -- "$0" --in-private-namespace "$@"
fi
root=$2
shift 2

# apt's maintainer scripts want /proc. With terminals of its own, apt runs dpkg on
# one and keeps dpkg's output, and that of the maintainer scripts, in its log
# (var/log/apt/term.log) instead of writing it, and errors about the log, to stderr.
mount -t proc proc "$root/proc"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"

# The mirror may serve a frozen snapshot whose Release date has passed; the
# signatures are still checked.
echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99valid-until"

echo "== fetching the package lists"
chroot "$root" apt-get update -qq

apt_install=(chroot "$root" env DEBIAN_FRONTEND=noninteractive
    apt-get install -y -qq --no-install-recommends)
# The plan's installs read "Inst NAME (VERSION ...)", and its upgrades "Inst NAME [OLD] (NEW ...)".
if ! plan=$("${apt_install[@]}" --simulate "$@"); then
    echo "apt found no way to install $* in the root at $root" >&2
    exit 1
fi
count=$(grep -c '^Inst ' <<<"$plan" || true)
upgrades=$(grep '^Inst [^ ]* \[' <<<"$plan" | cut -d' ' -f2 | xargs || true)
if [ -n "$upgrades" ]; then
    echo "   apt upgrades what the new packages need: $upgrades"
fi

# apt's status lines ("dlstatus:FILE:PERCENT:TEXT", "pmstatus:PACKAGE:PERCENT:TEXT")
# become records for follow_progress; whatever apt writes to stderr is a message.
to_progress_records() {
    local kind percent text
    while IFS= read -r line; do
        kind=${line%%:*}
        IFS=: read -r _ _ percent text <<<"$line"
        case $kind in
            dlstatus) echo "downloading $count packages|${percent%%.*}% of the download" ;;
            pmstatus) echo "installing $count packages|${percent%%.*}%: $text" ;;
            pmerror) echo "|error: ${line#pmerror:}" ;;
            pmconffile | media-change) ;;
            *) echo "|$line" ;;
        esac
    done
}

if ! "${apt_install[@]}" -o APT::Status-Fd=3 "$@" 3>&1 2>&1 >/dev/null |
    to_progress_records | follow_progress; then
    echo "apt could not install $*; the output of dpkg and of the packages' scripts is in $root/var/log/apt/term.log" >&2
    exit 1
fi
chroot "$root" apt-get clean
