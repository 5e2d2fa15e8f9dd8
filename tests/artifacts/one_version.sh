#!/usr/bin/env bash
# The version has one home, project(VERSION) in CMakeLists.txt: in a scratch
# copy of the sources that one line gets another version, and both builds
# must then show it everywhere: the version information of zavx.exe and
# zav.dll and the manifest (check_pe.py), the zip's name and folder, the
# title of its readme.txt, and `zav-seed --version` of the host build and,
# under Wine, of the windows build. Nor may the version's text stand in any
# other file of the sources.
# usage: one_version.sh SOURCE_DIR   (Wine's environment as the windows tests have it)
set -euo pipefail
src=$(realpath "$1")
work=$(mktemp -d /tmp/zavx-version.XXXXXX)
trap 'rm -rf "$work"' EXIT
python=$(command -v /usr/bin/python3 || command -v python3)

line=$(grep -n '^project(zavx VERSION [0-9]*\.[0-9]*\.[0-9]* ' "$src/CMakeLists.txt") ||
  { echo "FAIL: CMakeLists.txt has no line project(zavx VERSION X.Y.Z ...)"; exit 1; }
old=$(sed 's/.* VERSION \([0-9.]*\) .*/\1/' <<<"$line")
status=0
fail() { echo "FAIL: $*"; status=1; }

# Elsewhere the version comes from there; the README's text never names it.
others=$(cd "$src" && grep -rlIF --exclude-dir=build --exclude-dir=.git -- "$old" . | grep -vx ./CMakeLists.txt | tr "\n" " " || true)
[ -z "$others" ] || fail "the version $old also stands in: $others"

# The one edit: a version that no file holds.
new=9.8.7
mkdir "$work/src"
tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/src" -xf -
sed -i "s/^project(zavx VERSION $old /project(zavx VERSION $new /" "$work/src/CMakeLists.txt"
changed=$(diff "$src/CMakeLists.txt" "$work/src/CMakeLists.txt" | grep -c '^>' || true)
[ "$changed" -eq 1 ] || { echo "FAIL: the edit changed $changed lines of CMakeLists.txt"; exit 1; }

windows=$work/windows host=$work/host
cmake -S "$work/src" -B "$windows" --preset windows -DZAV_TESTS=OFF -DZAV_BENCH=OFF >/dev/null
cmake --build "$windows" --target package >/dev/null
cmake -S "$work/src" -B "$host" --preset host -DZAV_TESTS=OFF -DZAV_BENCH=OFF >/dev/null
cmake --build "$host" --target zav-seed >/dev/null

pe=$("$python" "$src/tests/artifacts/check_pe.py" "$windows/app/zavx.exe" "$windows/app/zav.dll" "$new") ||
  { echo "$pe"; status=1; }

zip=$windows/zavx-$new-win32.zip
if [ -f "$zip" ]; then
  listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
  want="zavx-$new-win32/readme.txt zavx-$new-win32/zav.dll zavx-$new-win32/zavx.exe "
  [ "$listing" = "$want" ] || fail "the zip holds $listing, want $want"
  title=$(unzip -p "$zip" "zavx-$new-win32/readme.txt" | head -n 1 | sed 's/^\xef\xbb\xbf//' | tr -d '\r')
  [ "$title" = "zavx $new" ] || fail "readme.txt's title is '$title', want 'zavx $new'"
else
  fail "no zavx-$new-win32.zip; the build wrote: $(cd "$windows" && ls ./*.zip 2>/dev/null)"
fi

got=$("$host/cli/zav-seed" --version)
[ "$got" = "zav-seed $new" ] || fail "the host's zav-seed --version prints '$got'"
got=$(wine "$windows/cli/zav-seed.exe" --version | tr -d '\r')
[ "$got" = "zav-seed $new" ] || fail "zav-seed.exe --version prints '$got' under Wine"

[ "$status" -eq 0 ] && echo "one edit of project(VERSION), $old to $new: the version information and manifest," \
  "zavx-$new-win32.zip with readme.txt's title, and zav-seed --version on both builds follow it"
exit "$status"
