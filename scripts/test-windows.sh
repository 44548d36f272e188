#!/usr/bin/env bash
# The Windows build: cross-builds QEL_ZR32.EXE and QEL_ZR.EXE with MinGW-w64
# (libgcrypt linked in statically, so no DLL goes beside them) into
# build-win/ and runs their tests under Wine (the unit tests as Windows
# programs, two Wine processes contending for PLAYER.DAT, and, from the Linux
# tests, a caller on the socket link and a league of both builds).  Installs
# the cross compiler and Wine when they are missing; where that cannot be
# done (no root, no network) it says why and skips, so a machine without Wine
# never fails the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build-win

skip() {
  echo "test-windows: SKIPPED: $*"
  exit 0
}

have_tools() {
  command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 && command -v wine >/dev/null 2>&1 &&
    [ -f /usr/src/googletest/CMakeLists.txt ] && command -v gcc >/dev/null 2>&1 &&
    [ -f /usr/i686-w64-mingw32/lib/libgcrypt.a ] && [ -f /usr/i686-w64-mingw32/lib/libgpg-error.a ]
}

if ! have_tools; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then SUDO="sudo -n"; else
      skip "MinGW-w64 or Wine is missing and packages cannot be installed without root"
    fi
  fi
  echo "test-windows: installing MinGW-w64, libgcrypt for it and Wine (once)"
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386 || skip "cannot add the i386 architecture for Wine"
  fi
  timeout 300 $SUDO apt-get update -qq >/dev/null || skip "apt-get update failed (no network?)"
  timeout 900 $SUDO apt-get install -y -qq --no-install-recommends \
    g++-mingw-w64-i686-posix libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev \
    wine wine32:i386 libgtest-dev gcc >/dev/null ||
    skip "installing MinGW-w64 and Wine failed"
  have_tools || skip "MinGW-w64 or Wine still missing after the install"
fi

# One Wine prefix for this build directory, no display, no crash dialogs.
export WINEPREFIX="$root/$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
export WINEPATH="Z:${root//\//\\}\\$build\\testbin"

mkdir -p "$build"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test-windows: making the Wine prefix"
  timeout 180 wineboot -i >/dev/null 2>&1 || skip "wineboot could not make a Wine prefix"
  timeout 60 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1 || true
  timeout 60 wineserver -w || true
fi
# A persistent server for the many short Wine processes; gone at the end.
wineserver -p 2>/dev/null || true  # already running is fine
# Wine's background services start with the first program and live as long
# as the server: start them here, away from any pipe that CTest reads, or
# they would hold the first test's output open until its timeout.
timeout 120 wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"
mkdir -p "$build/testbin"
gcc -O2 -o "$build/testbin/unix_run" tests/wine/unix_run.c

# The unit tests as Windows programs, each with a time limit.
ctest --test-dir "$build" --output-on-failure -j2 --timeout 120

# Two Wine processes contending for PLAYER.DAT.
dir=$(mktemp -d)
trap 'rm -rf "$dir"; wineserver -k >/dev/null 2>&1 || true' EXIT
timeout 60 wine "$build/testbin/contend.exe" hold "$dir/" 800 &
holder=$!
status=0
timeout 60 wine "$build/testbin/contend.exe" probe "$dir/" || status=$?
wait "$holder" || status=$?
if [ "$status" -ne 0 ]; then
  echo "test-windows: FAILED: the PLAYER.DAT contention test (status $status)"
  exit 1
fi

# A Linux caller on the Windows program's socket link (the Linux end-to-end
# test program, built by scripts/test.sh, drives winlaunch under Wine).
e2e=build/tests/test_tests_e2e
if [ -x "$e2e" ]; then
  # The output goes to a file (never a pipe a Wine service could hold open)
  # and is shown whole on a failure, so that a test killed by a signal or
  # the time limit still says where it was.
  log="$build/windows-e2e.txt"
  e2e_status=0
  ZR_WINE_TESTS=1 ZR_WIN_BUILD_DIR="$root/$build" timeout -k 10 300 "$e2e" \
    --gtest_filter='WindowsDoor.*:WinMix.*' >"$log" 2>&1 </dev/null || e2e_status=$?
  if [ "$e2e_status" -ne 0 ]; then
    cat "$log"
    if [ "$e2e_status" -eq 124 ]; then
      echo "test-windows: the test program did not end within its 300 seconds"
    elif [ "$e2e_status" -gt 128 ]; then
      echo "test-windows: the test program was ended by signal $((e2e_status - 128))"
    fi
    echo "test-windows: FAILED: the Windows door and league tests (status $e2e_status)"
    exit 1
  fi
  grep -E '^\[  (PASSED|SKIPPED) ' "$log" || true
else
  echo "test-windows: the socket-link test needs the Linux build ($e2e); run scripts/test.sh"
fi
echo "test-windows: passed"
