#!/bin/sh
# Runs one test program of the Windows build under Wine. A Windows program
# under Wine writes nothing to a redirected standard output, so QtTest
# writes its log into a file, shown here whatever the outcome.
exe=$1
shift
log=$(mktemp "${TMPDIR:-/tmp}/wine-test.XXXXXX")
trap 'rm -f "$log"' EXIT
WINEDEBUG=${WINEDEBUG:--all} wine "$exe" -o "$log,txt" "$@"
status=$?
cat "$log"
exit $status
