#!/usr/bin/env bash
# Each layer may include only itself and the layers its CMakeLists.txt DEPENDS on
# (transitively); tests may also use the test support library. Reports every
# include that crosses a layer boundary otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

direct_deps() {
  grep -E '^\s*DEPENDS' "src/$1/CMakeLists.txt" | grep -o 'kestl_[a-z]*' | sed 's/kestl_//' || true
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

status=0
for dir in src/*/; do
  layer=$(basename "$dir")
  [[ -f "$dir/CMakeLists.txt" ]] || continue
  allowed=$(closure "$layer")
  while IFS=: read -r file line include; do
    target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$include")
    [[ $target == support && ($file == *_test.cpp || $file == */test_*.hpp) ]] && continue  # tests
    if [[ $allowed != *" $target "* ]]; then
      echo "$file:$line: layer '$layer' may not include '$target'"
      status=1
    fi
  done < <(grep -rn '#include "[a-z_]*/' "$dir" || true)
done
exit $status
