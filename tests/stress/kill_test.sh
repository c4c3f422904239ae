#!/usr/bin/env bash
# Kills kestl with SIGKILL at a random moment while it moves files, then checks that nothing was
# lost: every original file is still whole somewhere (in HOME, in the repository or in the trash),
# and status shows nothing that is not a whole original.
#
# Usage: tests/stress/kill_test.sh KESTL [TRIALS]
#   KESTL   the kestl binary to try
#   TRIALS  how many kills (default 60); the scenarios take turns
# Each trial runs in its own throwaway HOME with a private git configuration. Run as root, the
# cross-file-system scenario puts the repository's storage on a small tmpfs; elsewhere it is
# passed over. Exits 1 at the first trial that lost or damaged a file, leaving its HOME for a look.
set -euo pipefail

kestl=$(realpath "$1")
trials=${2:-60}
scenarios=(add restore profile-mv profile-set del cross-fs-add)

# The throwaway directory of the current trial; removed by its absolute path.
scratch=""
mounted=""
cleanup() {
  if [[ -n $mounted ]]; then
    umount -l "$mounted" 2>/dev/null || true
    mounted=""
  fi
  if [[ -n $scratch && -d $scratch ]]; then
    rm -rf -- "$scratch"
  fi
  scratch=""
}
trap cleanup EXIT

# The command line that runs kestl in the trial's HOME with a scrubbed environment. env execs
# kestl, so the process started is the one a kill reaches.
kestl_in_home() {
  run=(env -i HOME="$scratch/home" PATH=/usr/bin:/bin LANG=C.UTF-8
    GIT_CONFIG_GLOBAL="$scratch/gitconfig" GIT_CONFIG_NOSYSTEM=1
    XDG_DATA_HOME="$scratch/data" "$kestl")
}
k() {
  "${run[@]}" "$@"
}

fail() {
  echo "trial $trial ($scenario): $1" >&2
  echo "  HOME kept at $scratch/home" >&2
  scratch=""  # kept for a look
  exit 1
}

# HOME with many small files, a larger one and a deep one; their hashes go to the manifest
# ("hash  rel" lines, as sha256sum writes them).
make_home() {
  local home=$scratch/home
  mkdir -p "$home/.config/app/sub" "$home/.local/share/deep/er"
  printf '[user]\nname = Trial\nemail = trial@example.invalid\n' >"$scratch/gitconfig"
  for i in $(seq 1 120); do
    printf 'file %s %s\n' "$i" "$RANDOM" >"$home/.config/app/f$i"
  done
  for i in $(seq 1 40); do
    printf 'sub %s\n' "$i" >"$home/.config/app/sub/s$i"
  done
  head -c $((2 * 1024 * 1024)) /dev/urandom >"$home/.config/app/large"
  printf 'deep\n' >"$home/.local/share/deep/er/file"
  printf 'bash\n' >"$home/.bashrc"
  (cd "$home" && find .config .local .bashrc -type f -print0 | sort -z | xargs -0 sha256sum) \
    >"$scratch/manifest"
}

# Prepares the repository for the scenario and sets `command` to the command line to kill.
prepare() {
  k init --quiet >/dev/null
  case $scenario in
    add)
      command=(add .config/app .local/share/deep .bashrc)
      ;;
    cross-fs-add)
      mkdir -p "$scratch/home/.dotfiles/common"
      mount -t tmpfs -o size=64m tmpfs "$scratch/home/.dotfiles/common"
      mounted=$scratch/home/.dotfiles/common
      command=(add .config/app .local/share/deep .bashrc)
      ;;
    restore)
      k add --quiet .config/app .local/share/deep .bashrc >/dev/null
      command=(restore --all --force)
      ;;
    profile-mv)
      k add --quiet .config/app .local/share/deep .bashrc >/dev/null
      k profile create work >/dev/null
      command=(profile mv no-profile --to work)
      ;;
    profile-set)
      k profile create work >/dev/null
      k profile create home >/dev/null
      k add --quiet --profile work .config/app .local/share/deep .bashrc >/dev/null
      k profile set work >/dev/null
      command=(profile set home)
      ;;
    del)
      k add --quiet .config/app .local/share/deep .bashrc >/dev/null
      command=(del --all --force)
      ;;
  esac
}

