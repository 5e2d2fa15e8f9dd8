#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)

echo "== host: build and unit tests"
cmake --preset host -DZAV_WERROR=ON >/dev/null
cmake --build --preset host -j "$jobs"
ctest --preset host

echo "== windows: build, and the unit tests under Wine"
cmake --preset windows -DZAV_WERROR=ON >/dev/null
cmake --build --preset windows -j "$jobs"
bash scripts/wine-prefix.sh build/wine-tests
ctest --preset windows

echo "== windows: the whole program end to end under Wine, driven as a person would"
bash tests/e2e/run.sh

echo "== host-sanitize: every host unit test under ASan and UBSan"
cmake --preset host-sanitize -DZAV_WERROR=ON >/dev/null
cmake --build --preset host-sanitize -j "$jobs"
ctest --preset host-sanitize

echo "== fuzz: each libFuzzer target for a bounded time (clang)"
bash scripts/fuzz.sh

echo "== lint: clang-tidy and cppcheck on the project's own code"
bash scripts/lint.sh
