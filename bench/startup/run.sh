#!/usr/bin/env bash
# Start-up cost: runs `kestl --version`, `kestl repo path` and `kestl status` on an empty
# repository in turns with /bin/true (bench/startup/spawn_time.cpp spawns each directly, in a
# throwaway HOME and a clean environment) and prints each one's median time and its cost above
# /bin/true. Fails when a command costs more than 1 ms above /bin/true.
# Usage: bench/startup/run.sh [path/to/kestl] [rounds]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
kestl=$(realpath "${1:-$source_dir/build-release/kestl}")
rounds=${2:-300}
max_above_us=1000

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
c++ -O2 -std=c++20 -o "$work/spawn_time" "$source_dir/bench/startup/spawn_time.cpp"
mkdir -p "$work/home/.dotfiles"

env -i HOME="$work/home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$work/spawn_time" "$rounds" \
  -- /bin/true -- "$kestl" --version -- "$kestl" repo path -- "$kestl" status >"$work/times"

status=0
read -r baseline _ _ <"$work/times"
printf '%-22s %9s %12s\n' "command" "median ms" "above true"
while read -r median _ command; do
  shown=${command/#$kestl/kestl}
  if [[ $command == /bin/true ]]; then
    printf '%-22s %9.3f %12s\n' "$shown" "$(awk -v t="$median" 'BEGIN { print t / 1000 }')" "-"
    continue
  fi
  above=$((median - baseline))
  printf '%-22s %9.3f %9.3f ms  (%.2fx true)\n' "$shown" \
    "$(awk -v t="$median" 'BEGIN { print t / 1000 }')" \
    "$(awk -v t="$above" 'BEGIN { print t / 1000 }')" \
    "$(awk -v a="$median" -v b="$baseline" 'BEGIN { print a / b }')"
  if ((above > max_above_us)); then
    echo "  $shown costs more than $((max_above_us / 1000)) ms above /bin/true"
    status=1
  fi
done <"$work/times"
exit $status
