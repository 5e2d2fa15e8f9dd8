#!/usr/bin/env bash
# zav-seed sha512 against sha512sum on a 1 GB file: best of five runs each,
# file in the page cache, same digest required.
set -euo pipefail
zav=${1:-build/host/cli/zav-seed}
file=$(mktemp /tmp/zav-sha512sum-XXXXXX)
trap 'rm -f "$file"' EXIT
head -c 1000000000 /dev/urandom > "$file"
cat "$file" > /dev/null

best() {
  local best=999999
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s.%N)
    "$@" "$file" > /dev/null
    end=$(date +%s.%N)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { d = e - s; print (d < b) ? d : b }')
  done
  echo "$best"
}

[ "$("$zav" sha512 "$file" | cut -d' ' -f1)" = "$(sha512sum "$file" | cut -d' ' -f1)" ] || { echo "digests differ"; exit 1; }
ours=$(best "$zav" sha512)
theirs=$(best sha512sum)
awk -v o="$ours" -v t="$theirs" 'BEGIN {
  printf "zav-seed sha512  %.2f s  %.0f MB/s\n", o, 1000 / o
  printf "sha512sum        %.2f s  %.0f MB/s\n", t, 1000 / t
  printf "speed-up         %.2f\n", t / o
}'
