#!/usr/bin/env bash
# Static analysis of the project's own code: clang-format with .clang-format
# on every C++ file of the tree, then clang-tidy with .clang-tidy and cppcheck
# with cppcheck-suppressions.txt on every source file of the host build
# (build/host/compile_commands.json). Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

status=0
echo "== clang-format"
# Tracked files and new ones not yet added; build/ is ignored.
unformatted=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue  # removed, not yet committed
  clang-format --style=file "$file" | cmp -s - "$file" || unformatted+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
if [ ${#unformatted[@]} -gt 0 ]; then
  printf '  %s\n' "${unformatted[@]}"
  echo "clang-format: ${#unformatted[@]} files would change (clang-format -i FILE... formats them)"
  status=1
else
  echo "clang-format: 0 files would change"
fi

build=${LINT_BUILD:-build/host}
[ -f "$build/compile_commands.json" ] || cmake --preset host -B "$build" >/dev/null
# Generated sources (GoogleTest's own, anything under build/) are not ours.
mkdir -p build/lint
# The fuzz targets join in once scripts/fuzz.sh has built them.
python3 - "$build/compile_commands.json" build/lint/compile_commands.json "$root" <<'PY'
import json, os, sys
entries, out, root = json.load(open(sys.argv[1])), sys.argv[2], sys.argv[3]
fuzz = os.path.join(root, "build/fuzz/compile_commands.json")
if os.path.exists(fuzz):
    entries += [e for e in json.load(open(fuzz)) if e["file"].startswith(root + "/fuzz/")]
own = [e for e in entries
       if e["file"].startswith(root + "/") and not e["file"].startswith(root + "/build/")]
json.dump(own, open(out, "w"), indent=1)
print(f"lint: {len(own)} source files")
PY

echo "== clang-tidy"
# Clang has no code page 932; the literals' bytes do not matter to the checks.
run-clang-tidy -quiet -j "$(nproc)" -p build/lint -extra-arg=-fexec-charset=UTF-8 >build/lint/clang-tidy.raw 2>&1 ||
  status=1
sed 's/\x1b\[[0-9;]*m//g' build/lint/clang-tidy.raw >build/lint/clang-tidy.txt
findings=$(grep -cE '(^|: )(warning|error): ' build/lint/clang-tidy.txt || true)
grep -E -A3 '(^|: )(warning|error): ' build/lint/clang-tidy.txt || true
echo "clang-tidy: $findings findings"
[ "$findings" -eq 0 ] || status=1

echo "== cppcheck"
if ! cppcheck --project=build/lint/compile_commands.json --quiet --inline-suppr \
    --enable=warning,performance,portability --std=c++17 --library=posix --library=googletest \
    --suppressions-list=cppcheck-suppressions.txt --error-exitcode=1 \
    -j "$(nproc)" --cppcheck-build-dir=build/lint >build/lint/cppcheck.txt 2>&1; then
  status=1
fi
cat build/lint/cppcheck.txt
echo "cppcheck: $(grep -cE ': (error|warning|style|performance|portability): ' build/lint/cppcheck.txt || true) findings"
exit "$status"
