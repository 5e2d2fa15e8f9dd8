#!/usr/bin/env bash
# Takes out the builder's guards one at a time (scripts/mutants.txt) and
# shows that each one fails a test: every mutant rebuilds in a scratch copy
# of the tree and runs the tests of its build(s) in a sandbox (bwrap) that
# sees the machine's files but a /dev of its own (null, zero, full, random,
# urandom, tty, a new shm and pts), so that a mutant without a device's
# refusal cannot reach one of the machine's.
#
#   bash scripts/mutate.sh [--slots N] [--jobs J] [NAME...]
#
# NAME picks mutants by name (all of them by default). Any user who may
# write the tree can run it, but the tests that need root (another user's
# files, chattr, mknod) skip without it, so only root's run kills every
# mutant. Exit 0 only when every mutant was killed or is listed as
# equivalent, 1 otherwise (a survivor, or a list entry whose text is not
# found exactly once), 2 when a tool is missing or no sandbox can be made.
set -uo pipefail

if [ "${1:-}" = "--sandbox" ]; then
  # Inside the sandbox: SLOT_DIR JOBS PRESET... Prints "killed (tests)",
  # "killed (does not build)" or "survived" as its last line.
  shift
  slot=$1 jobs=$2
  shift 2
  presets=("$@")
  cd "$slot" || exit 1
  for preset in "${presets[@]}"; do
    { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs"; } ||
      { echo "killed (does not build)"; exit 0; }
  done
  [ "${ZAV_MUTATE_TESTS:-1}" = 1 ] || { echo "built"; exit 0; }
  verdict=survived
  for preset in "${presets[@]}"; do
    ctest --preset "$preset" -j "$jobs" --stop-on-failure || verdict="killed (tests)"
    # No Wine server outlives the mutant, whatever the tests left: the
    # server fixture's own cleanup test stops it.
    [ "$preset" != windows ] || ctest --preset windows -R '^wine_server_down$' >/dev/null 2>&1
    [ "$verdict" = survived ] || break
  done
  echo "$verdict"
  exit 0
fi

for tool in bwrap python3 cmake ctest; do
  command -v "$tool" >/dev/null || { echo "mutate.sh: $tool is not installed" >&2; exit 2; }
done
cd "$(dirname "$0")/.." || exit 2
exec python3 scripts/mutate.py "$@"
