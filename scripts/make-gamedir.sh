#!/usr/bin/env bash
# Makes a ready game directory: links to the programs, the art libraries, a
# QEL_ZR.CFG with the configuration editor's defaults, a netmail directory
# (with the 1.msg that FidoNet tools expect), an inbound directory, a
# commented sample INTERBBS.CFG and this BBS's league signing key
# (QEL_ZR.KEY, readable by its owner only, made by QEL_ZR KEYGEN).  Existing
# configuration, game data and keys are never overwritten.
#
#   make-gamedir.sh [--new-art] DIRECTORY
#
# Art libraries already in the directory are kept (they may hold the sysop's
# own screens); --new-art replaces them with the shipped ones.
#
# From a source checkout it takes the programs and art from build/; installed
# (as qelzr-setup) it takes them from the package's directories.
set -euo pipefail
here="$(cd "$(dirname "$(readlink -f "$0")")" && pwd)"
if [ -n "${ZR_BUILD:-}" ]; then
  bindir="$ZR_BUILD"; datadir="$ZR_BUILD"; samples="$here/../samples"
elif [ -x "$here/../build/QEL_ZR" ]; then
  bindir="$here/../build"; datadir="$bindir"; samples="$here/../samples"
else
  bindir="$here/../lib/qel-zr"; datadir="$here/../share/qel-zr"; samples="$datadir"
fi
new_art=0
if [ "${1:-}" = "--new-art" ]; then new_art=1; shift; fi
dir="${1:?usage: $(basename "$0") [--new-art] DIRECTORY}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
for exe in QEL_ZR QEL_ZR32; do
  if [ -x "$bindir/$exe" ]; then ln -sfn "$(readlink -f "$bindir/$exe")" "$dir/$exe"; fi
done
for lib in QEL_ANS.ART QEL_ASC.ART QEL_RIP.ART; do
  [ -f "$datadir/$lib" ] || continue
  if [ ! -f "$dir/$lib" ] || [ "$new_art" = 1 ]; then
    cp -f "$datadir/$lib" "$dir/$lib"
  elif ! cmp -s "$datadir/$lib" "$dir/$lib"; then
    echo "Kept your own $lib (the shipped one: $datadir/$lib; --new-art replaces it)"
  fi
done
if [ ! -f "$dir/QEL_ZR.CFG" ]; then
  cat > "$dir/QEL_ZR.CFG" <<CFG
SysopName No Name
SystemName No Board
ZarloReserved 0
BBSDir $dir/
MaxGames 5
Length 0
League 00
ThisBBSAddress 1:1/0
NetMailDir $dir/netmail/
;DisableLogging
Crash No
Hold No
EraseOnSend Yes
InboundDir $dir/inbound/
TotalNodes 1
CFG
fi
# The netmail directory starts with 1.msg: crashmail (and other FidoNet
# tools) keep their high-water mark there and never send it, so the game's
# first real message must not be 1.msg.
mkdir -p "$dir/netmail" "$dir/inbound"
[ -e "$dir/netmail/1.msg" ] || : >"$dir/netmail/1.msg"
if [ ! -f "$dir/INTERBBS.CFG.sample" ] && [ -f "$samples/INTERBBS.CFG.sample" ]; then
  cp "$samples/INTERBBS.CFG.sample" "$dir/INTERBBS.CFG.sample"
fi
# The league signing key, made by the program itself (never replaced: the
# league knows this BBS by it).  Run this as the user the doors run as, who
# alone may read the key.
key_line=""
if [ ! -e "$dir/QEL_ZR.KEY" ] && [ -x "$dir/QEL_ZR" ]; then
  (cd "$dir" && ./QEL_ZR KEYGEN >/dev/null 2>&1) || echo "Could not make the league signing key: run $dir/QEL_ZR KEYGEN"
fi
if [ -r "$dir/QEL_ZR.KEY" ]; then
  key_line="LinkKey $(sed -n 's/^Ed25519Public \([0-9a-fA-F]*\).*/\1/p' "$dir/QEL_ZR.KEY")"
fi
echo "Game directory ready: $dir"
echo "  local play:   $dir/QEL_ZR -L -N 1"
echo "  door command: $dir/QEL_ZR -N <node> -D <path of DOOR32.SYS>"
echo "  settings:     $dir/QEL_ZR CONFIG"
if [ -n "$key_line" ]; then
  echo "  league key:   $key_line"
  echo "                (for the League Coordinator's INTERBBS.CFG; $dir/QEL_ZR KEYGEN shows it again)"
  if [ "$(id -u)" -eq 0 ] && [ "$(stat -c %U "$dir/QEL_ZR.KEY")" = root ]; then
    echo "  QEL_ZR.KEY belongs to root: chown it to the user your BBS runs doors as."
  fi
fi
