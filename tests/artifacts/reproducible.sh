#!/usr/bin/env bash
# Builds zavx.exe and zav.dll twice, from clean, in two folders of different
# names, and packs the users' zip in each. Fails unless both builds give the
# same bytes, neither holds the path of the sources or of the build, and each
# zip carries the very zavx.exe and zav.dll of its build and a readme.txt in
# UTF-8 with a byte-order mark and CRLF line ends. With PYTHON and VERSION,
# the zipped files must also pass check_pe.py (the version information, the
# manifest and the rest), so the bytes compared hold them.
# usage: reproducible.sh SOURCE_DIR [PYTHON VERSION]
set -euo pipefail
src=$(realpath "$1")
python=${2:-} version=${3:-}
work=$(mktemp -d /tmp/zavx-repro.XXXXXX)
trap 'rm -rf "$work"' EXIT

build() {
  cmake -S "$src" -B "$1" --preset windows -DZAV_TESTS=OFF >/dev/null
  cmake --build "$1" --target package >/dev/null
  mkdir "$1/unzipped"
  unzip -q "$1"/zavx-*-win32.zip -d "$1/unzipped"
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
# What users download: the build's own files, and the manual from the README.
# Each zip's summary line comes only when none of its checks failed.
for build in "$work/a" "$work/second-build"; do
  zip=$(basename "$build"/zavx-*-win32.zip .zip)
  zip_status=0
  for f in zavx.exe zav.dll; do
    cmp -s "$build/app/$f" "$build/unzipped/$zip/$f" || { echo "FAIL: $zip.zip: its $f is not the build's"; zip_status=1; }
  done
  readme=$build/unzipped/$zip/readme.txt
  if [ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" != efbbbf ]; then
    echo "FAIL: $zip.zip: readme.txt starts with no UTF-8 byte-order mark"; zip_status=1
  fi
  if [ "$(grep -c $'\r$' "$readme")" -ne "$(wc -l <"$readme")" ] || ! iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null; then
    echo "FAIL: $zip.zip: readme.txt is not UTF-8 with CRLF line ends"; zip_status=1
  fi
  for section in '使い方' 'Using zavx'; do
    grep -q "^$section"$'\r$' "$readme" || { echo "FAIL: $zip.zip: readme.txt has no section $section"; zip_status=1; }
  done
  if [ -n "$version" ]; then
    pe=$("$python" "$src/tests/artifacts/check_pe.py" "$build/unzipped/$zip/zavx.exe" \
      "$build/unzipped/$zip/zav.dll" "$version") || { sed "s|^|$zip.zip: |" <<<"$pe"; zip_status=1; }
  fi
  if [ "$zip_status" -eq 0 ]; then
    echo "$zip.zip: zavx.exe and zav.dll as built${version:+, version information $version}; readme.txt $(stat -c %s "$readme") bytes"
  else
    status=1
  fi
done
exit $status
