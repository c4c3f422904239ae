#!/usr/bin/env bash
# Runs clang-tidy over the program's source files and the shared test helpers, two at a
# time or $JOBS, with the compile commands of build directory $1. Test cases themselves are
# left out: straight-line test code gains little from the checks, and it would double the
# time. Prints only the findings; any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: tools/tidy.sh BUILD_DIR}
jobs=${JOBS:-2}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0
run-clang-tidy -p "$build" -j "$jobs" -quiet "$(pwd)/(src|tests/support)/(?!.*_test\.cpp$)" \
  >"$logs/sources.log" 2>&1 || status=$?
# Several test helpers are headers alone, which no compile command names and HeaderFilterRegex
# leaves out: each helper header is checked on its own, with a command clang-tidy borrows from a
# neighbouring file. One log each, so that findings of parallel runs do not interleave.
export build logs
printf '%s\0' tests/support/*.hpp | xargs -0 -P "$jobs" -I{} bash -c \
  'clang-tidy -p "$build" -quiet "$1" >"$logs/header-$(basename "$1").log" 2>&1' _ {} ||
  status=$?
# The runner echoes each command and clang counts what it suppressed; neither is a finding.
cat "$logs"/*.log |
  grep -v -E '^(clang-tidy(-[0-9]+)? |[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$)' || true
if [ "$status" -ne 0 ]; then
  echo "clang-tidy found problems (above)" >&2
fi
exit "$status"
