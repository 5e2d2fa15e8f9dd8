#!/usr/bin/env bash
# Makes a Wine prefix at $1 once: no mono or gecko installers, Japanese locale.
set -euo pipefail
prefix=$(realpath -m "$1")
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=ja_JP.UTF-8 \
    wineboot -i >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" wineserver -w || true
fi
echo "$prefix"
