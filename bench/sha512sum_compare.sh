#!/usr/bin/env bash
# zav-seed sha512 against sha512sum on a 1 GB file: best of seven runs each,
# file in the page cache, same digest required.
set -euo pipefail
zav=${1:-build/host/cli/zav-seed}
file=$(mktemp /tmp/zav-sha512sum-XXXXXX)
trap 'rm -f "$file"' EXIT
head -c 1000000000 /dev/urandom > "$file"
cat "$file" > /dev/null

elapsed() {
  local start end
  start=$(date +%s.%N)
  "$@" "$file" > /dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { print e - s }'
}

[ "$("$zav" sha512 "$file" | cut -d' ' -f1)" = "$(sha512sum "$file" | cut -d' ' -f1)" ] || { echo "digests differ"; exit 1; }
# Runs alternate, so that both see the same load from other work.
ours=999999
theirs=999999
for _ in 1 2 3 4 5 6 7; do
  ours=$(awk -v a="$(elapsed "$zav" sha512)" -v b="$ours" 'BEGIN { print (a < b) ? a : b }')
  theirs=$(awk -v a="$(elapsed sha512sum)" -v b="$theirs" 'BEGIN { print (a < b) ? a : b }')
done
awk -v o="$ours" -v t="$theirs" 'BEGIN {
  printf "zav-seed sha512  %.2f s  %.0f MB/s\n", o, 1000 / o
  printf "sha512sum        %.2f s  %.0f MB/s\n", t, 1000 / t
  printf "speed-up         %.2f\n", t / o
}'
