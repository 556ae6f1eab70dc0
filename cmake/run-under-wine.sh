#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine in a throwaway prefix: run-under-wine.sh PREFIX PROGRAM [ARGS...]
set -euo pipefail
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all
# No Mono or Gecko: the prefix is for console programs only, and their installers would prompt.
export WINEDLLOVERRIDES="mscoree,mshtml="

wine="${VELMORA_WINE:-}"
if [ -z "$wine" ]; then
    if [ -x /usr/lib/wine/wine64 ]; then
        wine=/usr/lib/wine/wine64
    else
        wine="$(command -v wine64 || command -v wine)"
    fi
fi

# The first run creates the prefix; a lock keeps parallel tests from creating it twice.
if [ ! -e "$WINEPREFIX/.velmora-ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -e "$WINEPREFIX/.velmora-ready" ]; then
            "$wine" wineboot --init >/dev/null 2>&1
            touch "$WINEPREFIX/.velmora-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi

# Wine leaves its server and services running for a while, holding whatever output they were
# given; a caller that reads the program's output through a pipe (CTest) would wait for them. So
# the program writes into files, which are passed on once it has finished.
out="$(mktemp "${TMPDIR:-/tmp}/velmora-wine.XXXXXX")"
err="$(mktemp "${TMPDIR:-/tmp}/velmora-wine.XXXXXX")"
trap 'rm -f "$out" "$err"' EXIT
# Every program run here writes something when it runs at all; now and then, with many tests
# starting at once, Wine gives up before the program starts: a failure status and no output, or
# only the Wine client's own complaint that its server went away ("wine client error:..."). Only
# those cases are tried again: a program that ran keeps its result.
status=0
for attempt in 1 2 3; do
    status=0
    "$wine" "$@" >"$out" 2>"$err" </dev/null || status=$?
    if [ "$status" -eq 0 ] || [ -s "$out" ]; then break; fi
    if [ -s "$err" ] && grep -qv '^wine client error:' "$err"; then break; fi
    echo "run-under-wine: $1 did not start (status $status, no output of its own); attempt $attempt" >&2
    sleep 1
done
cat "$out"
cat "$err" >&2
exit "$status"
