#!/usr/bin/env bash
# Checks a kestl Debian package: its control fields and file list, then unpacks it into a
# throwaway root (the system's package database is not touched) and runs what it holds.
# Usage: tests/package/install_test.sh build-release/kestl_<version>_<arch>.deb
set -euo pipefail

deb=$1
if [[ ! -f $deb ]]; then
  echo "no package at '$deb' (make package builds it)" >&2
  exit 1
fi

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

field() { dpkg-deb --field "$deb" "$1"; }
# The package names in a relationship field, one a line, without their versions.
names() { field "$1" | tr ',|' '\n' | sed 's/^ *//; s/ .*//'; }

[[ $(field Package) == kestl ]] || fail "Package is '$(field Package)'"
[[ $(field Maintainer) == "The kestl developers <https://kestl.dev/>" ]] ||
  fail "Maintainer is '$(field Maintainer)'"
[[ -n $(field Description) ]] || fail "no Description"
for needed in git tar; do
  names Depends | grep -x "$needed" >/dev/null || fail "Depends ('$(field Depends)') lacks $needed"
done
{ names Suggests; names Recommends; } | grep -x gnupg >/dev/null ||
  fail "gnupg is neither suggested nor recommended"
version=$(field Version)

# Exactly these files, nothing else (directories aside).
expected="./usr/bin/kestl
./usr/share/bash-completion/completions/kestl
./usr/share/fish/vendor_completions.d/kestl.fish
./usr/share/licenses/kestl/LICENSE
./usr/share/man/man1/kestl.1
./usr/share/zsh/vendor-completions/_kestl"
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's/\.gz$//' | sort)
[[ $files == "$expected" ]] || fail "the package holds:
$files
instead of:
$expected"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb --extract "$deb" "$root"
kestl=$root/usr/bin/kestl

[[ $("$kestl" --version) == "kestl $version" ]] ||
  fail "kestl --version printed '$("$kestl" --version)', the package is $version"
# Stripped, and with the C++ runtime linked in as in the tested build.
[[ $(readelf --sections "$kestl") != *.symtab* ]] || fail "usr/bin/kestl is not stripped"
needed=$(readelf --dynamic "$kestl" | grep NEEDED || true)
[[ $needed != *libstdc++* && $needed != *libgcc_s* ]] ||
  fail "usr/bin/kestl links the C++ runtime dynamically: $needed"

man_page=$(MANWIDTH=80 man -l "$root"/usr/share/man/man1/kestl.1* 2>&1 | sed 's/.\x08//g')
for heading in NAME SYNOPSIS "kestl - "; do
  [[ $man_page == *"$heading"* ]] || fail "the manual page has no '$heading':
$man_page"
done

for shell_file in bash-completion/completions/kestl zsh/vendor-completions/_kestl \
  fish/vendor_completions.d/kestl.fish; do
  [[ -s $root/usr/share/$shell_file ]] || fail "usr/share/$shell_file is empty"
done
# `kestl info license` reads the licence from here.
cmp -s "$root"/usr/share/licenses/kestl/LICENSE "$(dirname "$0")/../../LICENSE" ||
  fail "usr/share/licenses/kestl/LICENSE is not the project's licence"

rm -rf "$root"
trap - EXIT
if ((failures > 0)); then
  exit 1
fi
echo "package $deb: ok"
