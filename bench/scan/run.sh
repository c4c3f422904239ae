#!/usr/bin/env bash
# Scan speed: generates repositories of 10,000 and 100,000 files shaped like a dotfiles
# repository, times the managed-file scan (the kestl_scan_driver process) against `find` over
# the same tree (warm cache, median of several runs, alternating), and prints the ratio and
# the scan's peak memory. On the 10,000-file repository it also times `kestl list` and
# `kestl list --tree` (profile work active, output to /dev/null) against the same find runs.
# Then it times the scan of one small repository per pathological ignore pattern (names built
# to nearly match it, and some that match), which a matcher backtracking without limit would
# take minutes or more over, beside one with an ordinary pattern for reference.
# Fails when the 100,000-file scan is slower than find, any scan needs 100 MB or more, a list
# takes more than 1.5 times as long as find, or a pathological pattern's scan takes 100 ms or
# more (a scan is cut off after 10 s).
# Usage: bench/scan/run.sh [build-dir] [runs]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$source_dir/build}")
runs=${2:-7}
sizes=(10000 100000)
ratio_size=100000
max_ratio=1.0
max_memory_kib=$((100 * 1000 * 1000 / 1024))
list_size=10000
max_list_ratio=1.5
max_pattern_us=$((100 * 1000))
pattern_timeout_s=10

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$source_dir" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target kestl_scan_driver kestl >/dev/null
driver=$build/bench/scan/kestl_scan_driver

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/home" "$work/config/kestl"

# Prints the repository-relative paths of about $1 files: half in common/, a fifth each in
# profiles/work/ and profiles/laptop/, the rest legacy files at the root; nested
# .config/<app>/..., .local/share/<app>/... and .cache/<app>/... trees of ten files per
# directory with some logs and housekeeping files; and half as many git objects.
file_list() {
  awk -v n="$1" 'BEGIN {
    split("common/ profiles/work/ profiles/laptop/ -", storages, " ")
    split("50 20 20 10", shares, " ")
    for (s = 1; s <= 4; s++) {
      prefix = storages[s] == "-" ? "" : storages[s]
      want = int(n * shares[s] / 100)
      made = 0
      for (app = 0; made < want; app++) {
        top = app % 10 == 9 ? ".cache" : (app % 3 == 0 ? ".local/share" : ".config")
        for (d = 0; d < 5 && made < want; d++) {
          dir = prefix top "/app" app (d == 0 ? "" : "/sub" d)
          for (f = 0; f < 10 && made < want; f++) {
            made++
            if (f == 9) {
              name = "trace.log"
            } else if (f == 8 && app % 7 == 0) {
              name = ".DS_Store"
            } else if (f == 7 && d == 3) {
              name = "history"
            } else {
              name = "file" f ".conf"
            }
            print dir "/" name
          }
        }
      }
    }
    print ".bashrc"; print ".vimrc"; print ".profile"
    print ".gitignore"; print ".kestl/profiles.json"; print "common/.cache/keep"
    for (i = 0; i < n / 2; i++) {
      printf ".git/objects/%02x/%038d\n", i % 256, i
    }
  }'
}

# About twenty patterns of the kinds people write, one of them a re-include.
ignore_patterns() {
  cat <<'EOF'
# generated for the scan benchmark
*.log
*.bak
*.swo
*.pyc
__pycache__/
common/.cache/
!common/.cache/keep
.config/*/history
**/node_modules/
.local/share/*/state/
/profiles/laptop/.config/tmp*/
*.sqlite
*.lock
Cache/
CachedData/
.npm/
*.old
crash-*
**/logs/**
*.orig
EOF
}

# Patterns whose matching backtracks through every way of placing their stars, and for each the
# files of its repository (space-separated): names that nearly match and names that match. The
# first, an ordinary pattern over files like theirs, shows what such a scan costs anyway.
a80=$(printf 'a%.0s' {1..80})
a_dirs=$(printf 'a/%.0s' {1..39})a
pathological_patterns=(
  '*.log'
  'a*a*a*a*a*a*a*a*a*a*c*'
  '**/**/**/**/a*a*a*a*a*a*c*'
  '**/x/a*a*a*a*a*a*a*a*a*a*/y'
  "$(printf '**/%.0s' {1..40})q"
)
pathological_files=(
  "common/${a80}b common/${a80}c common/$a_dirs"
  "common/${a80}b common/${a80}c"
  "common/${a80}b common/$a_dirs common/${a80}c"
  "common/x/${a80}y common/x/$a80/zy common/x/$a80/y"
  "common/$a_dirs/xq common/$a_dirs/q"
)

# Creates a repository of about $2 files at $1.
generate() {
  local repo=$1 list=$work/list
  mkdir -p "$repo"
  file_list "$2" >"$list"
  ignore_patterns >"$repo/.kestlignore"
  grep / "$list" | sed 's|/[^/]*$||' | sort -u | (cd "$repo" && xargs -d '\n' mkdir -p)
  (cd "$repo" && xargs -d '\n' touch <"$list")
}

