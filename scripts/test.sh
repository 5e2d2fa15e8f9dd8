#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test. After
# deps, make runs the other stages (scripts/stages.mk says what each waits
# for), each as soon as what it needs is built and a place is free: at most
# nproc/3 stages at once, and three on a smaller machine, where the Wine
# stages leave the processors idle much of the time (ZAV_STAGES_AT_ONCE
# overrides). Each stage writes its output to build/test-logs/STAGE.log,
# printed whole when the stage ends. A failed stage lets the stages already
# running end, and no other stage starts (nor the tests of a stage whose
# build has ended: that stage is stopped). At the end (also after a failure
# or a stop) a table says which stages passed, which failed and which did not
# run. Exits non-zero unless every stage passed.
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
logs=build/test-logs

stage_deps() { bash scripts/install-deps.sh; }

# What the fault matrix counts (runs, files lost); ctest shows only failures.
fault_counts() { grep -h '^fault matrix' "$(cmake -D ZAV_PRESET="$1" -P cmake/ZavPresets.cmake)/Testing/Temporary/LastTest.log" || true; }

stage_host.build() {
  cmake --preset host >/dev/null
  cmake --build --preset host -j "$jobs"
}
stage_host() {
  ctest --preset host
  fault_counts host
}

stage_windows.build() {
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs"
}
stage_windows() { ctest --preset windows; }

# The same build's tests in a 64-bit prefix, through WoW64.
stage_windows-64() { ctest --preset windows-64; }

stage_e2e() { bash tests/e2e/run.sh; }

stage_e2e-64() { bash tests/e2e/run.sh --arch win64; }

stage_host-sanitize() {
  cmake --preset host-sanitize >/dev/null
  cmake --build --preset host-sanitize -j "$jobs"
  ctest --preset host-sanitize
  fault_counts host-sanitize
}

stage_fuzz.build() {
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
}
stage_fuzz() { bash scripts/fuzz.sh; }

stage_lint() { bash scripts/lint.sh; }

# Table order, which is also the order in which ready stages start.
names=(deps host windows windows-64 e2e e2e-64 host-sanitize fuzz lint)
declare -A what=(
  [deps]="install the Debian packages, locale and test user that are missing"
  [host]="build, and the unit tests"
  [windows]="build, and the unit tests under Wine in a 32-bit prefix"
  [windows-64]="the same tests under Wine in a 64-bit prefix (WoW64)"
  [e2e]="the whole program under Wine, driven as a person would, in a 32-bit prefix"
  [e2e-64]="the same in a 64-bit prefix: a 64-bit shell, the program through WoW64"
  [host-sanitize]="every host unit test under ASan and UBSan"
  [fuzz]="each libFuzzer target for a bounded time (clang)"
  [lint]="clang-format, clang-tidy and cppcheck on the project's own code"
)

clock() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# Stages end side by side; one prints at a time.
locked() { { flock 9; "$@"; } 9>>"$logs/.print"; }

started() {
  date +%s >"$logs/$1.began"
  echo && echo "== $1: ${what[$1]}${2:-}"
}

# STAGE.result: the stage's result, and its time since it began.
record() {
  took=$(clock $(($(date +%s) - $(cat "$logs/$1.began"))))
  echo "$2 $took" >"$logs/$1.result"
}

ended() {
  local name=$1 last=$2 rc=$3
  # A build that passed leaves its stage stopped until the stage's tests end.
  [ "$rc" -ne 0 ] || [ "$last" = yes ] || { record "$name" stopped; return; }
  echo && echo "== $name: output" && cat "$logs/$name.log"
  if [ "$rc" -eq 0 ]; then
    record "$name" passed
    echo "== $name: passed in $took"
  else
    record "$name" FAILED
    echo "== $name: FAILED (exit $rc) after $took; no stage starts after it, and those running end first"
  fi
}

# One step of a stage, as make runs it: STAGE.build, or the stage itself.
step() {
  local step=$1 name=${1%.build} last=yes rc
  [ "$step" = "$name" ] || last=no
  if [ "$last" = no ] || ! declare -F "stage_$name.build" >/dev/null; then
    : >"$logs/$name.log"
    locked started "$name" " (started; output in $logs/$name.log)"
  fi
  # The stage's own builds run their own jobs, not make's.
  unset MAKEFLAGS MFLAGS MAKELEVEL
  # A subshell, so that set -e ends the step at its first failing command.
  (
    set -eo pipefail
    "stage_$step"
  ) >>"$logs/$name.log" 2>&1 </dev/null
  rc=$?
  locked ended "$name" "$last" "$rc"
  return "$rc"
}
[ "${1:-}" != --step ] || { step "$2"; exit; }

summary() {
  local name status=0 result
  echo
  echo "== summary"
  printf '%-14s %-12s %s\n' stage result time
  for name in "${names[@]}"; do
    # Begun, and ended by a stop.
    [ -e "$logs/$name.result" ] || [ ! -e "$logs/$name.began" ] || record "$name" stopped
    result="not run -"
    [ ! -e "$logs/$name.result" ] || result=$(cat "$logs/$name.result")
    printf '%-14s %-12s %s\n' "$name" "${result% *}" "${result##* }"
    [ "${result% *}" = passed ] || status=1
  done
  printf '%-14s %-12s %s\n' total "$([ "$status" -eq 0 ] && echo passed || echo FAILED)" "$(clock $((SECONDS - begun)))"
  return "$status"
}

at_once=$((jobs / 3 > 3 ? jobs / 3 : 3))
at_once=${ZAV_STAGES_AT_ONCE:-$at_once}
[ "$at_once" -ge 1 ] 2>/dev/null || at_once=1
begun=$SECONDS
mkdir -p "$logs"
rm -f "$logs"/*.began "$logs"/*.result
stop='' make=''
trap 'stop=130; [ -z "$make" ] || kill -TERM -- "-$make" 2>/dev/null' INT TERM HUP

# deps runs alone and in the open: it may ask for a password.
started deps
(
  set -eo pipefail
  stage_deps
)
rc=$?
if [ -n "$stop" ]; then
  record deps stopped
elif [ "$rc" -ne 0 ]; then
  record deps FAILED
  echo "== deps: FAILED (exit $rc) after $took; the stages after it do not run"
else
  record deps passed
  echo "== deps: passed in $took"
  # make runs as a job of its own (a process group), so that a stop reaches
  # every stage it started; without -k it starts nothing after a failure.
  set -m
  make -f scripts/stages.mk -j "$at_once" --no-print-directory "${names[@]:1}" &
  make=$!
  wait "$make"
  while kill -0 "$make" 2>/dev/null; do wait "$make"; done
fi
summary
status=$?
exit "${stop:-$status}"
