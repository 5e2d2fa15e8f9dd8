#!/usr/bin/env bash
# Runs the end-to-end suite on the windows build, in a 32-bit Wine prefix or,
# with --arch win64, a 64-bit one (screenshots in build/e2e or build/e2e-64,
# and those of the other code pages' prefixes beside it, build/e2e-cp1252 ...).
# Whatever happens, it leaves no X server and no Wine process of its own behind.
set -uo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../../scripts/names.env
. scripts/names.env
out=build/e2e
previous=
for arg in "$@"; do
  [ "$previous" = --arch ] && [ "$arg" = win64 ] && out=build/e2e-64
  previous=$arg
done

cleanup() {
  if [ -f "$out/xvfb.pid" ]; then
    kill "$(cat "$out/xvfb.pid")" 2>/dev/null
    rm -f "$out/xvfb.pid"
  fi
  local home="$PWD/$out/home"
  [ -f "$out/home.path" ] && home=$(cat "$out/home.path")
  if [ -d "$home/prefix" ]; then
    # As root the suite runs Wine as the test user, with a copy of the script.
    local as_user=() script=scripts/wine-prefix.sh
    [ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid="$ZAV_TEST_USER" --regid="$ZAV_TEST_USER" --clear-groups) script=$home/wine-prefix.sh
    [ -f "$script" ] && "${as_user[@]}" bash "$script" --stop "$home/prefix"
  fi
  # The test user's own folder, when the suite made one outside the build.
  case "$home" in /tmp/zavx-e2e-*) rm -rf "$home" ;; esac
  return 0
}
trap cleanup EXIT

# In the background, so that a stop from outside reaches the suite at once
# (bash runs traps only between commands) and it can take its desk down.
python3 tests/e2e/run_e2e.py --build "$(cmake -D ZAV_PRESET=windows -P cmake/ZavPresets.cmake)" --out "$out" "$@" &
suite=$!
trap 'kill -TERM "$suite" 2>/dev/null; wait "$suite"; exit 130' INT TERM HUP
wait "$suite"
