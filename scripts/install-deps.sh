#!/usr/bin/env bash
# Installs what the build and the tests need, only when something is missing.
set -euo pipefail
need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v zip >/dev/null 2>&1 || need+=(zip)
command -v unzip >/dev/null 2>&1 || need+=(unzip)
# The league's package signatures.
[ -f /usr/include/gcrypt.h ] || need+=(libgcrypt20-dev)
for extra in "$@"; do
  case "$extra" in
    libvterm) [ -f /usr/include/vterm.h ] || need+=(libvterm-dev) ;;
    # clang with the libFuzzer and sanitizer runtimes, for scripts/fuzz.sh.
    fuzz)
      command -v clang++ >/dev/null 2>&1 || need+=(clang)
      compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null ||
        need+=(libclang-rt-14-dev)
      ;;
    # A headless browser and an HTML5 validator, for the web scoreboard's test.
    chromium) command -v chromium >/dev/null 2>&1 || need+=(chromium) ;;
    tidy) command -v tidy >/dev/null 2>&1 || need+=(tidy) ;;
    *) dpkg -s "$extra" >/dev/null 2>&1 || need+=("$extra") ;;
  esac
done
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
