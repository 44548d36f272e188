#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs the whole test suite there.  The end-to-end tests start
# the real programs from that build, so the door and the sysop jobs run under
# the sanitizers too.  Any report, from a test program or from a program a
# test started, fails the run; the reports are kept in build-asan/sanitizer/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh libvterm binkd crashmail
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B build-asan -DZR_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=all" >/dev/null
cmake --build build-asan -j"$jobs"

reports=$(pwd)/build-asan/sanitizer
rm -rf "$reports"
mkdir -p "$reports"
# A child whose output a test swallows still leaves its report file behind.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:exitcode=86:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=87:log_path=$reports/ubsan"
status=0
ctest --test-dir build-asan --output-on-failure -j"$jobs" "$@" || status=$?

shopt -s nullglob
found=("$reports"/*)
if [ ${#found[@]} -gt 0 ]; then
  echo "sanitize: ${#found[@]} sanitizer report(s):"
  for f in "${found[@]}"; do
    echo "==== $f"
    head -40 "$f"
  done
  status=1
fi
[ "$status" -eq 0 ] && echo "sanitize: every test passed under ASan and UBSan, no report"
exit "$status"
