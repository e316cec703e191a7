#!/bin/sh
# Runs a Windows program under wine, for ctest and the build. Its output goes
# through files, copied out once wine returns: a console host that wine
# starts for a child of the program can outlive it, and it keeps the
# descriptors it was given. Holding files, it holds no pipe that ctest waits
# to see closed. Descriptors 3 to 9 are not handed on for the same reason.
dir="$(mktemp -d)" || exit 125
trap 'rm -rf "$dir"' EXIT
for fd in 3 4 5 6 7 8 9; do eval "exec $fd>&-"; done
wine "$@" >"$dir/out" 2>"$dir/err"
rc=$?
cat "$dir/out"
cat "$dir/err" >&2
exit $rc
