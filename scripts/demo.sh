#!/usr/bin/env bash
# Builds the game, prepares the demo game directory demo/ and starts a local
# session in it (the sysop's own console, no BBS needed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target QEL_ZR
scripts/make-gamedir.sh --new-art demo >/dev/null
exec demo/QEL_ZR -L -N 1
