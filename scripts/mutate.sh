#!/usr/bin/env bash
# Takes out the builder's guards one at a time (scripts/mutants.txt) and
# shows that each one fails a test: every mutant rebuilds in a scratch copy
# of the tree and runs the tests of its build(s) in a private mount
# namespace whose /dev holds only nodes made for it, so that a mutant that
# no longer refuses a device cannot reach one of the machine's.
#
#   bash scripts/mutate.sh [--slots N] [--jobs J] [--keep-going] [NAME...]
#
# NAME picks mutants by name (all of them by default). Needs root (for the
# namespace, the mounts and mknod); exits 2 without it. Exit 0 only when
# every mutant was killed or is listed as equivalent, 1 otherwise (a
# survivor, or a list entry whose text is not found exactly once).
set -uo pipefail

if [ "${1:-}" = "--sandbox" ]; then
  # Inside `unshare -m`: SLOT_DIR JOBS PRESET... Prints "killed (tests)",
  # "killed (does not build)" or "survived" as its last line.
  shift
  slot=$1 jobs=$2
  shift 2
  presets=("$@")
  set -e
  mount --make-rprivate /
  mount -t tmpfs -o mode=0755,nosuid,size=64m zav-mutate-dev /dev
  for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9"; do
    read -r name major minor <<<"$node"
    mknod -m 0666 "/dev/$name" c "$major" "$minor"
  done
  mkdir -m 1777 /dev/shm
  mount -t tmpfs -o mode=1777,nosuid,nodev zav-mutate-shm /dev/shm
  mkdir /dev/pts
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts /dev/pts
  ln -s pts/ptmx /dev/ptmx
  ln -s /proc/self/fd /dev/fd
  ln -s /proc/self/fd/0 /dev/stdin
  ln -s /proc/self/fd/1 /dev/stdout
  ln -s /proc/self/fd/2 /dev/stderr
  set +e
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

if [ "$(id -u)" -ne 0 ]; then
  echo "mutate.sh: needs root (a private mount namespace, a scratch /dev made with mknod)" >&2
  exit 2
fi
for tool in unshare mount mknod python3 cmake ctest; do
  command -v "$tool" >/dev/null || { echo "mutate.sh: $tool is not installed" >&2; exit 2; }
done
cd "$(dirname "$0")/.." || exit 2
exec python3 scripts/mutate.py "$@"
