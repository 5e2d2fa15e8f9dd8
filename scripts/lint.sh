#!/usr/bin/env bash
# Static analysis of the project's own code. clang-format with .clang-format
# on every C++ file of the tree; then clang-tidy with .clang-tidy and cppcheck
# with cppcheck-suppressions.txt on every source file that the host, windows
# and fuzz presets compile, each with the flags of each build that compiles
# it. Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=build/lint
mkdir -p "$out"

status=0
echo "== clang-format"
# Tracked files and new ones not yet added (build/ is ignored); a file removed
# but not yet committed is skipped.
files=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] && files+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
: >"$out/clang-format.txt"
[ ${#files[@]} -eq 0 ] ||
  clang-format --style=file --dry-run --Werror "${files[@]}" >"$out/clang-format.txt" 2>&1 || status=1
unformatted=$(sed -nE 's/^([^:]+):[0-9]+:[0-9]+: error: .*\[-Wclang-format-violations\]$/\1/p' \
  "$out/clang-format.txt" | sort -u)
if [ -n "$unformatted" ]; then
  sed 's/^/  /' <<<"$unformatted"
  echo "clang-format: $(wc -l <<<"$unformatted") files would change (clang-format -i FILE... formats them)"
elif [ "$status" -ne 0 ]; then
  cat "$out/clang-format.txt"
  echo "clang-format: failed"
else
  echo "clang-format: 0 files would change"
fi

# Each preset is configured in a tree of lint's own: its compile database is
# all lint needs, so lint builds nothing and shares no folder with a build.
# The benchmarks' baseline wrapper is compiled only beside an earlier commit's
# transforms; here that commit is this one.
configure() {
  cmake --preset "$1" -B "$out/$1" "${@:2}" >"$out/$1.configure.log" 2>&1 ||
    { cat "$out/$1.configure.log"; echo "lint: cmake --preset $1 failed"; exit 1; }
}
configure host -DZAV_BENCH_BASELINE=HEAD &
configure windows -DZAV_BENCH_BASELINE=HEAD &
configure fuzz &
for job in $(jobs -p); do wait "$job" || exit 1; done

# The databases for the analysers: our own files only (not GoogleTest's, not
# anything generated under build/). Clang analyses the windows entries as the
# MinGW compiler sees them: its target, and its C++ library and Windows
# headers in its order, with clang's own built-in headers in place of GCC's.
# One clang-tidy run takes one compilation of a file: given two, its analyzer
# carries state from the first into the second and reports what is not there.
# So a file compiled twice with different flags goes to a second database.
rm -rf "$out/tidy"
python3 - "$root" "$out" <<'PY'
import json, os, re, shlex, subprocess, sys
root, out = sys.argv[1], sys.argv[2]

def own(preset):
    entries = json.load(open(os.path.join(out, preset, "compile_commands.json")))
    return [e for e in entries
            if e["file"].startswith(root + "/") and not e["file"].startswith(root + "/build/")]

def compiler_output(compiler, *args):
    return subprocess.run([compiler, *args], capture_output=True, text=True, check=True)

def for_clang(entry):
    args = shlex.split(entry["command"])
    return {"directory": entry["directory"], "file": entry["file"],
            "arguments": clang + args[1:] + after}

posix, fuzz, windows = own("host"), own("fuzz"), own("windows")
compiler = shlex.split(windows[0]["command"])[0]
gcc_own = os.path.realpath(compiler_output(compiler, "-print-file-name=include").stdout.strip())
probe = compiler_output(compiler, "-x", "c++", "-E", "-v", os.devnull).stderr.splitlines()
first = probe.index("#include <...> search starts here:") + 1
library, after = [], []
for path in (os.path.realpath(p.strip()) for p in probe[first:probe.index("End of search list.")]):
    if path in (gcc_own, gcc_own + "-fixed"):
        continue  # GCC's built-in headers; clang brings its own
    if "/include/c++" in path:
        library += ["-isystem", path]
    else:
        after += ["-idirafter", path]
clang = ["clang++", "--target=i686-w64-mingw32", "-nostdlibinc", "-nostdinc++"] + library

jobs = []
for preset, entries in (("host", posix), ("windows", [for_clang(e) for e in windows]),
                        ("fuzz", fuzz)):
    layers, seen = [], set()
    for entry in entries:
        args = entry.get("arguments") or shlex.split(entry["command"])
        o = args.index("-o")
        key = (entry["file"], tuple(args[:o] + args[o + 2:]))
        if key in seen:
            continue  # the same compilation in another target
        seen.add(key)
        layer = next((l for l in layers if entry["file"] not in l), None)
        if layer is None:
            layer = {}
            layers.append(layer)
        layer[entry["file"]] = entry
    for n, layer in enumerate(layers):
        folder = os.path.join(out, "tidy", f"{preset}-{n}")
        os.makedirs(folder)
        json.dump(list(layer.values()), open(os.path.join(folder, "compile_commands.json"), "w"),
                  indent=1)
        jobs += [(folder, file) for file in layer]
with open(os.path.join(out, "tidy", "jobs"), "w") as listing:
    for i, (folder, file) in enumerate(jobs):
        listing.write(f"{folder}\0{file}\0{out}/tidy/{i:04}.txt\0")

# cppcheck knows no compiler: each of its compilations also gets the macros
# that its compiler predefines with its flags, those that the code tests.
own_files = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard",
                            "--", "*.cpp", "*.h"], capture_output=True, text=True, check=True,
                           cwd=root).stdout.split("\0")
