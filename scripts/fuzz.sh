#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, with clang) in build-fuzz/ and runs
# every one of them, several at a time.
#
#   scripts/fuzz.sh              60 seconds each
#   scripts/fuzz.sh 600          600 seconds each
#   scripts/fuzz.sh -runs 2000   2000 executions each (the smoke run of the tests)
#
# FUZZ_JOBS sets how many run at once (default: the cores, at most 8);
# FUZZ_BUILD another build directory (default build-fuzz); FUZZ_TMP where the
# targets write their files (default /dev/shm when there is one);
# FUZZ_TARGETS (blank-separated) runs only those.  A crash, a sanitizer report
# or a timeout fails the run; the input that caused it is kept in
# build-fuzz/artifacts/.  Ends with one line per target: executions, seconds,
# result.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

limit=(-max_total_time=60)
case "${1:-}" in
  "") ;;
  -runs) limit=(-runs="${2:?-runs needs a number}") ;;
  *[!0-9]*) echo "usage: $0 [seconds | -runs N]" >&2; exit 2 ;;
  *) limit=(-max_total_time="$1") ;;
esac

# Exit code 3: no clang with libFuzzer here (scripts/install-deps.sh fuzz installs it).
CXX_FUZZ=${CXX_FUZZ:-clang++}
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe/probe.cpp"
if ! command -v "$CXX_FUZZ" >/dev/null 2>&1 ||
   ! "$CXX_FUZZ" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  echo "fuzz: no $CXX_FUZZ with libFuzzer; the fuzz targets are not built" >&2
  exit 3
fi
cpus=$(nproc 2>/dev/null || echo 2)
jobs=${FUZZ_JOBS:-$(( cpus < 8 ? cpus : 8 ))}

out=${FUZZ_BUILD:-build-fuzz}
cmake -S fuzz -B "$out" -DCMAKE_CXX_COMPILER="$CXX_FUZZ" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j"$jobs" >"$out/build.log" 2>&1 || { cat "$out/build.log"; exit 1; }

targets=${FUZZ_TARGETS:-$(cat "$out/fuzz_targets.txt")}
# Well-formed starting inputs; what the fuzzer finds goes to $out/corpus.
rm -rf "$out/seeds"
python3 fuzz/make_seeds.py "$root" "$out/seeds"
mkdir -p "$out/logs" "$out/artifacts"
# The decoders that read files write one per input: a memory file system
# makes them several times faster.
tmpbase=${FUZZ_TMP:-}
if [ -z "$tmpbase" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then tmpbase=/dev/shm; else tmpbase="$root/$out/tmp"; fi
fi
mkdir -p "$tmpbase"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

run_one() {
  local name=$1 corpus="$out/corpus/$1" seeds="$out/seeds/$1"
  mkdir -p "$corpus"
  local dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  # Each target gets its own temporary directory, removed with it.
  local tmp
  tmp=$(mktemp -d "$tmpbase/zr-$name.XXXXXX")
  rm -f "$out/logs/$name.rc"
  local rc=0
  TMPDIR=$tmp "$out/$name" "${limit[@]}" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$name-" "${dirs[@]}" >"$out/logs/$name.log" 2>&1 || rc=$?
  echo $rc >"$out/logs/$name.rc"
  rm -rf "$tmp"
}

failed=0
running=0
for name in $targets; do
  while [ "$running" -ge "$jobs" ]; do
    wait -n || true
    running=$(jobs -rp | wc -l)
  done
  run_one "$name" &
  running=$((running + 1))
done

wait
printf '%-22s %12s %8s  %s\n' target executions seconds result
for name in $targets; do
  if [ "$(cat "$out/logs/$name.rc" 2>/dev/null)" = 0 ]; then result=ok; else result=FAILED; failed=1; fi
  log="$out/logs/$name.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  printf '%-22s %12s %8s  %s\n' "$name" "${execs:-?}" "${secs:-?}" "$result"
  if [ "$result" != ok ]; then
    grep -m1 -E 'ERROR: |runtime error|deadly signal|ALARM' "$log" | sed 's/^/    /' || true
    echo "    log: $log"
  fi
done
exit $failed
