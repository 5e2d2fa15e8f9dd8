#!/usr/bin/env bash
# Builds what the speed figures need and runs them all, then prints one
# Markdown table, which it also writes into docs/speed.md in place of the last
# table of this processor's family (the page keeps one for each family
# measured; a new family's goes after the others):
#   - the host's portable transform beside OpenSSL (its default code and its
#     scalar code, OPENSSL_ia32cap masking the SIMD paths), libsodium, nettle
#     and itself at BASELINE;
#   - the i686 transforms under Wine beside themselves at BASELINE, with the
#     MMX transform's chain and port bounds from the probe of the MMX operations;
#   - zav-seed sha512 against sha512sum on a page-cached file;
#   - seed builds from a small and a huge sparse source.
# The machine may be shared: each figure is the best of RUNS alternating runs.
#
#   bash bench/run.sh [RUNS]     (default 7; BASELINE=commit, default 09fc47a;
#                                JOBS=build jobs, default all CPUs)
#   bash bench/run.sh --table    the table of the last run again, from its results
#                                (written into the page as well)
set -euo pipefail
cd "$(dirname "$0")/.."
table_only=false
[ "${1:-}" = "--table" ] && { table_only=true; shift; }
runs=${1:-7}
baseline=${BASELINE:-09fc47a}
jobs=${JOBS:-$(nproc)}
host=build/bench/host
windows=build/bench/windows
log=build/bench/log
mkdir -p "$log"

results="$log/results.txt"
megabytes=200

measure() {
  echo "building (logs in $log) ..." >&2
  {
    cmake --preset host -B "$host" -DZAV_TESTS=OFF -DZAV_BENCH_BASELINE="$baseline"
    cmake --build "$host" -j "$jobs" --target sha512_speed seed_build_bench zav-seed
  } >"$log/host-build.txt" 2>&1 || { tail -20 "$log/host-build.txt" >&2; exit 1; }
  {
    cmake --preset windows -B "$windows" -DZAV_TESTS=OFF -DZAV_BENCH_BASELINE="$baseline"
    cmake --build "$windows" -j "$jobs" --target sha512_speed
  } >"$log/windows-build.txt" 2>&1 || { tail -20 "$log/windows-build.txt" >&2; exit 1; }
  # A 32-bit prefix: the i686 figures without WoW64 in between.
  export WINEARCH=win32
  # shellcheck source=../scripts/names.env
  . scripts/names.env
  prefix=$(bash scripts/wine-prefix.sh "$ZAV_WINE_BENCH")
  # shellcheck source=../scripts/wine-prefix.sh
  . scripts/wine-prefix.sh

  file=$(mktemp /tmp/zav-sha512sum-XXXXXX)
  trap 'rm -f "$file"' EXIT
  head -c "${megabytes}000000" /dev/urandom >"$file"
  cat "$file" >/dev/null
  [ "$("$host/cli/zav-seed" sha512 "$file" | cut -d' ' -f1)" = "$(sha512sum "$file" | cut -d' ' -f1)" ] ||
    { echo "zav-seed sha512 and sha512sum differ" >&2; exit 1; }

  seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" "$file" >/dev/null
    end=$(date +%s.%N)
    echo "time $1 $(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')"
  }

  # Every run of every kind, in turn; the lines are collected and the best kept.
  : >"$results"
  scalar="~0x1000000000000000:~0x20"
  for ((i = 1; i <= runs; ++i)); do
    echo "run $i of $runs ..." >&2
    # The machine's speed changes within seconds: short runs, close together,
    # each program first as often as the other.
    for order in "zav sum" "sum zav" "sum zav" "zav sum"; do
      for program in $order; do
        if [ "$program" = zav ]; then seconds "$host/cli/zav-seed" sha512; else seconds sha512sum; fi
      done
    done >>"$results"
    "$host/bench/sha512_speed" | sed 's/^/host /' >>"$results"
    OPENSSL_ia32cap="$scalar" "$host/bench/sha512_speed" portable openssl-scalar | sed 's/^/host /' >>"$results"
    WINEPREFIX="$prefix" wine "$windows/bench/sha512_speed.exe" | tr -d '\r' |
      sed 's/^/i686 /' >>"$results"
    # Wine's server lingers a few seconds after its last program: let it go first.
    WINEPREFIX="$prefix" wineserver -w
  done
  "$host/bench/seed_build_bench" --benchmark_repetitions="$runs" --benchmark_format=csv 2>/dev/null |
    sed -n 's/^"\(BM_build_[^"]*\)",[0-9]*,\([0-9.e+]*\),.*/build \1 \2/p' >>"$results"
  "$host/bench/seed_build_bench" --benchmark_filter=8GiB --benchmark_min_time=0.01 2>/dev/null |
    sed -n 's/.*source_bytes_read=\([0-9.k]*\).*/read \1/p' | head -1 >>"$results"
  echo "runs $runs" >>"$results"
  echo "date $(date -u '+%Y-%m-%d %H:%M UTC')" >>"$results"
}

