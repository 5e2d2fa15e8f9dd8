#!/usr/bin/env bash
# The project's Wine set-up in one place, with scripts/wine.env (the
# environment of every Wine run: no mono or gecko installers, Japanese locale).
# Every prefix states its arch: WINEARCH=win32 (32-bit Windows) or win64
# (64-bit Windows, where the i686 programs run through WoW64) in the caller's
# environment, for every mode but --stop; a prefix made for the other arch is
# refused, never reused.
#   wine-prefix.sh PREFIX_DIR            makes the prefix once; prints its absolute path
#   wine-prefix.sh --desktop PREFIX_DIR  also opens the prefix's programs in Wine's virtual
#                                        desktop "shell" (1024x768, a taskbar with the
#                                        notification area), with no crash dialog; needs a display
#   wine-prefix.sh --shell PREFIX_DIR [PROGRAM [ARG...]]
#                                        runs the desktop "shell" itself (the prefix's own
#                                        explorer: 64-bit in a win64 prefix, as on Windows),
#                                        and PROGRAM in it; after --desktop
#   wine-prefix.sh --server PREFIX_DIR   also starts the prefix's server to stay up, with the
#                                        prefix's own processes (services.exe and the rest),
#                                        none of them holding a stream of the caller
#   wine-prefix.sh --stop PREFIX_DIR     ends the prefix's server and all that runs in it
# ZAV_WINE_LANG, when set, is the locale in place of wine.env's Japanese one,
# and so another ANSI code page (the end-to-end suite's, tests/e2e/desk.py).
# When the prefix cannot be made it says why on stderr, with the end of Wine's
# output, and exits 1. Sourced (`. scripts/wine-prefix.sh`), it only exports
# the environment of scripts/wine.env.
here=$(dirname "${BASH_SOURCE[0]}")
set -a
# shellcheck source=wine.env
. "$here/wine.env"
[ -z "${ZAV_WINE_LANG:-}" ] || LANG=$ZAV_WINE_LANG LC_ALL=$ZAV_WINE_LANG
set +a
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

set -euo pipefail
mode=
case "${1:-}" in --desktop | --shell | --server | --stop) mode=$1; shift ;; esac
usage="usage: WINEARCH=win32|win64 wine-prefix.sh [--desktop | --server | --stop] PREFIX_DIR
       WINEARCH=win32|win64 wine-prefix.sh --shell PREFIX_DIR [PROGRAM [ARG...]]"
{ [ $# -eq 1 ] || { [ "$mode" = --shell ] && [ $# -ge 1 ]; }; } || { echo "$usage" >&2; exit 2; }
prefix=$(realpath -m "$1")
shift
export WINEPREFIX=$prefix
if [ "$mode" = --stop ]; then
  wineserver -k 2>/dev/null || true
  timeout 15 wineserver -w 2>/dev/null || true
  exit 0
fi
fail() {
  echo "wine-prefix.sh: cannot make the Wine prefix $prefix: $1" >&2
  exit 1
}
# Debian's wine64 has its loader here, off the PATH; wine32's is `wine`.
wine64=/usr/lib/wine/wine64
case "${WINEARCH:-}" in
  win32) loader=wine ;;
  win64) loader=$wine64; [ -x "$wine64" ] || fail "wine64 is not installed (bash scripts/install-deps.sh)" ;;
  *) echo "wine-prefix.sh: WINEARCH is '${WINEARCH:-}': say win32 or win64 for $prefix" >&2; echo "$usage" >&2; exit 2 ;;
esac
export WINEARCH
if [ -f "$prefix/system.reg" ]; then
  made=$(sed -n 's/^#arch=//p' "$prefix/system.reg" | head -n 1)
  [ "$made" = "$WINEARCH" ] ||
    fail "it was made as ${made:-an unknown arch}, not $WINEARCH; remove the folder to make it anew"
fi
if [ ! -f "$prefix/system.reg" ]; then
  command -v wineboot >/dev/null || fail "wineboot is not installed (bash scripts/install-deps.sh)"
  mkdir -p "$prefix" 2>/dev/null || fail "cannot create the folder"
  [ -w "$prefix" ] || fail "the folder is not writable"
  log=$(mktemp "${TMPDIR:-/tmp}/zav-wineboot.XXXXXX")
  trap 'rm -f "$log"' EXIT
  rc=0
  wineboot -i >"$log" 2>&1 || rc=$?
  # The registry files are written when the prefix's wineserver ends.
  wineserver -w >>"$log" 2>&1 || true
  if [ "$rc" -ne 0 ] || [ ! -f "$prefix/system.reg" ]; then
    tail -n 20 "$log" | sed 's/^/  wine: /' >&2
    fail "wineboot exited with $rc$([ -f "$prefix/system.reg" ] || echo ' and wrote no system.reg')"
  fi
fi
if [ "$mode" = --desktop ]; then
  reg=$(mktemp "${TMPDIR:-/tmp}/zav-desktop.XXXXXX.reg")
  # Windows links its dialog fonts to a Japanese one for the characters they
  # lack, on every locale; here to IPAGothic: "ipag.ttf,IPAGothic", a
  # multi-string in the script's bytes.
  ipa_gothic=69,70,61,67,2e,74,74,66,2c,49,50,41,47,6f,74,68,69,63,00,00
  printf '%s\r\n' 'REGEDIT4' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Explorer]' '"Desktop"="shell"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]' '"shell"="1024x768"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\WineDbg]' '"ShowCrashDialog"=dword:00000000' '' \
    '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]' \
    "\"Tahoma\"=hex(7):$ipa_gothic" "\"MS Shell Dlg\"=hex(7):$ipa_gothic" \
    "\"Microsoft Sans Serif\"=hex(7):$ipa_gothic" '' >"$reg"
  rc=0
  wine regedit /S "$reg" >/dev/null 2>&1 || rc=$?
  rm -f "$reg"
  [ "$rc" -eq 0 ] || fail "regedit could not set the desktop \"shell\" (exit $rc)"
fi
if [ "$mode" = --shell ]; then
  exec "$loader" explorer /desktop=shell,1024x768 "$@"
fi
if [ "$mode" = --server ]; then
  # A server that ends between two short Wine runs can take the next one down
  # with it ("wine client error: recvmsg: Connection reset by peer"); the
  # prefix's own processes live as long as the server, so a stream of the
  # caller that they held would stay open as long.
  (
    exec </dev/null >/dev/null 2>&1
    wineserver -k || true
    wineserver -w || true
    wineserver -p && wine cmd /c exit
  ) || fail "its server did not start"
fi
echo "$prefix"