# "hash  rel" for every file HOME shows at an original's path (through its link too) and for
# every regular file in a storage, under the HOME-relative path it is stored for; "hash  -" for
# every file in the trash. One sha256sum run each keeps a trial quick.
found_copies() {
  local repo=$scratch/home/.dotfiles
  (cd "$scratch/home" && cut -c67- "$scratch/manifest" | tr '\n' '\0' |
    xargs -0 sha256sum -- 2>/dev/null || true)
  (cd "$repo" && find common profiles -type f -print0 2>/dev/null |
    xargs -0 -r sha256sum -- | sed -E 's#^([0-9a-f]+)  (common|profiles/[^/]+)/#\1  #')
  find "$scratch/data" -type f -path '*/Trash/files/*' -exec sha256sum {} + 2>/dev/null |
    sed -E 's#^([0-9a-f]+)  .*#\1  -#' || true
}

# Every original is whole in HOME (through its link or as a file), in a storage, or in the trash.
check_nothing_lost() {
  local lost
  lost=$(awk 'NR == FNR { have[$1 "  " substr($0, 67)] = 1; trashed[$1] = $2 == "-"; next }
              !(($1 "  " substr($0, 67)) in have) && !trashed[$1] { print substr($0, 67) }' \
    <(found_copies) "$scratch/manifest")
  [[ -z $lost ]] || fail "lost $(head -5 <<<"$lost" | tr '\n' ' ')"
}

# status lists only originals, and a stored copy of each is whole. The three inputs are told
# apart by a tag, as any of them may be empty.
check_nothing_partial() {
  local bad
  bad=$({
    sed 's/^/M /' "$scratch/manifest"
    k status --json | sed -n 's/^ *"filepath": "~\/\(.*\)",$/S \1/p'
    found_copies | sed 's/^/F /'
  } | awk '$1 == "M" { hash[substr($0, 69)] = $2; next }
           $1 == "S" { if (!(substr($0, 3) in hash)) print "never in HOME: " substr($0, 3); next }
           $3 != "-" && (substr($0, 69) in hash) && hash[substr($0, 69)] != $2 {
             print "damaged: " substr($0, 69) }')
  [[ -z $bad ]] || fail "status shows $(head -5 <<<"$bad" | tr '\n' ' ')"
}

# Stops what the killed kestl had started (a git that commits, say) and waits until it is gone: it
# would go on writing into the trial's HOME while the checks read it and the clean-up removes it.
stop_session() {
  pkill -KILL -s "$1" 2>/dev/null || true
  while pgrep -s "$1" >/dev/null; do
    sleep 0.01
  done
}

# How long, in milliseconds, a kill waits; spread over a whole run of the scenario.
delay_ms() {
  local spread=$1
  echo $((RANDOM % spread))
}

run=()
command=()
skipped=0
for ((trial = 0; trial < trials; trial++)); do
  scenario=${scenarios[trial % ${#scenarios[@]}]}
  if [[ $scenario == cross-fs-add && $(id -u) != 0 ]]; then
    skipped=$((skipped + 1))
    continue
  fi
  scratch=$(mktemp -d)
  make_home
  kestl_in_home
  prepare
  # In a session of its own, so that what it started can be found once it is gone.
  setsid "${run[@]}" "${command[@]}" >/dev/null 2>&1 &
  pid=$!
  ms=$(delay_ms 250)
  sleep "$(printf '0.%03d' "$ms")"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  stop_session "$pid"
  check_nothing_lost
  check_nothing_partial
  cleanup
done
echo "$((trials - skipped)) kill trials passed"
if ((skipped > 0)); then
  echo "$skipped cross-file-system trials passed over: mounting needs root"
fi
