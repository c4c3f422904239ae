#!/usr/bin/env bash
# Link speed: generates repositories of 1,000 and 10,000 shared files (nested .config/<app>/...,
# .local/share/<app>/... and .cache/<app>/... directories of ten files each) and times, with
# warm caches and the median of several alternating runs:
#   - `kestl apply` into an empty HOME against the floor (bench/link/floor.cpp: make missing
#     parents and one symlink per file) and GNU Stow (`stow --no-folding`);
#   - `kestl apply --check` and `kestl status` with everything linked against the floor's check
#     (lstat, readlink and compare per file) and Stow's re-check (`stow -n -R`);
#   - `kestl doctor` with everything linked against `kestl apply --check`.
# Prints every ratio and kestl's peak memory. Fails when, at 10,000 files, apply takes more than
# 1.5 times the floor's link time, apply --check or status more than 2 times the floor's check
# time, doctor more than 3 times apply --check, or kestl needs more than 20 MB.
# Usage: bench/link/run.sh [build-dir] [runs]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$source_dir/build}")
runs=${2:-7}
sizes=(1000 10000)
target_size=10000
max_link_ratio=1.5
max_check_ratio=2.0
max_doctor_ratio=3.0
max_memory_kib=$((20 * 1000 * 1000 / 1024))

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$source_dir" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target kestl >/dev/null
kestl=$build/kestl
if ! command -v stow >/dev/null; then
  apt-get install -y stow >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
c++ -O2 -std=c++20 -o "$work/floor" "$source_dir/bench/link/floor.cpp"
home=$work/home
mkdir -p "$work/config/kestl"

# Prints $1 HOME-relative paths: directories of ten files below .config, .local/share and
# .cache, with up to four sub-directories per application, and a few top-level dotfiles.
file_list() {
  awk -v n="$1" 'BEGIN {
    print ".bashrc"; print ".profile"; print ".vimrc"
    made = 3
    for (app = 0; made < n; app++) {
      top = app % 10 == 9 ? ".cache" : (app % 3 == 0 ? ".local/share" : ".config")
      for (d = 0; d < 5 && made < n; d++) {
        dir = top "/app" app (d == 0 ? "" : "/sub" d)
        for (f = 0; f < 10 && made < n; f++) {
          made++
          print dir "/file" f ".conf"
        }
      }
    }
  }'
}

# Creates the repository $1 with $2 files in common/ and writes the floor's list to $3.
generate() {
  local repo=$1 list=$3
  mkdir -p "$repo/common"
  file_list "$2" >"$work/rels"
  grep / "$work/rels" | sed 's|/[^/]*$||' | sort -u | (cd "$repo/common" && xargs -d '\n' mkdir -p)
  (cd "$repo/common" && xargs -d '\n' touch <"$work/rels")
  awk -v root="$repo/common/" '{ print $0 "\t" root $0 }' "$work/rels" >"$list"
}

# An empty HOME, with the removal of the old one written out so that its writeback does not
# land in the next timing.
fresh_home() {
  rm -rf -- "$home"
  mkdir "$home"
  sync
}

kestl_call=(env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_CONFIG_HOME="$work/config"
  "$kestl")
run_kestl() { "${kestl_call[@]}" "$@"; }
stow_link() { stow --no-folding -d "$1" -t "$home" common; }
# Simulation mode warns on standard error that it changes nothing.
stow_check() { stow -n -R --no-folding -d "$1" -t "$home" common 2>/dev/null; }

# Runs the command and prints its wall time in microseconds; a failing command fails the script.
time_us() {
  local start=${EPOCHREALTIME/./}
  "$@" >/dev/null
  echo $((${EPOCHREALTIME/./} - start))
}

