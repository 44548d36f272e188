#!/usr/bin/env bash
# Makes a ready game directory: the program, the art libraries and a
# configuration file with the editor's defaults.  Existing data is kept.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:?usage: make-gamedir.sh DIRECTORY}"
build="${ZR_BUILD:-$src/build}"
mkdir -p "$dir"
for exe in QEL_ZR QEL_ZR32; do
  [ -x "$build/$exe" ] && ln -sf "$build/$exe" "$dir/$exe"
done
for lib in QEL_ANS.ART QEL_ASC.ART; do
  [ -f "$build/$lib" ] && cp -f "$build/$lib" "$dir/$lib"
done
if [ ! -f "$dir/QEL_ZR.CFG" ]; then
  cat > "$dir/QEL_ZR.CFG" <<CFG
SysopName The Sysop
SystemName Zarlo Demo BBS
ZarloReserved 0
BBSDir ./
MaxGames 5
Length 30
League 
ThisBBSAddress 
NetMailDir 
;DisableLogging
Crash No
Hold No
EraseOnSend No
InboundDir 
TotalNodes 1
CFG
fi
echo "Game directory ready: $dir"
