#!/usr/bin/env bash
# Makes a Wine prefix at $1 once: no mono or gecko installers, Japanese locale.
# Prints the prefix's absolute path. When the prefix cannot be made it says
# why on stderr, with the end of Wine's output, and exits 1.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: wine-prefix.sh PREFIX_DIR" >&2; exit 2; }
prefix=$(realpath -m "$1")
fail() {
  echo "wine-prefix.sh: cannot make the Wine prefix $prefix: $1" >&2
  exit 1
}
if [ ! -f "$prefix/system.reg" ]; then
  command -v wineboot >/dev/null || fail "wineboot is not installed (bash scripts/install-deps.sh)"
  mkdir -p "$prefix" 2>/dev/null || fail "cannot create the folder"
  [ -w "$prefix" ] || fail "the folder is not writable"
  log=$(mktemp "${TMPDIR:-/tmp}/zav-wineboot.XXXXXX")
  trap 'rm -f "$log"' EXIT
  rc=0
  # No menu entries or file types of the prefix in the user's home (winemenubuilder).
  WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" LANG=ja_JP.UTF-8 \
    wineboot -i >"$log" 2>&1 || rc=$?
  # The registry files are written when the prefix's wineserver ends.
  WINEPREFIX="$prefix" wineserver -w >>"$log" 2>&1 || true
  if [ "$rc" -ne 0 ] || [ ! -f "$prefix/system.reg" ]; then
    tail -n 20 "$log" | sed 's/^/  wine: /' >&2
    fail "wineboot exited with $rc$([ -f "$prefix/system.reg" ] || echo ' and wrote no system.reg')"
  fi
fi
echo "$prefix"
