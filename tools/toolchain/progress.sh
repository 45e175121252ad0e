# shellcheck shell=bash
# Sourced by the scripts that make the toolchain root. A long step is either loud
# (debootstrap names every file) or silent (apt's install, minutes long): both are
# turned into a line per phase and, within one, the latest news at least every ten
# seconds, even when the step says nothing for a while.

# Reads records "PHASE|DETAIL" on standard input. A new PHASE prints "== PHASE";
# DETAIL is what the step is doing now, printed with the phase's elapsed time every
# ten seconds. A record with an empty PHASE is a message, printed at once.
follow_progress() {
    local phase='' detail='' line pending='' started=$SECONDS shown=$SECONDS
    while true; do
        # A read that times out mid-line keeps what it had; the line's rest follows.
        if IFS= read -r -t 1 line; then
            line=$pending$line
            pending=
            if [ -z "${line%%|*}" ]; then
                echo "   ${line#*|}"
                continue
            fi
            if [ "${line%%|*}" != "$phase" ]; then
                phase=${line%%|*}
                echo "== $phase"
                started=$SECONDS
                shown=$SECONDS
            fi
            detail=${line#*|}
        elif [ $? -gt 128 ]; then
            pending+=$line
        else
            return 0
        fi
        if [ -n "$phase" ] && ((SECONDS - shown >= 10)); then
            printf '   %ds: %s\n' $((SECONDS - started)) "$detail"
            shown=$SECONDS
        fi
    done
}
