#!/usr/bin/env bash
# Builds an optimised copy of the game in build-bench/ and prints every
# benchmark figure with its target and whether it holds.  Exit code 1 when
# a target is missed.
#
#   scripts/bench.sh                  every group
#   scripts/bench.sh hub              MAINTAIN and INBOUND on a hub of 20 BBSs, after a hub's
#                                     night under QEL_ZR beside QEL_ZR32's
#   scripts/bench.sh hub-programs     that night under both programs alone
#   scripts/bench.sh clock            one whole game under QEL_ZR and QEL_ZR32, with
#                                     and without a key in the animations (minutes)
#   scripts/bench.sh <group>          one group (merge, netmail, maintenance, ...)
#   scripts/bench.sh league           simulated leagues of 3 and 16 BBSs
#   scripts/bench.sh league 64 255    ... of 64 and 255 (an hour or more)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZR_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$jobs" >/dev/null
exec build-bench/zarlo_bench "$@"