# Runs the command and prints its wall time in microseconds.
time_us() {
  local start=${EPOCHREALTIME/./}
  "$@" >/dev/null
  echo $((${EPOCHREALTIME/./} - start))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

scan() { "$driver" "$1"; }
scan_with_timeout() { timeout "$pattern_timeout_s" "$driver" "$1"; }
find_files() { find "$1" -path "$1/.git" -prune -o -type f -print; }
kestl() {
  env -i HOME="$work/home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_CONFIG_HOME="$work/config" \
    "$build/kestl" "$@"
}
ms() { awk -v t="$1" 'BEGIN { printf "%.1f", t / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Makes $1 the repository kestl opens, with the profile work active, and keeps the count line
# of its list.
use_for_list() {
  printf '[core]\nrepo = "%s"\n' "$1" >"$work/config/kestl/config.toml"
  printf '{"active": "work", "profiles": {"work": {}, "laptop": {}}}' >"$1/.kestl/profiles.json"
  listed=$(kestl list | tail -n 1)
}

# Prints one list timing ($2 microseconds, label $1) against the find time; fails the run when
# it is above the target.
report_list() {
  local list_ratio
  list_ratio=$(ratio "$2" "$list_find_us")
  printf '%-18s %10s %10s %7s\n' "$1" "$(ms "$2")" "$(ms "$list_find_us")" "$list_ratio"
  if awk -v r="$list_ratio" -v m="$max_list_ratio" 'BEGIN { exit !(r > m) }'; then
    echo "  $1 is above ${max_list_ratio}x the find time"
    status=1
  fi
}

status=0
printf '%8s %8s %10s %10s %7s %10s\n' files managed "scan ms" "find ms" ratio "peak MB"
for size in "${sizes[@]}"; do
  repo=$work/repo-$size
  generate "$repo" "$size"
  read -r managed peak_kib < <(scan "$repo")
  find_files "$repo" >/dev/null
  with_list=$((size == list_size))
  if ((with_list)); then
    use_for_list "$repo"
  fi
  scan_times=() find_times=() list_times=() tree_times=()
  for ((i = 0; i < runs; i++)); do
    scan_times+=("$(time_us scan "$repo")")
    find_times+=("$(time_us find_files "$repo")")
    if ((with_list)); then
      list_times+=("$(time_us kestl list)")
      tree_times+=("$(time_us kestl list --tree)")
    fi
  done
  scan_us=$(median "${scan_times[@]}")
  find_us=$(median "${find_times[@]}")
  ratio=$(ratio "$scan_us" "$find_us")
  if ((with_list)); then
    list_us=$(median "${list_times[@]}") tree_us=$(median "${tree_times[@]}")
    list_find_us=$find_us
  fi
  printf '%8d %8d %10.1f %10.1f %7s %10.1f\n' "$size" "$managed" \
    "$(awk -v t="$scan_us" 'BEGIN { print t / 1000 }')" \
    "$(awk -v t="$find_us" 'BEGIN { print t / 1000 }')" "$ratio" \
    "$(awk -v k="$peak_kib" 'BEGIN { print k * 1024 / 1e6 }')"
  if ((size == ratio_size)) && awk -v r="$ratio" -v m="$max_ratio" 'BEGIN { exit !(r > m) }'; then
    echo "  slower than find: ratio above $max_ratio"
    status=1
  fi
  if ((peak_kib >= max_memory_kib)); then
    echo "  peak memory of 100 MB or more"
    status=1
  fi
done

echo
echo "kestl list on $list_size files, $listed (median of $runs runs, against the same find runs)"
printf '%-18s %10s %10s %7s\n' command "kestl ms" "find ms" ratio
report_list "kestl list" "$list_us"
report_list "kestl list --tree" "$tree_us"

echo
echo "pathological ignore patterns (median of $runs scans of a few files each)"
printf '%10s  %s\n' "scan ms" pattern
for i in "${!pathological_patterns[@]}"; do
  pattern=${pathological_patterns[i]}
  repo=$work/pathological-$i
  mkdir -p "$repo"
  printf '%s\n' "$pattern" >"$repo/.kestlignore"
  read -ra files <<<"${pathological_files[i]}"
  for file in "${files[@]}"; do
    mkdir -p "$repo/$(dirname "$file")"
    touch "$repo/$file"
  done
  pattern_times=()
  for ((r = 0; r < runs; r++)); do
    pattern_times+=("$(time_us scan_with_timeout "$repo")")
  done
  pattern_us=$(median "${pattern_times[@]}")
  printf '%10s  %s\n' "$(ms "$pattern_us")" "$pattern"
  if ((pattern_us >= max_pattern_us)); then
    echo "  100 ms or more"
    status=1
  fi
done
exit $status
