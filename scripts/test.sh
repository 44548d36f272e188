#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh libvterm binkd crashmail fuzz chromium tidy lintian
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# A short run of every fuzz target (skipped only where clang has no libFuzzer).
fuzz_status=0
scripts/fuzz.sh -runs 2000 || fuzz_status=$?
if [ "$fuzz_status" -eq 3 ]; then
  echo "fuzz smoke run skipped: no clang with libFuzzer"
elif [ "$fuzz_status" -ne 0 ]; then
  exit "$fuzz_status"
fi
# The Windows programs under Wine (installs MinGW-w64 and Wine, or skips).
scripts/test-windows.sh
