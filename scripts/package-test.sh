#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian (no error may be found),
# installs it with apt-get, makes a game directory with the installed set-up
# command, and has a scripted caller play in it through the installed
# program.  Needs root (it installs the package).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh libvterm lintian
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DZR_BUILD_TESTS=OFF >/dev/null
cmake --build build-package -j"$jobs" >/dev/null
scripts/package-lint.sh build-package
(cd build-package && cpack >/dev/null)
deb=$(ls build-package/qel-zr_*.deb | head -n 1)
echo "Package: $deb"
apt-get install -y -qq "./$deb" >/dev/null
gamedir=$(mktemp -d /tmp/zarlo-installed-XXXXXX)
qelzr-setup "$gamedir"
cmake -S . -B build >/dev/null
cmake --build build -j"$jobs" --target test_tests_e2e >/dev/null
ZR_INSTALLED_GAMEDIR="$gamedir" build/tests/test_tests_e2e --gtest_filter='InstalledPackage.*'
rm -rf "$gamedir"
