#!/usr/bin/env bash
# Start-up cost: times N runs of `kestl --version` and `kestl repo path` against N runs
# of /bin/true in a throwaway HOME, and prints the cost per run above /bin/true.
# Usage: bench/startup/run.sh [path/to/kestl] [runs]
set -euo pipefail
kestl=$(realpath "${1:-build/kestl}")
runs=${2:-200}
target_ms=3

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.dotfiles"

# Runs the command `runs` times in a clean environment and prints the total seconds.
time_runs() {
  local start end
  start=$(date +%s.%N)
  for ((i = 0; i < runs; i++)); do
    env -i HOME="$home" PATH=/usr/bin:/bin "$@" >/dev/null
  done
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}

calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }

baseline=$(time_runs /bin/true)
printf '%-22s %8s %12s\n' "command" "ms/run" "above true"
printf '%-22s %8.3f %12s\n' "/bin/true" "$(calc "$baseline * 1000 / $runs")" "-"
status=0
for args in "--version" "repo path"; do
  # shellcheck disable=SC2086 # the words are the arguments
  total=$(time_runs "$kestl" $args)
  per_run=$(calc "$total * 1000 / $runs")
  above=$(calc "($total - $baseline) * 1000 / $runs")
  ratio=$(calc "$total / $baseline")
  printf '%-22s %8.3f %9.3f ms  (%.1fx true)\n' "kestl $args" "$per_run" "$above" "$ratio"
  if awk -v a="$above" -v t="$target_ms" 'BEGIN { exit !(a > t) }'; then
    echo "  above the target of ${target_ms} ms per run"
    status=1
  fi
done
exit $status
