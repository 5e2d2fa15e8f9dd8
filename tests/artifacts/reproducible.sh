#!/usr/bin/env bash
# Builds zavx.exe and zav.dll twice, from clean, in two folders of different
# names, and fails unless both builds give the same bytes and neither holds
# the path of the sources or of the build.
# usage: reproducible.sh SOURCE_DIR
set -euo pipefail
src=$(realpath "$1")
work=$(mktemp -d /tmp/zavx-repro.XXXXXX)
trap 'rm -rf "$work"' EXIT

build() {
  cmake -S "$src" -B "$1" --preset windows -DZAV_TESTS=OFF >/dev/null
  cmake --build "$1" --target zavx zav >/dev/null
}
build "$work/a"
build "$work/second-build"

status=0
for f in zavx.exe zav.dll; do
  one=$work/a/app/$f two=$work/second-build/app/$f
  # A path of this machine inside the binary would differ on the next one.
  for dir in "$src" "$work"; do
    if grep -qF "$dir" "$one"; then
      echo "FAIL: $f holds the path $dir"
      status=1
    fi
  done
  if cmp -s "$one" "$two"; then
    echo "$f: identical, $(stat -c %s "$one") bytes, sha256 $(sha256sum "$one" | cut -c1-16)"
  else
    echo "FAIL: $f differs between the two builds (first differing bytes below)"
    cmp -l "$one" "$two" | head -5
    status=1
  fi
done
exit $status