# Runs the command and prints its peak resident memory in KiB.
peak_kib() {
  /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null
  cat "$work/peak"
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v t="$1" 'BEGIN { printf "%8.1f ms", t / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
above() { awk -v r="$1" -v m="$2" 'BEGIN { exit !(r > m) }'; }

status=0
for size in "${sizes[@]}"; do
  repo=$work/repo-$size list=$work/list-$size
  generate "$repo" "$size" "$list"
  printf '[core]\nrepo = "%s"\n' "$repo" >"$work/config/kestl/config.toml"

  apply=() floor_link=() stow_links=() stow_checks=() check=() status_times=() floor_check=()
  doctor=()
  for ((i = 0; i < runs; i++)); do
    fresh_home
    apply+=("$(time_us run_kestl apply)")
    fresh_home
    floor_link+=("$(time_us "$work/floor" link "$list" "$home")")
    fresh_home
    stow_links+=("$(time_us stow_link "$repo")")
    stow_checks+=("$(time_us stow_check "$repo")")
    fresh_home
    run_kestl apply --quiet >/dev/null
    sync
    "$work/floor" check "$list" "$home" >/dev/null # warms the caches for all three
    check+=("$(time_us run_kestl apply --check)")
    status_times+=("$(time_us run_kestl status)")
    doctor+=("$(time_us run_kestl doctor)")
    floor_check+=("$(time_us "$work/floor" check "$list" "$home")")
  done
  linked=$("$work/floor" check "$list" "$home")
  if ((linked != size)); then
    echo "kestl linked $linked of $size files"
    exit 1
  fi
  check_kib=$(peak_kib "${kestl_call[@]}" apply --check)
  status_kib=$(peak_kib "${kestl_call[@]}" status)
  fresh_home
  apply_kib=$(peak_kib "${kestl_call[@]}" apply)

  a=$(median "${apply[@]}") fl=$(median "${floor_link[@]}") sl=$(median "${stow_links[@]}")
  c=$(median "${check[@]}") s=$(median "${status_times[@]}") fc=$(median "${floor_check[@]}")
  sc=$(median "${stow_checks[@]}") d=$(median "${doctor[@]}")
  apply_ratio=$(ratio "$a" "$fl") check_ratio=$(ratio "$c" "$fc") status_ratio=$(ratio "$s" "$fc")
  doctor_ratio=$(ratio "$d" "$c")
  echo "$size files (median of $runs runs)"
  printf '  link    kestl apply    %s  floor %s  %5sx floor   stow %s  %5sx floor  %5sx kestl\n' \
    "$(ms "$a")" "$(ms "$fl")" "$apply_ratio" "$(ms "$sl")" "$(ratio "$sl" "$fl")" "$(ratio "$sl" "$a")"
  printf '  check   apply --check  %s  floor %s  %5sx floor   stow %s  %5sx floor  %5sx kestl\n' \
    "$(ms "$c")" "$(ms "$fc")" "$check_ratio" "$(ms "$sc")" "$(ratio "$sc" "$fc")" "$(ratio "$sc" "$c")"
  printf '          status         %s  floor %s  %5sx floor                                    %5sx kestl\n' \
    "$(ms "$s")" "$(ms "$fc")" "$status_ratio" "$(ratio "$sc" "$s")"
  printf '          doctor         %s  %5sx apply --check\n' "$(ms "$d")" "$doctor_ratio"
  printf '  peak memory  apply %.1f MB   apply --check %.1f MB   status %.1f MB\n' \
    "$(awk -v k="$apply_kib" 'BEGIN { print k * 1024 / 1e6 }')" \
    "$(awk -v k="$check_kib" 'BEGIN { print k * 1024 / 1e6 }')" \
    "$(awk -v k="$status_kib" 'BEGIN { print k * 1024 / 1e6 }')"
  if ((size == target_size)); then
    if above "$apply_ratio" "$max_link_ratio"; then
      echo "  apply is above ${max_link_ratio}x the floor's link time"
      status=1
    fi
    if above "$check_ratio" "$max_check_ratio" || above "$status_ratio" "$max_check_ratio"; then
      echo "  apply --check or status is above ${max_check_ratio}x the floor's check time"
      status=1
    fi
    if above "$doctor_ratio" "$max_doctor_ratio"; then
      echo "  doctor is above ${max_doctor_ratio}x apply --check"
      status=1
    fi
    for kib in "$apply_kib" "$check_kib" "$status_kib"; do
      if ((kib > max_memory_kib)); then
        echo "  peak memory above 20 MB"
        status=1
        break
      fi
    done
  fi
  rm -rf -- "$repo"
done
exit $status