$table_only || measure

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
family=$(sed -n 's/^cpu family[[:space:]]*: //p' /proc/cpuinfo | head -1)
model=$(sed -n 's/^model[[:space:]]*: //p' /proc/cpuinfo | head -1)
avx512=$(grep -qw avx512f /proc/cpuinfo && echo ", AVX-512" || true)
awk -v cpu="$cpu (family $family, model $model$avx512), $(nproc) CPUs" -v heading="Family $family" \
  -v base="$baseline" -v mb="$megabytes" '
function keep(key, value) { if (!(key in best) || value > best[key]) best[key] = value }
function least(key, value) { if (!(key in low) || value < low[key]) low[key] = value }
$2 == "rate" { keep($1 " " $3, $4) }
function add(key, value) { list[key] = list[key] " " value }
# The median of a key'"'"'s values: the probe and the bound rest on one clock
# measurement each, and a run that caught the clock mid-change is an outlier.
function median(key,    n, v, i, j, t) {
  n = split(list[key], v, " ")
  for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
  return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
$1 == "i686" && $2 == "bound" { add("bound", $3) }
$1 == "i686" && $2 == "port" && $3 == "bound" { add("port bound", $4) }
$1 == "i686" && $2 == "ports" { add("port round", $4); add("port schedule", $7); add("port block", $10) }
$1 == "i686" && $2 == "chain" { add("round", $4); add("schedule", $7); add("block", $10) }
$1 == "i686" && $2 == "probe" { name = $3; for (i = 4; $i != "cycles"; ++i) { lat = $i; if ($(i) !~ /^[0-9.]+$/) name = name " " $i }
                add("lat " name, lat); keep("per " name, $(i + 1)) }
$1 == "time" { least($2 ~ /zav-seed$/ ? "zav" : "sum", $3) }
$1 == "build" { least($2, $3) }
$1 == "read" { bytes = $2 }
$1 == "runs" { runs = $2 }
$1 == "date" { date = substr($0, 6) }
function mbs(x) { return sprintf("%.0f MB/s", x) }
function row(what, a, b, against, aim_text, need, aim,    r, met) {
  r = a / b
  met = need == "" ? "" : (r >= need ? "yes" : "no")
  if (aim != "") met = (met == "" ? "" : met ", ") "aim " (r >= aim ? "met" : "missed")
  printf "| %s | %s | %s %s | %.2f | %s | %s |\n", what, mbs(a), against, mbs(b), r, aim_text, met
}
END {
  printf "### %s\n\n", heading
  printf "Measured by `bash bench/run.sh` on %s: %s.\n", date, cpu
  printf "The machine is shared with other work: each figure is the best of %d alternating runs\n", runs
  printf "(a transform rate is the best of 200 bursts of 12 messages of 16 KiB within a run).\n\n"
  printf "| What | Figure | Against | Ratio | Target | Met |\n|---|---|---|---|---|---|\n"
  p = best["host portable"]
  row("portable transform, x86-64", p, best["host portable@" base], "itself at " base ",", "≥ 1.10", 1.10, "")
  row("portable transform, x86-64", p, best["host libsodium"], "libsodium,", "≥ 1.0", 1.0, "")
  row("portable transform, x86-64", p, best["host nettle"], "nettle,", "≥ 0.95", 0.95, "")
  row("portable transform, x86-64", p, best["host openssl-scalar"], "OpenSSL scalar,", "aim ≥ 1.0", "", 1.0)
  row("portable transform, x86-64", p, best["host openssl"], "OpenSSL default (SIMD),", "", "", "")
  row("MMX transform, x86-64 (not chosen there)", best["host mmx"], best["host mmx@" base], "itself at " base ",", "", "", "")
  row("MMX transform, i686 under Wine", best["i686 mmx"], best["i686 mmx@" base], "itself at " base ",", "≥ 1.25", 1.25, "")
  chain = median("bound"); ports = median("port bound")
  row("MMX transform, i686 under Wine", best["i686 mmx"], chain, "its chain bound (median of the runs),", "", "", "")
  row("MMX transform, i686 under Wine", best["i686 mmx"], ports, "its port bound (median of the runs),", "", "", "")
  row("MMX transform, i686 under Wine", best["i686 mmx"], (ports < chain ? ports : chain),
      "the larger of its bounds (" (ports < chain ? "ports" : "chain") "),", "aim ≥ 0.85", "", 0.85)
  row("portable transform, i686 under Wine", best["i686 portable"], best["i686 portable@" base], "itself at " base ",", "≥ 1.05", 1.05, "")
  r = low["sum"] / low["zav"]
  printf "| `zav-seed sha512`, %d MB page-cached | %.2f s | sha512sum, %.2f s | %.2f | ≥ 1.0 | %s |\n",
    mb, low["zav"], low["sum"], r, (r >= 1.0 ? "yes" : "no")
  r = low["BM_build_1MiB"] / low["BM_build_8GiB"]
  printf "| `zav-seed build`, 8 GiB sparse source | %.2f ms a build (mostly the flushes to the disk), %s source bytes read | a 1 MiB source, %.2f ms | %.2f | | |\n\n",
    low["BM_build_8GiB"] / 1000, bytes, low["BM_build_1MiB"] / 1000, r
  printf "The MMX operations on this processor (bench/mmx_probe.cpp, i686 build under Wine; the latency is the median of the runs, the rate the best):\n\n"
  printf "| Operation | Latency, cycles | Started per cycle |\n|---|---|---|\n"
  n = split("paddd psrld psllq psrlq pxor pand por movq", ops, " ")
  for (i = 1; i <= n; ++i) printf "| %s | %.2f | %.2f |\n", ops[i], median("lat " ops[i]), best["per " ops[i]]
  printf "| movq store and reload | %.2f | |\n\n", median("lat movq store+load")
  printf "At these latencies the MMX transform'"'"'s longest chains take %.1f cycles a round and %.1f cycles a\n", median("round"), median("schedule")
  printf "schedule step (two words), %.0f cycles a block of 80 rounds and 32 steps (medians of the runs).\n", median("block")
  printf "At these rates its pipes need %.1f cycles a round and %.1f cycles a schedule step, %.0f cycles a block.\n",
    median("port round"), median("port schedule"), median("port block")
}' "$results" | tee "$log/table.md"

# Into the speed page, in place of the last table of this family; a family
# not yet there goes after the last one.
page=docs/speed.md
start="<!-- bench/run.sh writes from here: family $family -->"
end="<!-- bench/run.sh writes up to here: family $family -->"
if ! grep -q '^<!-- bench/run.sh writes up to here: family [0-9]* -->$' "$page"; then
  echo "bench/run.sh: $page has lost its markers; the table is in $log/table.md" >&2
  exit 0
fi
awk -v start="$start" -v end="$end" -v table="$log/table.md" '
  function put() { print start; print ""; while ((getline line < table) > 0) print line; print ""; print end }
  { lines[++n] = $0 }
  $0 == start { here = n }
  /^<!-- bench\/run.sh writes up to here: family [0-9]+ -->$/ { last = n }
  END {
    for (i = 1; i <= n; ++i) {
      if (here && i == here) {
        put()
        while (lines[i] != end) ++i
        continue
      }
      print lines[i]
      if (!here && i == last) { print ""; put() }
    }
  }' "$page" >"$page.new" && mv "$page.new" "$page"
echo "written into $page"
