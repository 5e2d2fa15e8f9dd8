#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test, stage by
# stage. Each stage prints its time; at the end (also after a failure or a
# stop) a table says which stages passed, which failed and which did not run.
# Exits non-zero unless every stage passed.
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

stage_deps() { bash scripts/install-deps.sh; }

# What the fault matrix counts (runs, files lost); ctest shows only failures.
fault_counts() { grep -h '^fault matrix' "build/$1/Testing/Temporary/LastTest.log" || true; }

stage_host() {
  cmake --preset host >/dev/null
  cmake --build --preset host -j "$jobs"
  ctest --preset host
  fault_counts host
}

stage_windows() {
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs"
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

stage_fuzz() { bash scripts/fuzz.sh; }

stage_lint() { bash scripts/lint.sh; }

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
declare -A result=() took=()
started=$SECONDS
current=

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

stopped() {
  trap - INT TERM HUP
  [ -n "$current" ] && { result[$current]=stopped; took[$current]=$(clock $((SECONDS - t0))); }
  summary
  exit 130
}
trap stopped INT TERM HUP

for name in "${names[@]}"; do
  echo
  echo "== $name: ${what[$name]}"
  current=$name t0=$SECONDS
  # A subshell, so that set -e ends the stage at its first failing command.
  (
    set -eo pipefail
    "stage_$name"
  )
  rc=$?
  current=
  took[$name]=$(clock $((SECONDS - t0)))
  if [ "$rc" -eq 0 ]; then
    result[$name]=passed
    echo "== $name: passed in ${took[$name]}"
  else
    result[$name]=FAILED
    echo "== $name: FAILED (exit $rc) after ${took[$name]}; the stages after it do not run"
    break
  fi
done

summary
