#!/usr/bin/env bash
# Link speed, measured on the optimised build that `make install` makes (`make release`, in a
# build directory of its own), with warm caches and the median of several alternating runs,
# every ratio taken within this one run:
#   - on repositories of 10,000 and 50,000 shared files (nested .config/<app>/...,
#     .local/share/<app>/... and .cache/<app>/... directories of ten files each):
#     `kestl apply` into an empty HOME against the floor (bench/link/floor.cpp: make missing
#     parents and one symlink per file); `kestl apply --check` and `kestl status` with
#     everything linked against the floor's check (lstat, readlink and compare per file);
#     `kestl doctor` against `kestl apply --check`; and, at 10,000 files, GNU Stow
#     (`stow --no-folding` and its re-check `stow -n -R`), which takes minutes at 50,000;
#   - `kestl add` of a HOME directory of 10,000 files into a repository without git against the
#     floor's add (make missing parents, rename into the repository, link back), and
#     `kestl restore --force` of it against the floor's restore (unlink, make missing parents,
#     rename back, remove the emptied repository directories);
#   - the automatic commit of that add with git enabled (what `kestl add` takes with git less
#     what it takes without) against `git add -A && git commit` run by hand on the same tree;
#   - the peak memory of every command above, apply, apply --check, status, doctor at both sizes
#     and add and restore of 50,000 files;
#   - start-up: bench/startup/run.sh on the same binary.
# Fails when apply takes more than 1.2 times the floor's link time, apply --check or status more
# than the floor's check time, doctor more than 3 times apply --check, add or restore more than
# 1.5 times the floor's, the automatic commit more than 1.1 times the commit by hand, a command
# more than 20 MB at 50,000 files, or start-up more than 1 ms above /bin/true.
# Goals at the edge on the 2-core virtual machine this was tuned on (where each new page of memory
# costs 5 to 10 microseconds and every path a system call names is walked anew):
#   - the automatic commit: 0.8 to 1.35 times git by hand from run to run, in a measure that is
#     the difference of two adds; on top of `git add -A` and `git commit`, kestl runs
#     `git diff --cached --quiet` (5 to 10 ms at 10,000 files) so that a commit with nothing to
#     commit runs no hooks, and starts each git on its own (about 1 ms each);
#   - peak memory of restore at 50,000 files: 18 to 19 MB; it keeps every file's ManagedFile
#     (96 bytes and its two path texts) and a table row;
#   - apply --check and status at 50,000 files: 0.8 to 1.0 times the floor, above it in a noisy
#     run;
#   - start-up was 1 to 2 ms above /bin/true on a slower day of the same machine, where a kestl
#     whose main returns at once already cost about 0.9 ms (mapping and relocating a 4 MB
#     binary, the C++ runtime's locale set-up, about 90 page faults); about 0.25 to 0.65 ms now.
# Usage: bench/link/run.sh [build-dir] [runs]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$source_dir/build-release}")
runs=${2:-7}
sizes=(10000 50000)
stow_size=10000
add_size=10000
memory_size=50000
max_link_ratio=1.2
max_check_ratio=1.0
max_doctor_ratio=3.0
max_add_ratio=1.5
max_commit_ratio=1.1
max_memory_kib=$((20 * 1000 * 1000 / 1024))

if [[ -f $build/CMakeCache.txt ]] && ! grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt"; then
  echo "$build is not a release build; give the benchmark a directory of its own" >&2
  exit 2
fi
make -C "$source_dir" --no-print-directory release RELEASE_BUILD="$build" >/dev/null
kestl=$build/kestl
if ! command -v stow >/dev/null; then
  apt-get install -y stow >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
c++ -O2 -std=c++20 -o "$work/floor" "$source_dir/bench/link/floor.cpp"
home=$work/home
mkdir -p "$work/config/kestl"

# Prints $1 HOME-relative paths below $2: directories of ten files below .config, .local/share
# and .cache, with up to four sub-directories per application, and a few top-level dotfiles.
file_list() {
  awk -v n="$1" -v top_dir="$2" 'BEGIN {
    print top_dir ".bashrc"; print top_dir ".profile"; print top_dir ".vimrc"
    made = 3
    for (app = 0; made < n; app++) {
      top = app % 10 == 9 ? ".cache" : (app % 3 == 0 ? ".local/share" : ".config")
      for (d = 0; d < 5 && made < n; d++) {
        dir = top_dir top "/app" app (d == 0 ? "" : "/sub" d)
        for (f = 0; f < 10 && made < n; f++) {
          made++
          print dir "/file" f ".conf"
        }
      }
    }
  }'
}

