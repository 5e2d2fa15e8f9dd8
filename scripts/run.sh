#!/usr/bin/env bash
# Installs what is missing, builds, and builds a seed file from a sample.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset host >/dev/null
cmake --build --preset host -j "$(nproc)"
mkdir -p build/sample
head -c 102400 /dev/urandom > build/sample/source.bin
build/host/cli/zav-seed build build/sample/source.bin build/sample/zav.sed
echo "seed file: build/sample/zav.sed ($(stat -c %s build/sample/zav.sed) bytes)"
