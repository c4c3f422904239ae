#!/usr/bin/env bash
# Runs every fuzz harness built in build directory $1 for $2 seconds each (default 60), on a
# fresh corpus in a temporary directory that starts from fuzz/seeds/<name>; nothing new is
# written into the repository. Prints one line per harness. A failing harness leaves its log and
# the input that failed in a kept directory, whose paths are printed; the run then fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:?usage: tools/fuzz.sh BUILD_DIR [SECONDS]}")
seconds=${2:-60}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
for seeds in fuzz/seeds/*/; do
  name=$(basename "$seeds")
  corpus=$work/$name
  mkdir "$corpus"
  artifacts=$(mktemp -d)
  log=$artifacts/$name.log
  if "$build/fuzz/kestl_fuzz_$name" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$artifacts/" >"$log" 2>&1; then
    echo "$name: $(grep -E '^Done [0-9]+ runs' "$log" || echo finished)"
    rm -rf "$artifacts"
  else
    echo "$name: FAILED"
    grep -E -A40 'ERROR|runtime error|property failed' "$log" | head -60 || true
    for input in "$artifacts"/*-*; do
      if [[ -e $input ]]; then
        echo "$name: failing input $input"
      fi
    done
    echo "$name: full log $log"
    failed+=("$name")
  fi
  rm -rf "$corpus"
done
if ((${#failed[@]})); then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