tested = set()
for file in filter(os.path.isfile, (os.path.join(root, f) for f in own_files if f)):
    for line in open(file, errors="replace"):
        if re.match(r"\s*#\s*(if|ifdef|ifndef|elif)\b", line):
            tested.update(re.findall(r"[A-Za-z_]\w*", line))
predefined = {}

def with_predefined(entry):
    args = shlex.split(entry["command"])
    flags, rest = [], iter(args[1:])
    for arg in rest:
        if arg in ("-isystem", "-o"):
            next(rest)
        elif not arg.startswith(("-I", "-D", "-c")) and arg != entry["file"]:
            flags.append(arg)
    key = (args[0], *flags)
    if key not in predefined:
        lines = compiler_output(args[0], *flags, "-dM", "-E", "-x", "c++", os.devnull).stdout
        predefined[key] = [f"-D{m[0]}={m[1]}" for m in re.findall(r"^#define (\w+) (.*)$", lines, re.M)
                           if m[0] in tested]
    return dict(entry, command=shlex.join(args + predefined[key]))

for name, entries in (("cppcheck-posix", posix + fuzz), ("cppcheck-windows", windows)):
    os.makedirs(os.path.join(out, name), exist_ok=True)
    json.dump([with_predefined(e) for e in entries],
              open(os.path.join(out, name, "compile_commands.json"), "w"), indent=1)
print(f"lint: {len(jobs)} compilations (host, windows, fuzz)"
      f" of {len({file for _, file in jobs})} source files")
PY

echo "== clang-tidy"
# Clang has no code page 932; the literals' bytes do not matter to the checks.
xargs -0 -n 3 -P "$(nproc)" <"$out/tidy/jobs" \
  sh -c 'clang-tidy -quiet -p "$0" -extra-arg=-fexec-charset=UTF-8 "$1" >"$2" 2>&1' || status=1
cat "$out"/tidy/*.txt >"$out/clang-tidy.txt"
findings=$(grep -cE '(^|: )(warning|error): ' "$out/clang-tidy.txt" || true)
grep -E -A3 '(^|: )(warning|error): ' "$out/clang-tidy.txt" || true
echo "clang-tidy: $findings findings"
[ "$findings" -eq 0 ] || status=1

echo "== cppcheck"
# Once per platform, each with its library of the platform's calls. It keeps
# no cache folder: a cached file is not checked again, and its suppressions
# that match nothing would go unreported.
cppcheck_run() {
  local name=$1
  shift
  cppcheck --project="$out/$name/compile_commands.json" --quiet --inline-suppr \
    --enable=warning,performance,portability,information --std=c++17 --library=googletest "$@" \
    --suppressions-list=cppcheck-suppressions.txt -j "$(nproc)" \
    >"$out/$name.txt" 2>&1 || { cat "$out/$name.txt"; echo "cppcheck: failed"; status=1; }
  # A report is its line, the code and a caret; the unmatched suppressions
  # are judged below.
  awk '/\[unmatchedSuppression\]$/ { skip = 3 } skip > 0 { skip--; next } { print }' "$out/$name.txt"
}
cppcheck_run cppcheck-posix --platform=unix64 --library=posix
cppcheck_run cppcheck-windows --platform=win32A --library=windows
findings=$(cat "$out"/cppcheck-{posix,windows}.txt | grep -vE '\[unmatchedSuppression\]$' |
  grep -cE ': (error|warning|style|performance|portability|information): ' || true)
# Each run reports the suppressions that matched nothing in the files it
# checked; one is stale when no run that checks its files matched it.
stale=$(python3 - "$root" "$out" cppcheck-posix cppcheck-windows <<'PY'
import fnmatch, json, os, re, sys
root, out, runs = sys.argv[1], sys.argv[2], sys.argv[3:]
report = re.compile(r"^(.*):-?\d+:\d+: information: Unmatched suppression: (\S+) \[unmatchedSuppression\]$")
unmatched, checked = {}, {}
for run in runs:
    lines = open(os.path.join(out, run + ".txt")).read().splitlines()
    unmatched[run] = {m.group(2, 1) for m in map(report.match, lines) if m}
    entries = json.load(open(os.path.join(out, run, "compile_commands.json")))
    checked[run] = {os.path.relpath(e["file"], root) for e in entries}
for check, pattern in sorted(set().union(*unmatched.values())):
    if all((check, pattern) in unmatched[run] or
           pattern != "nofile" and not fnmatch.filter(checked[run], pattern) for run in runs):
        print(check if pattern == "nofile" else f"{check}:{pattern}")
PY
)
[ -z "$stale" ] || sed 's/^/  stale suppression, it matches nothing: /' <<<"$stale"
echo "cppcheck: $findings findings, $(grep -c . <<<"$stale" || true) stale suppressions"
[ "$findings" -eq 0 ] && [ -z "$stale" ] || status=1
exit "$status"
