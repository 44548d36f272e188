#!/usr/bin/env bash
# Makes the Debian package from a build directory and checks it: lintian
# must find no error (lintian --fail-on error), and the package's own
# qelzr-setup, unpacked beside its programs, must make a game directory in
# which the daily job runs.  Exits 77 (a skip for ctest) when the machine
# has no lintian or no dpkg-deb.
#
#   package-lint.sh BUILD_DIRECTORY
set -euo pipefail
build="$(cd "${1:?usage: package-lint.sh BUILD_DIRECTORY}" && pwd)"
for tool in lintian dpkg-deb cpack; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/install-deps.sh lintian)"
    exit 77
  fi
done
work="$(mktemp -d "${TMPDIR:-/tmp}/zarlo-package-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/qel-zr_*.deb)"
echo "Package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
# Its errors and warnings are shown; an error fails.  (Its word about root
# is left out: the tags are the same for any user.)
status=0
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$status" -eq 0 ] || { echo "lintian found errors (exit code $status)"; exit 1; }
echo "lintian: no errors"

# The package's layout at work: its set-up command finds its programs and
# art by its own place, as it does in /usr.
root="$work/root"
dpkg-deb -x "$deb" "$root"
game="$work/zarlo"
env -u ZR_BUILD "$root/usr/bin/qelzr-setup" "$game" >"$work/setup.log" ||
  { cat "$work/setup.log"; exit 1; }
for entry in QEL_ZR QEL_ZR32 QEL_ANS.ART QEL_ASC.ART QEL_ZR.CFG QEL_ZR.KEY INTERBBS.CFG.sample netmail/1.msg; do
  [ -e "$game/$entry" ] || { echo "qelzr-setup of the package made no $entry"; cat "$work/setup.log"; exit 1; }
done
[ "$(readlink "$game/QEL_ZR")" = "$root/usr/lib/qel-zr/QEL_ZR" ] ||
  { echo "QEL_ZR links to $(readlink "$game/QEL_ZR"), not the package's program"; exit 1; }
"$game/QEL_ZR" MAINTAIN >"$work/maintain.log" 2>&1 ||
  { echo "MAINTAIN in the package's game directory failed:"; cat "$work/maintain.log"; exit 1; }
echo "The package's qelzr-setup made a game directory; MAINTAIN ran in it"