# Creates the empty files of the list $2 below $1.
make_files() {
  grep / "$2" | sed 's|/[^/]*$||' | sort -u | (cd "$1" && xargs -d '\n' mkdir -p)
  (cd "$1" && xargs -d '\n' touch <"$2")
}

# Writes the floor's list for the rels in $1, stored in the repository $2, to $3.
floor_list() {
  awk -v root="$2/common/" '{ print $0 "\t" root $0 }' "$1" >"$3"
}

# An empty HOME, with the removal of the old one written out so that its writeback does not
# land in the next timing.
fresh_home() {
  rm -rf -- "$home"
  mkdir "$home"
  sync
}

use_repository() {
  printf '[core]\nrepo = "%s"\n' "$1" >"$work/config/kestl/config.toml"
}

kestl_call=(env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_CONFIG_HOME="$work/config"
  "$kestl")
run_kestl() { "${kestl_call[@]}" "$@"; }
stow_link() { stow --no-folding -d "$1" -t "$home" common; }
# Simulation mode warns on standard error that it changes nothing.
stow_check() { stow -n -R --no-folding -d "$1" -t "$home" common 2>/dev/null; }
git_identity=(-c user.name=bench -c user.email=bench@example.invalid)
# As a user types it: git commit then works out and prints its summary of the new files, as it
# does for kestl (whose capture of it is part of the measure).
commit_by_hand() { git -C "$1" add -A && git "${git_identity[@]}" -C "$1" commit -m "by hand"; }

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
mb() { awk -v k="$1" 'BEGIN { printf "%.1f MB", k * 1024 / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
above() { awk -v r="$1" -v m="$2" 'BEGIN { exit !(r > m) }'; }

status=0
# Prints "name ratio" failures when the ratio is above the limit.
limit() {
  if above "$2" "$3"; then
    echo "  $1 is above ${3}x"
    status=1
  fi
}
memory_limit() {
  if (($2 > max_memory_kib)); then
    echo "  $1 needs more than 20 MB"
    status=1
  fi
}

echo "kestl $("$kestl" --version | cut -d' ' -f2), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
for size in "${sizes[@]}"; do
  repo=$work/repo-$size list=$work/list-$size
  mkdir -p "$repo/common"
  file_list "$size" "" >"$work/rels"
  make_files "$repo/common" "$work/rels"
  floor_list "$work/rels" "$repo" "$list"
  use_repository "$repo"
  with_stow=$((size == stow_size))

  apply=() floor_link=() stow_links=() stow_checks=() check=() status_times=() floor_check=()
  doctor=()
  for ((i = 0; i < runs; i++)); do
    fresh_home
    apply+=("$(time_us run_kestl apply)")
    fresh_home
    floor_link+=("$(time_us "$work/floor" link "$list" "$home")")
    if ((with_stow)); then
      fresh_home
      stow_links+=("$(time_us stow_link "$repo")")
      stow_checks+=("$(time_us stow_check "$repo")")
    fi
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
  doctor_kib=$(peak_kib "${kestl_call[@]}" doctor)
  fresh_home
  apply_kib=$(peak_kib "${kestl_call[@]}" apply)

  a=$(median "${apply[@]}") fl=$(median "${floor_link[@]}") c=$(median "${check[@]}")
  s=$(median "${status_times[@]}") fc=$(median "${floor_check[@]}") d=$(median "${doctor[@]}")
  apply_ratio=$(ratio "$a" "$fl") check_ratio=$(ratio "$c" "$fc") status_ratio=$(ratio "$s" "$fc")
  doctor_ratio=$(ratio "$d" "$c")
  echo "$size files (median of $runs runs)"
  printf '  link    kestl apply    %s  floor %s  %5sx floor' "$(ms "$a")" "$(ms "$fl")" "$apply_ratio"
  if ((with_stow)); then
    sl=$(median "${stow_links[@]}") sc=$(median "${stow_checks[@]}")
    printf '   stow %s  %5sx floor  %5sx kestl\n' "$(ms "$sl")" "$(ratio "$sl" "$fl")" "$(ratio "$sl" "$a")"
  else
    echo
  fi
  printf '  check   apply --check  %s  floor %s  %5sx floor' "$(ms "$c")" "$(ms "$fc")" "$check_ratio"
  if ((with_stow)); then
    printf '   stow %s  %5sx floor  %5sx kestl\n' "$(ms "$sc")" "$(ratio "$sc" "$fc")" "$(ratio "$sc" "$c")"
  else
    echo
  fi
  printf '          status         %s  floor %s  %5sx floor\n' "$(ms "$s")" "$(ms "$fc")" "$status_ratio"
  printf '          doctor         %s  %5sx apply --check\n' "$(ms "$d")" "$doctor_ratio"
  printf '  peak memory  apply %s   apply --check %s   status %s   doctor %s\n' \
    "$(mb "$apply_kib")" "$(mb "$check_kib")" "$(mb "$status_kib")" "$(mb "$doctor_kib")"
  limit "apply" "$apply_ratio" "$max_link_ratio"
  limit "apply --check" "$check_ratio" "$max_check_ratio"
  limit "status" "$status_ratio" "$max_check_ratio"
  limit "doctor against apply --check" "$doctor_ratio" "$max_doctor_ratio"
  if ((size == memory_size)); then
    memory_limit apply "$apply_kib"
    memory_limit "apply --check" "$check_kib"
    memory_limit status "$status_kib"
    memory_limit doctor "$doctor_kib"
  fi
  rm -rf -- "$repo"
done

# Adding and restoring a directory of HOME: the repository starts empty each time, HOME holds
# ~/.data with the files.
repo=$work/repo-add list=$work/list-add
file_list "$add_size" ".data/" >"$work/add-rels"
floor_list "$work/add-rels" "$repo" "$list"
use_repository "$repo"
# A HOME holding the files and an empty repository, git's when $1 is "git".
fresh_add() {
  rm -rf -- "$repo"
  mkdir -p "$repo"
  if [[ ${1-} == git ]]; then
    git init -q "$repo"
    git -C "$repo" config user.name bench
    git -C "$repo" config user.email bench@example.invalid
  fi
  fresh_home
  make_files "$home" "$work/add-rels"
  sync
}
add=() restore=() floor_add=() floor_restore=() add_git=() by_hand=()
for ((i = 0; i < runs; i++)); do
  fresh_add
  add+=("$(time_us run_kestl add "$home/.data")")
  restore+=("$(time_us run_kestl restore --force "$home/.data")")
  rm -rf -- "$repo"
  sync
  floor_add+=("$(time_us "$work/floor" add "$list" "$home")")
  floor_restore+=("$(time_us "$work/floor" restore "$list" "$home" "$repo")")
  fresh_add git
  add_git+=("$(time_us run_kestl add "$home/.data")")
  # Right after the add, as the automatic commit runs: git's fsync then writes out what the add
  # changed, as it does for kestl.
  fresh_add
  run_kestl add "$home/.data" >/dev/null
  git init -q "$repo"
  by_hand+=("$(time_us commit_by_hand "$repo")")
done
ad=$(median "${add[@]}") re=$(median "${restore[@]}") fad=$(median "${floor_add[@]}")
fre=$(median "${floor_restore[@]}") adg=$(median "${add_git[@]}") hand=$(median "${by_hand[@]}")
add_ratio=$(ratio "$ad" "$fad") restore_ratio=$(ratio "$re" "$fre")
commit_ratio=$(ratio "$((adg - ad))" "$hand")
echo "add and restore of a directory of $add_size files (median of $runs runs)"
printf '  kestl add          %s  floor %s  %5sx floor\n' "$(ms "$ad")" "$(ms "$fad")" "$add_ratio"
printf '  kestl restore      %s  floor %s  %5sx floor\n' "$(ms "$re")" "$(ms "$fre")" "$restore_ratio"
printf '  automatic commit   %s  (add with git %s)  git add -A && git commit %s  %5sx by hand\n' \
  "$(ms "$((adg - ad))")" "$(ms "$adg")" "$(ms "$hand")" "$commit_ratio"
limit "add" "$add_ratio" "$max_add_ratio"
limit "restore" "$restore_ratio" "$max_add_ratio"
limit "the automatic commit" "$commit_ratio" "$max_commit_ratio"

file_list "$memory_size" ".data/" >"$work/add-rels"
fresh_add
add_kib=$(peak_kib "${kestl_call[@]}" add "$home/.data")
restore_kib=$(peak_kib "${kestl_call[@]}" restore --force "$home/.data")
printf '  peak memory at %d files  add %s   restore %s\n' "$memory_size" "$(mb "$add_kib")" \
  "$(mb "$restore_kib")"
memory_limit add "$add_kib"
memory_limit restore "$restore_kib"

echo "start-up"
"$source_dir/bench/startup/run.sh" "$kestl" $((runs * 40)) | sed 's/^/  /' || status=1
exit $status
