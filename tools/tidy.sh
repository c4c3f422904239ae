#!/usr/bin/env bash
# Runs clang-tidy over the program's source files and the shared test helpers, two at a
# time or $JOBS, with the compile commands of build directory $1. Test cases themselves are
# left out: straight-line test code gains little from the checks, and it would double the
# time. Prints only the findings; any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: tools/tidy.sh BUILD_DIR}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -p "$build" -j "${JOBS:-2}" -quiet "$(pwd)/(src|tests/support)/(?!.*_test\.cpp$)" \
  >"$log" 2>&1 || status=$?
# The runner echoes each command and clang counts what it suppressed; neither is a finding.
grep -v -E '^(clang-tidy(-[0-9]+)? |[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$)' "$log" || true
if [ "$status" -ne 0 ]; then
  echo "clang-tidy found problems (above)" >&2
fi
exit "$status"
