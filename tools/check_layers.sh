#!/usr/bin/env bash
# Checks the layering of src/:
# - a layer's CMakeLists.txt DEPENDS only on layers of a lower tier;
# - each layer includes only itself and the layers it DEPENDS on (transitively); tests may
#   also use the test support library;
# - a third-party library is included only by the files that adapt it.
# Reports every violation and fails if there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tiers, lowest first: cli → commands → link·git·crypto·pick → repo·ui → util.
# A layer may depend only on layers of a lower tier, never on one of its own.
declare -A TIER=([util]=0 [repo]=1 [ui]=1 [link]=2 [git]=2 [crypto]=2 [pick]=2
                 [commands]=3 [cli]=4)

# Third-party headers by include prefix, and the files (shell patterns) that may include them.
TEST_FILES='src/*/*_test.cpp src/*/test_*.hpp tests/*'
declare -A THIRD_PARTY=(
  [CLI/]='src/cli/grammar.cpp'
  [toml++/]='src/repo/config.cpp'
  [nlohmann/]='src/repo/json*.cpp'
  [tl/]='src/util/result.hpp'
  [fmt/]=''
  [gtest/]="$TEST_FILES"
  [gmock/]="$TEST_FILES"
)

status=0
fail() {
  echo "$1"
  status=1
}

# The kestl layers named after DEPENDS in a layer's kestl_layer() call, one a line.
direct_deps() {
  tr '\n' ' ' <"src/$1/CMakeLists.txt" | grep -oE '\bDEPENDS\b[^)]*' |
    sed -E 's/\b(SOURCES|LIBS|TESTS)\b.*//' | grep -oE '\bkestl_[a-z_]+' | sed 's/^kestl_//' || true
}

# Prints " layer dep1 dep2 ... " for every layer reachable from $1.
closure() {
  local seen=" $1 " queue=("$1")
  while ((${#queue[@]})); do
    local current=${queue[0]}
    queue=("${queue[@]:1}")
    for dep in $(direct_deps "$current"); do
      [[ $seen == *" $dep "* ]] && continue
      seen+="$dep "
      queue+=("$dep")
    done
  done
  echo "$seen"
}

check_depends() {
  local layer=$1
  if [[ -z ${TIER[$layer]+set} ]]; then
    fail "src/$layer/CMakeLists.txt: layer '$layer' has no tier in tools/check_layers.sh"
    return
  fi
  for dep in $(direct_deps "$layer"); do
    if [[ -z ${TIER[$dep]+set} ]]; then
      fail "src/$layer/CMakeLists.txt: '$layer' DEPENDS on unknown layer '$dep'"
    elif ((TIER[$dep] >= TIER[$layer])); then
      fail "src/$layer/CMakeLists.txt: '$layer' may not DEPEND on '$dep' (same tier or above)"
    fi
  done
}

check_layer_includes() {
  local layer=$1 allowed file line include target
  allowed=$(closure "$layer")
  while IFS=: read -r file line include; do
    [[ $include =~ \"([a-z_]+)/ ]] || continue
    target=${BASH_REMATCH[1]}
    [[ $target == support && ($file == *_test.cpp || $file == */test_*.hpp) ]] && continue
    if [[ $allowed != *" $target "* ]]; then
      fail "$file:$line: layer '$layer' may not include '$target'"
    fi
  done < <(grep -rn '#include "[a-z_]*/' "src/$layer" || true)
}

# Whether $1 matches one of the patterns in $2 (a path pattern's * also matches '/').
allowed_file() {
  local patterns pattern
  read -ra patterns <<<"$2"
  for pattern in "${patterns[@]}"; do
    # shellcheck disable=SC2053  # unquoted on purpose: the right side is a pattern
    [[ $1 == $pattern ]] && return 0
  done
  return 1
}

check_third_party_includes() {
  local file line include prefix
  while IFS=: read -r file line include; do
    [[ $include =~ \<([^/>]+/) ]] || continue
    prefix=${BASH_REMATCH[1]}
    [[ -n ${THIRD_PARTY[$prefix]+set} ]] || continue
    if ! allowed_file "$file" "${THIRD_PARTY[$prefix]}"; then
      fail "$file:$line: <$prefix...> may be included only by: ${THIRD_PARTY[$prefix]:-(none)}"
    fi
  done < <(grep -rnE '^\s*#\s*include\s*<[^/>]+/' src tests bench --include='*.cpp' --include='*.hpp' || true)
}

for dir in src/*/; do
  layer=$(basename "$dir")
  [[ -f "$dir/CMakeLists.txt" ]] || continue
  check_depends "$layer"
  check_layer_includes "$layer"
done
check_third_party_includes
exit $status
