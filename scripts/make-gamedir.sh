#!/usr/bin/env bash
# Makes a ready game directory: links to the programs, the art libraries, a
# QEL_ZR.CFG with the configuration editor's defaults, a netmail directory
# (with the 1.msg that FidoNet tools expect), an inbound directory, a
# commented sample INTERBBS.CFG and this BBS's league signing key
# (QEL_ZR.KEY, readable by its owner only, made by QEL_ZR KEYGEN).  Existing
# configuration, game data and keys are never overwritten.
#
#   make-gamedir.sh [--new-art] [--user USER[:GROUP]] DIRECTORY
#
# Art libraries already in the directory are kept (they may hold the sysop's
# own screens); --new-art replaces them with the shipped ones.  --user gives
# the directory and everything in it to the user the BBS runs doors as (and
# to GROUP, else that user's own group), and makes new files in its
# directories take that group.  Run as root without --user, it says what to
# give to whom.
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
me="$(basename "$0")"
usage="usage: $me [--new-art] [--user USER[:GROUP]] DIRECTORY"
fail() { echo "$me: $*" >&2; exit 2; }

new_art=0
owner=""
while [ $# -gt 0 ]; do
  case "$1" in
    --new-art) new_art=1; shift ;;
    --user) [ $# -ge 2 ] || fail "--user needs the user your BBS runs doors as ($usage)"
            owner="$2"; shift 2 ;;
    --user=*) owner="${1#--user=}"; shift ;;
    --help|-h) echo "$usage"; exit 0 ;;
    --) shift; break ;;
    -*) fail "unknown option $1 ($usage)" ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || fail "$usage"
dir="$1"
[ -x "$bindir/QEL_ZR" ] || [ -x "$bindir/QEL_ZR32" ] ||
  { echo "$me: the programs QEL_ZR and QEL_ZR32 are not in $bindir" >&2; exit 1; }

# The door's user and group, checked before anything is made.
door_user=""; door_group=""
if [ -n "$owner" ]; then
  door_user="${owner%%:*}"
  if [ "$owner" != "$door_user" ]; then door_group="${owner#*:}"; fi
  [ -n "$door_user" ] || fail "--user names no user"
  id -u -- "$door_user" >/dev/null 2>&1 || fail "there is no user $door_user on this system"
  [ -n "$door_group" ] || door_group="$(id -gn -- "$door_user")"
  getent group -- "$door_group" >/dev/null || fail "there is no group $door_group on this system"
  if [ "$(id -u)" -ne 0 ] && [ "$(id -u -- "$door_user")" -ne "$(id -u)" ]; then
    fail "only root may give the game directory to $door_user: run it with sudo"
  fi
fi

# The same rule for what this command makes as for what the programs make:
# writable by the group wherever the umask lets the group read (022 works
# as 002, 077 stays 077).
mask=$((8#$(umask)))
if [ $((mask & 8#040)) -eq 0 ]; then mask=$((mask & ~8#020)); fi
umask "$(printf '%03o' "$mask")"
file_mode="$(printf '%03o' $((8#666 & ~mask)))"

mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
for exe in QEL_ZR QEL_ZR32; do
  [ -x "$bindir/$exe" ] || continue
  target="$(readlink -f "$bindir/$exe")"
  if [ "$(readlink "$dir/$exe" 2>/dev/null)" != "$target" ]; then ln -sfn "$target" "$dir/$exe"; fi
done
for lib in QEL_ANS.ART QEL_ASC.ART QEL_RIP.ART; do
  [ -f "$datadir/$lib" ] || continue
  if [ ! -f "$dir/$lib" ] || [ "$new_art" = 1 ]; then
    cp -f "$datadir/$lib" "$dir/$lib"
    chmod "$file_mode" "$dir/$lib"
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
  chmod "$file_mode" "$dir/INTERBBS.CFG.sample"
fi
# The league signing key, made by the program itself (never replaced: the
# league knows this BBS by it).  It is readable by its owner alone: the user
# the doors run as (--user gives it to that user).
key_line=""
key_warning=""
if [ ! -e "$dir/QEL_ZR.KEY" ] && [ -x "$dir/QEL_ZR" ]; then
  (cd "$dir" && ./QEL_ZR KEYGEN >/dev/null 2>&1) || echo "Could not make the league signing key: run $dir/QEL_ZR KEYGEN"
elif [ -e "$dir/QEL_ZR.KEY" ] && [ -x "$dir/QEL_ZR" ] && [ -n "$(find "$dir" -maxdepth 1 -iname INTERBBS.CFG -print -quit)" ]; then
  # A kept key (a copied game directory?) that the league lists for
  # another BBS counts for neither: KEYGEN, which keeps it, says so.
  key_warning=$( (cd "$dir" && ./QEL_ZR KEYGEN </dev/null 2>&1) | grep "WARNING: INTERBBS.CFG lists this BBS's key" || true)
fi
if [ -r "$dir/QEL_ZR.KEY" ]; then
  key_line="LinkKey $(sed -n 's/^Ed25519Public \([0-9a-fA-F]*\).*/\1/p' "$dir/QEL_ZR.KEY")"
fi

# Everything in the directory (links as links) goes to the door's user and
# group; its directories hand their group on to what the nodes make in them.
if [ -n "$door_user" ]; then
  chown -R -h -- "$door_user:$door_group" "$dir"
  find "$dir" -type d -exec chmod g+s -- {} +
fi

echo "Game directory ready: $dir"
echo "  local play:   $dir/QEL_ZR -L -N 1"
echo "  door command: $dir/QEL_ZR -N <node> -D <path of DOOR32.SYS>"
echo "  settings:     $dir/QEL_ZR CONFIG"
if [ -n "$key_line" ]; then
  echo "  league key:   $key_line"
  echo "                (for the League Coordinator's INTERBBS.CFG; $dir/QEL_ZR KEYGEN shows it again)"
fi
if [ -n "$key_warning" ]; then
  echo "$key_warning"
fi
if [ -n "$door_user" ]; then
  echo "  owner:        $door_user:$door_group (the user and group your BBS runs doors as)"
elif [ "$(id -u)" -eq 0 ] && [ -n "$(find "$dir" ! -type l -user 0 -print -quit)" ]; then
  # Made by root: say what the doors' user must be given.  A directory that
  # already belongs to someone else names that user and group.
  give_to="USER:GROUP"
  if [ "$(stat -c %u "$dir")" -ne 0 ]; then give_to="$(stat -c %U:%G "$dir")"; fi
  echo "  owner:        root, so the doors cannot use it (the league key among it)."
  echo "                Give it to the user your BBS runs doors as, and their group:"
  echo "                  chown -R -h $give_to $dir"
  echo "                or run again: $me --user $give_to $dir"
fi
