#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test. After
# deps, the stages that share no build folder, Wine prefix or output run side
# by side, each as soon as what it needs is built and a place is free (at most
# nproc/3 stages at once, and three on a smaller machine, where the Wine stages
# leave the processors idle much of the time; ZAV_STAGES_AT_ONCE overrides).
# Each stage writes its output to build/test-logs/STAGE.log, printed whole
# when the stage ends. A failed stage lets the stages already running end, and
# no other stage starts. At the end (also after a failure or a stop) a table
# says which stages passed, which failed and which did not run. Exits non-zero
# unless every stage passed.
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
logs=build/test-logs

# A stage says when its build is in place, so that stages needing only the
# build need not wait for its tests.
built() { touch "$logs/$1.built"; }

stage_deps() { bash scripts/install-deps.sh; }

# What the fault matrix counts (runs, files lost); ctest shows only failures.
fault_counts() { grep -h '^fault matrix' "$(cmake -D ZAV_PRESET="$1" -P cmake/ZavPresets.cmake)/Testing/Temporary/LastTest.log" || true; }

stage_host() {
  cmake --preset host >/dev/null
  cmake --build --preset host -j "$jobs"
  built host
  ctest --preset host
  fault_counts host
}

stage_windows() {
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs"
  built windows
  ctest --preset windows
}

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

stage_fuzz() {
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  built fuzz
  bash scripts/fuzz.sh
}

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
# What each stage waits for beyond deps: STAGE.built once that stage's build
# is in place. The Wine tests run the host's zav-seed beside the Windows one;
# lint configures its own trees; it starts after the windows build so as not
# to slow the builds.
declare -A needs=(
  [windows]="host.built"
  [windows-64]="windows.built"
  [e2e]="windows.built"
  [e2e-64]="windows.built"
  [lint]="windows.built"
)
at_once=$((jobs / 3 > 3 ? jobs / 3 : 3))
at_once=${ZAV_STAGES_AT_ONCE:-$at_once}
[ "$at_once" -ge 1 ] 2>/dev/null || at_once=1

declare -A result=() took=() began=() pid=()
started=$SECONDS
failed=

clock() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

summary() {
  local name status=0
  echo
  echo "== summary"
  printf '%-14s %-12s %s\n' stage result time
  for name in "${names[@]}"; do
    printf '%-14s %-12s %s\n' "$name" "${result[$name]:-not run}" "${took[$name]:--}"
    [ "${result[$name]:-}" = passed ] || status=1
  done
  printf '%-14s %-12s %s\n' total "$([ "$status" -eq 0 ] && echo passed || echo FAILED)" "$(clock $((SECONDS - started)))"
  return "$status"
}

# Each stage is a job of its own (a process group), so that a stop reaches
# everything it started.
set -m

start() {
  local name=$1
  echo
  echo "== $name: ${what[$name]} (started; output in $logs/$name.log)"
  began[$name]=$SECONDS
  # A subshell, so that set -e ends the stage at its first failing command.
  (
    set -eo pipefail
    "stage_$name"
  ) >"$logs/$name.log" 2>&1 </dev/null &
  pid[$name]=$!
}

finish() {
  local name=$1 rc=$2
  took[$name]=$(clock $((SECONDS - began[$name])))
  echo
  echo "== $name: output"
  cat "$logs/$name.log"
  if [ "$rc" -eq 0 ]; then
    result[$name]=passed
    echo "== $name: passed in ${took[$name]}"
  else
    result[$name]=FAILED
    failed=$name
    local beside=${#pid[@]}
    echo "== $name: FAILED (exit $rc) after ${took[$name]}; no stage starts after it$(
      [ "$beside" -gt 0 ] && echo ", and the $beside running beside it end first")"
  fi
}

stopped() {
  trap - INT TERM HUP
  local name
  for name in "${!pid[@]}"; do kill -TERM -- "-${pid[$name]}" 2>/dev/null; done
  for name in "${!pid[@]}"; do
    wait "${pid[$name]}"
    result[$name]=stopped
    took[$name]=$(clock $((SECONDS - began[$name])))
  done
  summary
  exit 130
}
trap stopped INT TERM HUP

# Whether every need of the stage is met.
ready() {
  local need
  for need in ${needs[$1]:-}; do
    [ -e "$logs/$need" ] || return 1
  done
}

mkdir -p "$logs"
rm -f "$logs"/*.built

# deps runs alone and in the open: it may ask for a password.
echo
echo "== deps: ${what[deps]}"
began[deps]=$SECONDS
(
  set -eo pipefail
  stage_deps
)
rc=$?
took[deps]=$(clock $((SECONDS - began[deps])))
if [ "$rc" -eq 0 ]; then
  result[deps]=passed
  echo "== deps: passed in ${took[deps]}"
else
  result[deps]=FAILED
  failed=deps
  echo "== deps: FAILED (exit $rc) after ${took[deps]}; the stages after it do not run"
fi

waiting=()
[ -z "$failed" ] && waiting=("${names[@]:1}")
while [ ${#waiting[@]} -gt 0 ] || [ ${#pid[@]} -gt 0 ]; do
  for name in "${!pid[@]}"; do
    kill -0 "${pid[$name]}" 2>/dev/null && continue
    wait "${pid[$name]}"
    rc=$?
    unset "pid[$name]"
    finish "$name" "$rc"
  done
  if [ -n "$failed" ]; then
    waiting=()
  else
    left=()
    for name in "${waiting[@]}"; do
      if [ ${#pid[@]} -lt "$at_once" ] && ready "$name"; then
        start "$name"
      else
        left+=("$name")
      fi
    done
    waiting=("${left[@]}")
    # A need that no running stage can still meet would wait for ever.
    if [ ${#pid[@]} -eq 0 ] && [ ${#waiting[@]} -gt 0 ]; then
      echo "== ${waiting[0]}: nothing running can build what it needs (${needs[${waiting[0]}]})"
      failed=${waiting[0]}
      waiting=()
    fi
  fi
  [ ${#pid[@]} -gt 0 ] && sleep 0.5
done

summary
