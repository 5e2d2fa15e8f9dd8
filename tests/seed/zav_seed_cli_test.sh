#!/usr/bin/env bash
# zav-seed from the outside: sha512sum's output byte for byte, exit codes,
# messages, and a destination that survives every failed build.
set -u
zav=$(realpath "$1")
dir=$(mktemp -d /tmp/zav-cli-XXXXXX)
log=$(mktemp -d /tmp/zav-cli-log-XXXXXX)
trap 'rm -rf "$dir" "$log"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cd "$dir"
head -c 300000 /dev/urandom > big
printf 'abc' > 'back\slash'
printf 'x' > $'line\nbreak'
: > empty

# Same lines as sha512sum, files and standard input alike.
for transform in auto portable mmx; do
  [ "$("$zav" sha512 --transform "$transform" big empty 'back\slash' $'line\nbreak')" = \
    "$(sha512sum big empty 'back\slash' $'line\nbreak')" ] || fail "sha512 --transform $transform differs from sha512sum"
  [ "$("$zav" sha512 --transform="$transform" < big)" = "$(sha512sum < big)" ] || fail "stdin via $transform"
done
[ "$(printf abc | "$zav" sha512 -)" = "$(printf abc | sha512sum -)" ] || fail "stdin as -"

# A missing file is reported, the others are still hashed, the exit is 1.
out=$("$zav" sha512 missing big 2>"$log/err"); rc=$?
[ $rc -eq 1 ] || fail "missing file: exit $rc"
grep -q "missing" "$log/err" || fail "missing file: no message"
[ "$out" = "$(sha512sum big)" ] || fail "missing file: other digests lost"

# build: silent on success; one line and exit 1 on each failure, nothing lost.
"$zav" build big seed >"$log/out" 2>&1; rc=$?
[ $rc -eq 0 ] && [ ! -s "$log/out" ] || fail "build: exit $rc, output '$(cat "$log/out")'"
[ "$(stat -c %s seed)" -eq 2496 ] || fail "build: seed size"
cp seed kept
head -c 39935 big > small
while IFS='|' read -r what source destination want; do
  "$zav" build "$source" "$destination" 2>"$log/err"; rc=$?
  [ $rc -eq 1 ] || fail "$what: exit $rc"
  [ "$(wc -l < "$log/err")" -eq 1 ] && grep -q "$want" "$log/err" || fail "$what: message '$(cat "$log/err")'"
  cmp -s seed kept || fail "$what: seed file changed"
done <<'CASES'
too small|small|seed|too small
missing source|nothing|seed|cannot read nothing
source is a folder|.|seed|cannot read
folder missing|big|nowhere/seed|cannot write nowhere/seed
CASES
[ "$(ls | sort | tr '\n' ' ')" = "$(printf '%s\n' back\\slash big empty kept $'line\nbreak' seed small | sort | tr '\n' ' ')" ] ||
  fail "stray files: $(ls)"

# Usage errors exit 2 with the usage on stderr; --help goes to stdout.
for args in "" "bogus" "build onlyone" "sha512 --transform sse" "sha512 --frobnicate"; do
  # shellcheck disable=SC2086
  "$zav" $args >/dev/null 2>"$log/err"; rc=$?
  [ $rc -eq 2 ] || fail "'$args': exit $rc"
  grep -q "^usage: zav-seed" "$log/err" || fail "'$args': no usage line"
done
"$zav" --help | grep -q "^usage: zav-seed" || fail "--help"

[ $failures -eq 0 ] && echo "all zav-seed cases passed"
exit $((failures > 0))
