#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (preset fuzz) and runs
# each for a bounded time on a copy of its seed corpus. Prints executions and
# crashes per target; any crash fails the run. FUZZ_SECONDS sets the time per
# target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-25}
build=$(cmake -D ZAV_PRESET=fuzz -P cmake/ZavPresets.cmake)
targets=(fuzz_profile fuzz_sha512 fuzz_seed_record)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# Scratch files of the targets, in memory where there is a tmpfs.
scratch=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo /tmp)/zav-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export ZAV_FUZZ_TMP=$scratch

status=0
summary=()
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  work=$build/run/$name
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/crashes"
  cp fuzz/corpus/"$name"/* "$work/corpus/"
  log=$work/log.txt
  set +e
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/crashes/" "$work/corpus" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  crashes=$(find "$work/crashes" -type f | wc -l)
  summary+=("$(printf '%-12s executions %10s  crashes %s' "$name" "${runs:-?}" "$crashes")")
  if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    status=1
    echo "== $target failed (exit $rc); log: $log"
    tail -n 40 "$log"
  fi
done
echo "== fuzz: ${seconds} s per target"
printf '%s\n' "${summary[@]}"
exit "$status"
