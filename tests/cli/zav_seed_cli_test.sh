#!/usr/bin/env bash
# zav-seed from the outside: sha512sum's output byte for byte, exit codes,
# messages, and a destination that survives every failed build.
# usage: zav_seed_cli_test.sh [--wine] ZAV_SEED
# With --wine, the command-line table and the build messages run on the
# Windows build under Wine; the sha512sum comparisons stay on the host.
set -u
wine=
if [ "${1:-}" = "--wine" ]; then
  wine=wine  # CTest gives it the windows tests' Wine environment and prefix
  shift
fi
zav=$(realpath "$1")
version=$(sed -n 's/^project(zavx VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
dir=$(mktemp -d /tmp/zav-cli-XXXXXX)
log=$(mktemp -d /tmp/zav-cli-log-XXXXXX)
trap 'chattr -i "$dir/locked.sed" 2>/dev/null; chattr -a -i "$dir/frozen" 2>/dev/null; rm -rf "$dir" "$log"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs zav-seed with stdout and stderr in $log/out and $log/err, without the
# carriage returns of the Windows C library's text mode; rc holds the exit.
zav() {
  ${wine} "$zav" "$@" >"$log/out.raw" 2>"$log/err.raw"
  rc=$?
  tr -d '\r' <"$log/out.raw" >"$log/out"
  tr -d '\r' <"$log/err.raw" >"$log/err"
}
# Names with size, inode and time: a file replaced in place shows as well.
listing() { find . -mindepth 1 -printf '%P %s %i %T@\n' | sort; }

cd "$dir" || exit 1
head -c 300000 /dev/urandom > big
printf 'abc' > 'back\slash'
printf 'x' > $'line\nbreak'
printf 'y' > $'carriage\rreturn'
: > empty

# Same lines as sha512sum, files and standard input alike; Windows names
# escape differently, so these stay on the host.
if [ -z "$wine" ]; then
  for transform in auto portable mmx; do
    [ "$("$zav" sha512 --transform "$transform" big empty 'back\slash' $'line\nbreak' $'carriage\rreturn')" = \
      "$(sha512sum big empty 'back\slash' $'line\nbreak' $'carriage\rreturn')" ] || fail "sha512 --transform $transform differs from sha512sum"
    [ "$("$zav" sha512 --transform="$transform" < big)" = "$(sha512sum < big)" ] || fail "stdin via $transform"
  done
  [ "$(printf abc | "$zav" sha512 -)" = "$(printf abc | sha512sum -)" ] || fail "stdin as -"
  # From 512 MiB on, the bit count needs the length field's high 32 bits; a
  # sparse file reads fast and takes no room.
  truncate -s 512M huge && printf 'end' >> huge
  [ "$("$zav" sha512 huge)" = "$(sha512sum huge)" ] || fail "sha512 of 512 MiB and 3 bytes differs from sha512sum"
  rm -f huge
fi

# A missing file is reported, the others are still hashed, the exit is 1.
zav sha512 missing big
[ $rc -eq 1 ] || fail "missing file: exit $rc"
grep -q "missing" "$log/err" || fail "missing file: no message"
[ "$(cat "$log/out")" = "$(sha512sum big)" ] || fail "missing file: other digests lost"

# build: silent on success; one line and exit 1 on each failure, nothing lost.
zav build big seed; out=$(cat "$log/out" "$log/err")
[ $rc -eq 0 ] && [ -z "$out" ] || fail "build: exit $rc, output '$out'"
[ "$(stat -c %s seed)" -eq 2496 ] || fail "build: seed size"
cp seed kept
head -c 39935 big > small
before=$(listing)
while IFS='|' read -r what source destination want; do
  zav build "$source" "$destination"
  [ $rc -eq 1 ] || fail "$what: exit $rc"
  [ "$(wc -l < "$log/err")" -eq 1 ] && [[ "$(cat "$log/err")" == "$want"* ]] || fail "$what: message '$(cat "$log/err")'"
  cmp -s seed kept || fail "$what: seed file changed"
done <<'CASES'
too small|small|seed|zav-seed: small: 39935 bytes, too small for a seed file (needs at least 39936 bytes)
empty|empty|seed|zav-seed: empty: 0 bytes, too small for a seed file (needs at least 39936 bytes)
missing source|nothing|seed|zav-seed: cannot read 'nothing': No such file or directory
source is a folder|.|seed|zav-seed: cannot read '.': 
folder missing|big|nowhere/seed|zav-seed: cannot write 'nowhere/seed': No such file or directory
the source itself|big|big|zav-seed: 'big' and 'big' are the same file
the source by another spelling|big|./big|zav-seed: 'big' and './big' are the same file
CASES
[ "$(listing)" = "$before" ] || fail "failed builds left files: $(listing)"

if [ -z "$wine" ]; then
  # A file-size limit fails the write, not the process: the usual message,
  # exit 1, the seed file as it was and nothing beside it.
  (ulimit -f 2; exec "$zav" build big seed >"$log/out" 2>"$log/err"); rc=$?
  [ $rc -eq 1 ] && [ "$(cat "$log/err")" = "zav-seed: cannot write 'seed': File too large" ] ||
    fail "file-size limit: exit $rc, message '$(cat "$log/err")'"
  cmp -s seed kept || fail "file-size limit: seed file changed"
  [ "$(listing)" = "$before" ] || fail "file-size limit: left $(listing)"
  # With standard input closed the first file opened is descriptor 0, a real one.
  "$zav" build big seed <&- 2>"$log/err"; rc=$?
  [ $rc -eq 0 ] && [ ! -s "$log/err" ] && [ "$(stat -c %s seed)" -eq 2496 ] && ! cmp -s seed kept ||
    fail "standard input closed: exit $rc, '$(cat "$log/err")'"
  cp kept seed
fi

# The command line. Help, from anywhere before "--", goes to stdout and wins
# over any mistake; nothing is built, so no file named after an option appears.
printf 'abc' > -h
cp -- big --help
before=$(listing)
expect_help() {
  zav "$@"
  [ $rc -eq 0 ] || fail "'$*': exit $rc"
  head -n 1 "$log/out" | grep -q "^usage: zav-seed build" || fail "'$*': no usage on stdout"
  [ ! -s "$log/err" ] || fail "'$*': stderr '$(cat "$log/err")'"
  [ "$(listing)" = "$before" ] || { fail "'$*': files changed: $(listing)"; before=$(listing); }
}
expect_help --help
expect_help -h
expect_help build --help
expect_help build big --help
expect_help build big out --help
expect_help build -h big out
expect_help build big out extra --bogus -h
expect_help sha512 -h
expect_help sha512 missing --help
expect_help sha512 --transform sse --help
expect_help bogus --help
expect_help --bogus -h

zav --version
[ $rc -eq 0 ] && [ "$(cat "$log/out")" = "zav-seed $version" ] && [ ! -s "$log/err" ] ||
  fail "--version: exit $rc, '$(cat "$log/out" "$log/err")', want 'zav-seed $version'"

# Every mistake: exit 2, the reason and the hint on stderr and nothing else,
# nothing built.
expect_mistake() {
  local want=$1
  shift
  zav "$@"
  [ $rc -eq 2 ] || fail "'$*': exit $rc"
  [ "$(cat "$log/err")" = "zav-seed: $want"$'\n'"Try 'zav-seed --help'." ] ||
    fail "'$*': stderr '$(cat "$log/err")', want 'zav-seed: $want' and the hint"
  [ ! -s "$log/out" ] || fail "'$*': stdout '$(cat "$log/out")'"
  [ "$(listing)" = "$before" ] || { fail "'$*': files changed: $(listing)"; before=$(listing); }
}
expect_mistake "no command given"
expect_mistake "unknown command 'bogus'" bogus big out
expect_mistake "unknown option '-x' (a command comes first)" -x build big out
expect_mistake "build takes a source and a destination" build
expect_mistake "build takes a source and a destination" build big
expect_mistake "build takes a source and a destination" build big out extra
expect_mistake "build takes a source and a destination" build -- big
expect_mistake "unknown option '-x' for build" build -x big out
expect_mistake "unknown option '--transform' for build" build --transform mmx big out
expect_mistake "unknown option '--frobnicate' for sha512" sha512 --frobnicate big
expect_mistake "--transform needs a value" sha512 big --transform
expect_mistake "unknown transform 'sse'" sha512 --transform sse big
expect_mistake "unknown transform 'sse'" sha512 --transform=sse big
expect_mistake "unknown transform 'mmxfoo'" sha512 --transform mmxfoo big
expect_mistake "unknown transform ''" sha512 --transform= big
expect_mistake "unknown transform '--'" sha512 --transform -- --help

# Windows: a name that the ANSI code page holds only as a look-alike (é as
# e, ¥ as the separator) is refused before anything is opened, so that no
# other file is read or replaced; help still wins. The last case runs two
# folders down, where the look-alike would land inside this folder.
if [ -n "$wine" ]; then
  printf 'other' > cafe.sed
  cp big cafe.bin
  mkdir -p nest/in/sub
  before=$(listing)
  refused() { echo "argument $1, '$2', holds $3, which code page 932 (the ANSI code page) does not have; nothing was read or written"; }
  expect_mistake "$(refused 3 'caf<U+00E9>.sed' U+00E9)" build big café.sed
  expect_mistake "$(refused 3 '<U+00DF>.sed' U+00DF)" build big ß.sed
  expect_mistake "$(refused 3 '<U+00B5>.sed' U+00B5)" build big µ.sed
  expect_mistake "$(refused 2 'caf<U+00E9>.bin' U+00E9)" build café.bin out.sed
  expect_mistake "$(refused 3 'caf<U+00E9>.bin' U+00E9)" sha512 big café.bin
  expect_mistake "$(refused 4 '<U+1F600>.sed' U+1F600)" build -- big 😀.sed
  (cd nest/in && ${wine} "$zav" build ../../big 'sub/..¥..¥esc.sed' 2>"$log/err.raw"); rc=$?
  [ $rc -eq 2 ] && [ "$(tr -d '\r' <"$log/err.raw" | head -n 1)" = "zav-seed: $(refused 3 'sub/..<U+00A5>..<U+00A5>esc.sed' U+00A5)" ] ||
    fail "a yen sign as a separator: exit $rc, '$(cat "$log/err.raw")'"
  [ "$(listing)" = "$before" ] || fail "a yen sign as a separator: files changed: $(listing)"
  # The first character missing is named; controls are shown, not sent.
  expect_mistake "$(refused 3 '<U+00DF>caf<U+00E9>.sed' U+00DF)" build big ßcafé.sed
  expect_mistake "$(refused 3 'a<U+0009>b<U+007F>caf<U+00E9>.sed' U+00E9)" build big $'a\tb\x7fcafé.sed'
  expect_help --help café.sed
  zav café.sed --version
  [ $rc -eq 0 ] && [ "$(cat "$log/out")" = "zav-seed $version" ] && [ ! -s "$log/err" ] ||
    fail "--version beside a refused word: exit $rc, '$(cat "$log/out" "$log/err")'"
  # Names of the code page itself, 0x5C as a second byte included, still build.
  zav build big 'ソ 表.sed'
  [ $rc -eq 0 ] && [ "$(stat -c %s 'ソ 表.sed' 2>/dev/null)" = 2496 ] || fail "a Japanese name: exit $rc, '$(cat "$log/err")'"
  rm -rf cafe.sed cafe.bin nest 'ソ 表.sed'

  # Windows drops a trailing dot or space from every part of a path, so
  # these would reach seed.sed, big.bin and sub/x.sed: refused alike, and
  # the dots of "." and ".." and of a hidden name still build.
  cp kept seed.sed
  cp big big.bin
  mkdir sub && cp kept sub/x.sed
  before=$(listing)
  stripped() { echo "argument $1, '$2', has a part ending in a $3 ('$4'), which Windows drops from a name, so another file would be used; nothing was read or written"; }
  expect_mistake "$(stripped 3 seed.sed. dot seed.sed.)" build big seed.sed.
  expect_mistake "$(stripped 3 'seed.sed ' space 'seed.sed ')" build big 'seed.sed '
  expect_mistake "$(stripped 2 big.bin. dot big.bin.)" build big.bin. seed.sed
  expect_mistake "$(stripped 3 sub./x.sed dot sub.)" build big sub./x.sed
  expect_mistake "$(stripped 3 'sub \x.sed' space 'sub ')" build big 'sub \x.sed'
  expect_mistake "$(stripped 3 ... dot ...)" sha512 big ...
  zav build big ./sub/../.hidden.sed
  [ $rc -eq 0 ] && [ "$(stat -c %s .hidden.sed 2>/dev/null)" = 2496 ] || fail "a hidden name through . and ..: exit $rc, '$(cat "$log/err")'"
  rm -rf seed.sed big.bin sub .hidden.sed
  before=$(listing)
fi

# After "--", option-like words are names.
zav sha512 -- --help -h
[ $rc -eq 0 ] && [ "$(cat "$log/out")" = "$(sha512sum -- --help -h)" ] || fail "sha512 -- --help -h: exit $rc, '$(cat "$log/out" "$log/err")'"
# Standard input is bytes: no CR LF read as a line feed, no ^Z as the end.
printf 'a\r\nb\x1a\r\nc\r\n' > crlf.txt
zav sha512 --transform portable - < crlf.txt
[ $rc -eq 0 ] && [ "$(cat "$log/out")" = "$(sha512sum - < crlf.txt)" ] || fail "sha512 - from stdin: '$(cat "$log/out" "$log/err")'"
rm -f crlf.txt
zav build -- -h out
[ $rc -eq 1 ] && grep -q "^zav-seed: -h: 3 bytes, too small" "$log/err" || fail "build -- -h out: exit $rc, '$(cat "$log/err")'"
zav build -- --help out
[ $rc -eq 0 ] && [ "$(stat -c %s out 2>/dev/null)" = 2496 ] || fail "build -- --help out: exit $rc, '$(cat "$log/err")'"
rm -f out

# Every name in a message is quoted as coreutils quotes it in the same
# locale, one line each: in the middle of a sentence as ls does, first in the
# line as sha512sum does (bare when nothing needs quoting). In UTF-8 a
# character passes unless it is a control (C1 ones too) or not a character
# at all; in the C locale no byte from 0x80 does. Windows names hold no
# control characters.
if [ -z "$wine" ]; then
  # The one difference: a name with both a quote and a control character.
  utf8_names=(plain 'sp ace' "it's" "it's é" $'a\nb' $'\na' $'a\n' $'a\n\nb' $'esc\033[31m'
              $'t\tb' $'c\rr' $'\x7f' $'\x01z' 'd$x' 'b\s' 'a"b' "a'b\"c" "'~" '~x' 'x~' '#x' '{' '{a'
              'a=b' '-x' '*' '?' '!' 'a]b' 'a@b' 'f-a:b' ':' "it's:" 'é' '' $'a\xc2\x9bb' $'\xc2\x85' $'\xff' $'x\xe3\x81'
              'あい' $'あ\n')
  c_names=('é' $'a\xc2\x9bb' $'\xff' 'あい' 'a b' $'あ\n')
  for locale in C.UTF-8 C; do
    if [ "$locale" = C ]; then names=("${c_names[@]}"); else names=("${utf8_names[@]}"); fi
    for name in "${names[@]}"; do
      LC_ALL=$locale zav build -- "$name" seed
      want=$(LC_ALL=$locale ls -- "$name" 2>&1 | sed 's/^ls: cannot access \(.*\): .*$/\1/')
      [ "$(cat "$log/err")" = "zav-seed: cannot read $want: No such file or directory" ] ||
        fail "quoting $(printf %q "$name") in $locale: '$(cat "$log/err")', want $want"
      LC_ALL=$locale zav sha512 -- "$name"
      want=$(LC_ALL=$locale sha512sum -- "$name" 2>&1 | sed 's/^sha512sum: //')
      [ "$(cat "$log/err")" = "zav-seed: $want" ] ||
        fail "leading quoting $(printf %q "$name") in $locale: '$(cat "$log/err")', want 'zav-seed: $want'"
    done
  done
  cmp -s seed kept || fail "quoting: seed file changed"
fi
zav build $'line\nbreak' $'new\nline\r'
[ $rc -eq 1 ] && [ "$(wc -l < "$log/err.raw")" -eq 1 ] || fail "a name with line breaks: '$(cat "$log/err")'"
zav bogus$'\n'command
[ $rc -eq 2 ] && [ "$(wc -l < "$log/err")" -eq 2 ] || fail "a command with a line break: '$(cat "$log/err")'"

# What is not a seed file is refused and left as it is; under Wine too, where
# the Unix files reach the program as files that are not on a disk.
# The device is a node of the test's own (/dev/null's numbers, or a FIFO
# without root): the machine's devices are never a build's target.
mkfifo fifo.sed
[ "$(id -u)" -eq 0 ] && mknod null.dev c 1 3 || mkfifo null.dev
ln -s big big-link
ln -s null.dev null-link
ln big big-hard
python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("socket.sed")'
before=$(listing)
null_before=$(stat -c '%F %t %T' null.dev)
while IFS='|' read -r what source destination want; do
  zav build "$source" "$destination"
  [ $rc -eq 1 ] && [ "$(cat "$log/err")" = "$want" ] || fail "$what: exit $rc, '$(cat "$log/err")'"
done <<'CASES'
a device|big|null.dev|zav-seed: null.dev: not a regular file
a link to a device|big|null-link|zav-seed: null-link: not a regular file
a pipe|big|fifo.sed|zav-seed: fifo.sed: not a regular file
a socket|big|socket.sed|zav-seed: socket.sed: not a regular file
a link to the source|big|big-link|zav-seed: 'big' and 'big-link' are the same file
a hard link of the source|big-hard|big|zav-seed: 'big-hard' and 'big' are the same file
CASES
[ "$(listing)" = "$before" ] || fail "refused destinations changed files: $(listing)"
[ "$(stat -c '%F %t %T' null.dev)" = "$null_before" ] || fail "null.dev changed"
# Nor is a device a source, though it opens and reads as an empty file.
if [ -c null.dev ]; then
  zav build null.dev out.sed
  [ $rc -eq 1 ] && [ "$(cat "$log/err")" = "zav-seed: null.dev: not a regular file (a pipe, device or socket cannot be sampled)" ] ||
    fail "a device as source: exit $rc, '$(cat "$log/err")'"
  [ ! -e out.sed ] || fail "a device as source: out.sed created"
fi
rm -f fifo.sed null.dev big-link null-link big-hard socket.sed

# A seed file that not even root may write (immutable) is refused before
# anything is written: the folder itself stays untouched.
if [ "$(id -u)" -eq 0 ] && head -c 2496 big > locked.sed && chattr +i locked.sed 2>/dev/null; then
  want="Operation not permitted"
  [ -n "$wine" ] && want="Permission denied"
  folder_before=$(stat -c %y .)
  zav build big locked.sed
  [ $rc -eq 1 ] && [ "$(cat "$log/err")" = "zav-seed: cannot write 'locked.sed': $want" ] ||
    fail "an immutable seed file: exit $rc, '$(cat "$log/err")'"
  [ "$(stat -c %y .)" = "$folder_before" ] || fail "an immutable seed file: the folder was written"
  chattr -i locked.sed
  cmp -s locked.sed <(head -c 2496 big) || fail "an immutable seed file: changed"
fi
rm -f locked.sed
if [ -n "$wine" ]; then
  # Device names, in any case and with an extension, also as a path's last part.
  for name in NUL CON COM1 aux.sed lpt9.txt 'sub\PRN'; do
    zav build big "$name"
    want="zav-seed: $name: not a regular file"
    [ "$name" = 'sub\PRN' ] && want="zav-seed: 'sub\PRN': not a regular file"
    [ $rc -eq 1 ] && [ "$(cat "$log/err")" = "$want" ] ||
      fail "device name $name: exit $rc, '$(cat "$log/err")'"
  done
fi

# Each destination that cannot be reached says why it cannot.
zav build big ''
[ $rc -eq 1 ] && [ "$(cat "$log/err")" = "zav-seed: cannot write '': No such file or directory" ] ||
  fail "an empty destination: exit $rc, '$(cat "$log/err")'"
if [ -n "$wine" ]; then
  while IFS='|' read -r what destination want; do
    zav build big "$destination"
    [ $rc -eq 1 ] && [ "$(cat "$log/err")" = "$want" ] || fail "$what: exit $rc, '$(cat "$log/err")'"
  done <<'CASES'
a share that is not there|\\localhost\share\x.sed|zav-seed: cannot write '\\localhost\share\x.sed': No such file or directory
a pipe's name|\\?\pipe\zz|zav-seed: '\\?\pipe\zz': not a regular file
a share's long form|\\?\UNC\localhost\share\x.sed|zav-seed: cannot write '\\?\UNC\localhost\share\x.sed': No such file or directory
CASES
  # The long form of a path on a drive is no device: it builds.
  long_form="\\\\?\\Z:$(pwd | tr / '\\')\\long-form.sed"
  zav build big "$long_form"
  [ $rc -eq 0 ] && [ "$(stat -c %s long-form.sed 2>/dev/null)" = 2496 ] ||
    fail "a drive path's long form: exit $rc, '$(cat "$log/err")'"
  rm -f long-form.sed
  # A folder that refuses the rename (append-only, which binds root too):
  # refused at once for want of permission, not taken for a busy file; the
  # temporary it keeps is empty and named.
  if [ "$(id -u)" -eq 0 ] && mkdir ao && cp seed ao/zav.sed && chattr +a ao 2>/dev/null; then
    zav build big ao/zav.sed
    chattr -a ao
    left=$(ls -A ao | grep -vx zav.sed)
    want="zav-seed: cannot write 'ao/zav.sed': Permission denied; an empty temporary file"
    want="$want 'Z:$(pwd | tr / '\\')\\ao\\$left' is left beside it"
    [ $rc -eq 1 ] && [ "$(cat "$log/err")" = "$want" ] && [ -f "ao/$left" ] && [ ! -s "ao/$left" ] ||
      fail "a rename refused: exit $rc, '$(cat "$log/err")', left '$left'"
    cmp -s seed ao/zav.sed || fail "a rename refused: the seed file changed"
  fi
  rm -rf ao
fi

# A failed write of the output is reported; a node with /dev/full's numbers
# takes nothing (only root may make one).
if [ "$(id -u)" -eq 0 ] && mknod full.dev c 1 7; then
  for args in --help --version "sha512 big"; do
    # shellcheck disable=SC2086 # the words are the arguments
    ${wine} "$zav" $args >full.dev 2>"$log/err.raw"; rc=$?
    tr -d '\r' <"$log/err.raw" >"$log/err"
    [ $rc -eq 1 ] && [ "$(cat "$log/err")" = "zav-seed: write error: No space left on device" ] ||
      fail "$args >full.dev: exit $rc, '$(cat "$log/err")'"
  done
  rm -f full.dev
fi

if [ -z "$wine" ]; then
  # A pipe cannot be measured or sampled; nothing is created.
  head -c 300000 /dev/urandom | "$zav" build /dev/stdin pipe.sed 2>"$log/err"; rc=$?
  [ $rc -eq 1 ] && [ "$(cat "$log/err")" = "zav-seed: /dev/stdin: not a regular file (a pipe, device or socket cannot be sampled)" ] ||
    fail "pipe source: exit $rc, '$(cat "$log/err")'"
  [ ! -e pipe.sed ] || fail "pipe source: pipe.sed created"
fi

if [ -z "$wine" ]; then
  # Links in /proc name what they reach in their own way ("pipe:[...]"), and
  # their lstat size says nothing of their length: each ends at once, with
  # the true reason, or builds into the file reached.
  timeout 10 "$zav" build big /proc/self/cwd 2>"$log/err"; rc=$?
  [ $rc -eq 1 ] && [ "$(cat "$log/err")" = "zav-seed: cannot write '/proc/self/cwd': Is a directory" ] ||
    fail "/proc/self/cwd as destination: exit $rc, '$(cat "$log/err")'"
  timeout 10 "$zav" build big /dev/stdout 2>"$log/err" | cat >/dev/null; rc=${PIPESTATUS[0]}
  [ $rc -eq 1 ] && [ "$(cat "$log/err")" = "zav-seed: /dev/stdout: not a regular file" ] ||
    fail "/dev/stdout to a pipe as destination: exit $rc, '$(cat "$log/err")'"
  long=$dir/a-name-long-enough-that-its-link-in-proc-is-longer-than-64-bytes.sed
  timeout 10 "$zav" build big /dev/stdout 2>"$log/err" >"$long"; rc=$?
  [ $rc -eq 0 ] && [ "$(stat -c %s "$long")" -eq 2496 ] ||
    fail "/dev/stdout to a file of a long name: exit $rc, '$(cat "$log/err")'"
  rm -f "$long"
  # A /proc link to a file that has lost its name: no file of the link's
  # text ("... (deleted)") is made in its place, nor one of that name replaced.
  for planted in no yes; do
    exec 3>gone.sed && rm gone.sed
    [ $planted = yes ] && printf 'mine' > 'gone.sed (deleted)'
    timeout 10 "$zav" build big /dev/fd/3 2>"$log/err"; rc=$?
    exec 3>&-
    [ $rc -eq 1 ] && [ "$(cat "$log/err")" = "zav-seed: cannot write '/dev/fd/3': the link leads to a file that has no name here" ] ||
      fail "a link to a deleted file, a file of its text: $planted: exit $rc, '$(cat "$log/err")'"
    if [ $planted = yes ]; then
      [ "$(cat 'gone.sed (deleted)')" = mine ] || fail "a link to a deleted file: the file of its text changed"
    else
      [ ! -e 'gone.sed (deleted)' ] || fail "a link to a deleted file: its text was made a file"
    fi
    rm -f 'gone.sed (deleted)'
  done
  mkdir gone && (cd gone && rmdir ../gone && timeout 10 "$zav" build ../big /proc/self/cwd) 2>"$log/err"; rc=$?
  [ $rc -eq 1 ] && [ "$(cat "$log/err")" = "zav-seed: cannot write '/proc/self/cwd': Is a directory" ] ||
    fail "a link to a removed folder: exit $rc, '$(cat "$log/err")'"
fi

# A process in a mount namespace of its own, with a file system of its own
# on ns/: its links in /proc name paths that lead to other files here. They
# are refused, and no file of ours or theirs changes; through its root,
# which is ours, the path walks its mounts and reaches its file.
if [ -z "$wine" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  mkdir ns && printf 'ours' > ns/a.sed
  unshare -m --propagation private sh -c \
    'mount -t tmpfs zav "$1" && printf theirs > "$1/a.sed" && cd "$1" && exec 3<a.sed && : > "$2" && exec sleep 60' \
    sh "$dir/ns" "$log/ns-ready" &
  holder=$!
  for _ in $(seq 100); do [ -e "$log/ns-ready" ] && break; sleep 0.05; done
  theirs=/proc/$holder/root$dir/ns/a.sed
  while IFS='|' read -r what destination; do
    zav build big "/proc/$holder/$destination"
    [ $rc -eq 1 ] && [ "$(cat "$log/err")" = "zav-seed: cannot write '/proc/$holder/$destination': the link leads to a file that has no name here" ] ||
      fail "another namespace's $what: exit $rc, '$(cat "$log/err")'"
    [ "$(cat ns/a.sed)" = ours ] && [ "$(cat "$theirs")" = theirs ] ||
      fail "another namespace's $what: '$(cat ns/a.sed)' here, '$(cat "$theirs")' there"
  done <<'CASES'
descriptor|fd/3
folder|cwd/a.sed
CASES
  zav build big "$theirs"
  [ $rc -eq 0 ] && [ "$(cat ns/a.sed)" = ours ] && [ "$(stat -c %s "$theirs")" -eq 2496 ] ||
    fail "another namespace's file through its root: exit $rc, '$(cat "$log/err")', '$(cat ns/a.sed)' here"
  kill "$holder"; wait "$holder" 2>/dev/null
  rm -rf ns
fi

# A folder where nothing may be renamed or removed (append-only, which binds
# root too; immutable): refused before anything is written there.
if [ -z "$wine" ] && [ "$(id -u)" -eq 0 ]; then
  for flag in a i; do
    want="the folder only allows appending"
    [ $flag = i ] && want="the folder cannot be changed (immutable)"
    mkdir frozen && cp seed frozen/zav.sed
    if chattr +$flag frozen 2>/dev/null; then
      zav build big frozen/zav.sed
      chattr -$flag frozen
      [ $rc -eq 1 ] && [ "$(cat "$log/err")" = "zav-seed: cannot write 'frozen/zav.sed': $want" ] ||
        fail "a folder with +$flag: exit $rc, '$(cat "$log/err")'"
      [ "$(ls -A frozen)" = zav.sed ] && cmp -s seed frozen/zav.sed ||
        fail "a folder with +$flag: left $(ls -A frozen | tr '\n' ' ')"
    else
      echo "a folder with +$flag: skipped (chattr +$flag fails on $(stat -f -c %T .))"
    fi
    rm -rf frozen
  done
fi

[ $failures -eq 0 ] && echo "all zav-seed cases passed"
exit $((failures > 0))
