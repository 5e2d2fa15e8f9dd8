#!/usr/bin/env bash
# Builds the Windows program and starts it under Wine, in a virtual desktop
# whose taskbar shows the notification area, and says what it started, where,
# and how to stop it. With no display it is a demo that ends by itself: Xvfb,
# a click on the icon, a screenshot of the open menu.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh
cmake --preset windows >/dev/null
# The inspector reports where the taskbar is, as it does for the e2e.
cmake --build --preset windows --target zavx zav zav-inspect
build=$(cmake -D ZAV_PRESET=windows -P cmake/ZavPresets.cmake)

# A folder of its own: the program keeps zav.ini beside itself.
run_dir=$root/build/run/zavx
mkdir -p "$run_dir"
cp "$build/app/zavx.exe" "$build/app/zav.dll" "$run_dir/"

# The environment of every Wine run, and this run's own prefix: 64-bit, as
# most users' Windows is (Windows 11 is 64-bit only), so the program runs
# through WoW64 beside a 64-bit shell. The tests use both arches.
. scripts/wine-prefix.sh
. scripts/names.env
export WINEARCH=win64
prefix() { WINEPREFIX=$(bash scripts/wine-prefix.sh --desktop "$ZAV_WINE_RUN") && export WINEPREFIX; }

# What runs where, and how it ends.
about() {
  cat <<EOF
zavx under Wine, in a virtual desktop "shell" (1024x768, with a taskbar) on display $DISPLAY
  program:   $run_dir/zavx.exe and zav.dll, copied from $build/app
  settings:  $run_dir/zav.ini (the program's folder; made at the first change)
  prefix:    $WINEPREFIX ($WINEARCH: 64-bit Windows, the program through WoW64;
             Japanese locale, code page 932)
EOF
}

if [ -n "${DISPLAY:-}" ]; then
  prefix
  about
  cat <<EOF
  to stop:   right-click the key icon in the desktop's taskbar, or choose 終了(&X) in its menu;
             from another terminal: bash scripts/wine-prefix.sh --stop $WINEPREFIX
EOF
  cd "$run_dir"
  exec bash "$root/scripts/wine-prefix.sh" --shell "$WINEPREFIX" zavx.exe
fi

out=$root/build/run
shot=$out/menu.png
xvfb_pid=
finish() {
  # Only what runs in this prefix: ours.
  [ -z "${WINEPREFIX:-}" ] || bash scripts/wine-prefix.sh --stop "$WINEPREFIX"
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap finish EXIT

# Xvfb picks a free display and writes its number to fd 3.
display_file=$out/xvfb.display
: >"$display_file"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.2; done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(tr -d '\n' <"$display_file")
prefix
echo "no DISPLAY: a demo on Xvfb that clicks the icon, takes a screenshot of the menu and ends by itself"
about
echo "  to stop:   Ctrl-C (Xvfb and this prefix's Wine processes end with the script)"

# As in the e2e: the desktop first, then the program in it, so that the
# program's own end can be seen.
bash scripts/wine-prefix.sh --shell "$WINEPREFIX" >"$out/wine.log" 2>&1 &
(cd "$run_dir" && exec wine zavx.exe) >>"$out/wine.log" 2>&1 &
wine_pid=$!

# Where a person clicks the icon, found as the e2e finds it.
if ! position=$(python3 tests/e2e/desk.py icon "$build"); then
  import -window root "$out/desktop.png"
  echo "the tray icon did not appear; the desktop as it was: $out/desktop.png" >&2
  exit 1
fi
read -r x y <<<"$position"

xdotool mousemove "$x" "$y" click 1
sleep 1.5
import -window root "$shot"

# Close the menu, then a right-button press on the icon ends the program.
xdotool mousemove 512 300 click 1
sleep 0.5
xdotool mousemove "$x" "$y" click 3
for _ in $(seq 40); do kill -0 "$wine_pid" 2>/dev/null || break; sleep 0.5; done
echo "screenshot of the open menu: $shot"
if kill -0 "$wine_pid" 2>/dev/null; then
  echo "the program did not end on a right-button press over its icon" >&2
  exit 1
fi
wait "$wine_pid" || true
