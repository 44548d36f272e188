#!/usr/bin/env bash
# A league of three BBSs on this machine, carried by a real FidoNet mailer:
# binkd (one daemon per BBS, on 127.0.0.1) and crashmail (which turns the
# game's netmail into binkd's outbound).  BBS 1 is the coordinator and the
# hub of a wagon wheel; the league is signed (each BBS's key in QEL_ZR.KEY,
# the public keys in INTERBBS.CFG).
#
#   league-demo.sh [start] [DIR]   build, set up DIR (default
#                                  /tmp/zarlo-league-demo), start the daemons,
#                                  run one league round
#   league-demo.sh round [DIR]     one more round: MAINTAIN, SCAN, poll, INBOUND
#   league-demo.sh stop [DIR]      stop the daemons (by their pid files)
#
# The ports are 24620 to 24622.  Nothing here goes through the network
# beyond 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
src="$(pwd)"
cmd="${1:-start}"
case "$cmd" in start|round|stop) shift || true ;; *) cmd=start ;; esac
dir="${1:-/tmp/zarlo-league-demo}"
base_port=24620

stop_daemons() {
  local n pid
  for n in 1 2 3; do
    pidfile="$dir/bbs$n/mailer/binkd.pid"
    [ -f "$pidfile" ] || continue
    pid="$(cat "$pidfile" 2>/dev/null || true)"
    if [[ "$pid" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null || true
      echo "Stopped binkd of BBS $n (pid $pid)"
    fi
    rm -f "$pidfile"
  done
}

if [ "$cmd" = stop ]; then
  stop_daemons
  exit 0
fi

password() { head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' | cut -c1-8; }

# One round: each BBS runs its maintenance, crashmail exports the netmail,
# binkd carries the packages (the hub after the members, so that it passes
# theirs on), and each BBS takes in what arrived.
scan() { crashmail SETTINGS "$dir/bbs$1/mailer/crashmail.prefs" SCAN >/dev/null; }
poll() {  # BBS $1 calls BBS $2 once (binkd -p exits when done)
  binkd -p -P "1:1/$2@fidonet" "$dir/bbs$1/mailer/binkd.conf" >/dev/null 2>&1 || true
}
job() { (cd "$dir/bbs$1" && ./QEL_ZR "$2" >>"$dir/bbs$1/jobs.txt" 2>&1) || echo "QEL_ZR $2 on BBS $1 failed"; }
one_round() {
  for n in 2 3; do job $n MAINTAIN; scan $n; poll $n 1; done
  job 1 INBOUND
  job 1 MAINTAIN; scan 1; poll 1 2; poll 1 3
  for n in 2 3; do job $n INBOUND; done
}

if [ "$cmd" = round ]; then
  one_round
  echo "Round done; each BBS's console text is in $dir/bbsN/jobs.txt"
  exit 0
fi

scripts/install-deps.sh libvterm binkd crashmail
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target QEL_ZR >/dev/null

stop_daemons
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
pw12="$(password)"; pw13="$(password)"

names=("" "Zarlo Central" "Second Board" "Third Board")

for n in 1 2 3; do
  g="$dir/bbs$n"; m="$g/mailer"
  mkdir -p "$g/netmail" "$g/inbound" "$m"/{outbound,insecure,tmp,bad,log}
  cat >"$g/QEL_ZR.CFG" <<CFG
SysopName Sysop $n
SystemName ${names[$n]}
ZarloReserved 0
BBSDir $g/
MaxGames 5
Length 30
League 001
ThisBBSAddress 1:1/$n
NetMailDir $g/netmail/
;DisableLogging
Crash No
Hold No
EraseOnSend Yes
InboundDir $g/inbound/
TotalNodes 1
CFG
  # Also makes the BBS's league signing key, QEL_ZR.KEY.
  scripts/make-gamedir.sh "$g" >/dev/null
  # crashmail never exports 1.msg: it is the directory's high-water mark.
  [ -f "$g/netmail/1.msg" ] || : >"$g/netmail/1.msg"

  port=$((base_port + n - 1))
  {
    echo "log $m/log/binkd.log"
    echo "loglevel 4"
    echo "domain fidonet $m/outbound 1"
    echo "address 1:1/$n@fidonet"
    echo "sysname \"${names[$n]}\""
    echo "sysop \"Sysop $n\""
    echo "location \"loopback\""
    echo "nodeinfo 115200,TCP,BINKP"
    echo "bindaddr 127.0.0.1"
    echo "inbound $g/inbound"
    echo "inbound-nonsecure $m/insecure"
    echo "temp-inbound $m/tmp"
    echo "rescan-delay 5"
    case $n in
      1) echo "node 1:1/2@fidonet 127.0.0.1:$((base_port + 1)) $pw12"
         echo "node 1:1/3@fidonet 127.0.0.1:$((base_port + 2)) $pw13" ;;
      2) echo "node 1:1/1@fidonet 127.0.0.1:$base_port $pw12" ;;
      3) echo "node 1:1/1@fidonet 127.0.0.1:$base_port $pw13" ;;
    esac
    echo "listen 127.0.0.1:$port"
    echo "pid-file $m/binkd.pid"
  } >"$m/binkd.conf"
  chmod 600 "$m/binkd.conf"  # it holds the passwords

  cat >"$m/crashmail.prefs" <<CFG
SYSOP "Sysop $n"
LOGFILE "$m/log/crashmail.log"
LOGLEVEL 3
DEFAULTZONE 1
INBOUND "$g/inbound"
OUTBOUND "$m/outbound"
TEMPDIR "$m/tmp"
CREATEPKTDIR "$m/tmp"
PACKETDIR "$m/outbound"
STATSFILE "$m/crashmail.stats"
DUPEFILE "$m/crashmail.dupes" 200
DUPEMODE KILL
FORCEINTL
ALLOWKILLSENT
FILEATTACH "*:*/*.*"
AKA 1:1/$n
DOMAIN "fidonet"
ROUTE "*:*/*.*" "*:*/*.*" 1:1/$n
NETMAIL "NETMAIL" 1:1/$n MSG "$g/netmail"
AREA "BAD" 1:1/$n MSG "$m/bad"
CFG
done

# INTERBBS.CFG, the same on all three: a signed league, each BBS's block with
# the LinkKey line its KEYGEN printed.
{
  echo "Use_Wagon_Wheel TRUE"
  echo "Check_For_Dupes TRUE"
  echo "Max_Games 5"
  echo "Length 30"
  for n in 1 2 3; do
    echo "LinkWith 1:1/$n"
    echo "LinkNumber $n"
    echo "LinkName ${names[$n]}"
    echo "LinkKey $(sed -n 's/^Ed25519Public \([0-9a-fA-F]*\).*/\1/p' "$dir/bbs$n/QEL_ZR.KEY")"
  done
} >"$dir/INTERBBS.CFG"
for n in 1 2 3; do cp "$dir/INTERBBS.CFG" "$dir/bbs$n/INTERBBS.CFG"; done

for n in 1 2 3; do
  binkd -D "$dir/bbs$n/mailer/binkd.conf" >>"$dir/bbs$n/mailer/log/binkd.out" 2>&1
done
sleep 1
one_round

echo
echo "Three BBSs are running under $dir (binkd on 127.0.0.1:$base_port-$((base_port + 2)))."
echo "  game directories: $dir/bbs1 (coordinator, hub), $dir/bbs2, $dir/bbs3"
echo "  mailer of each:   $dir/bbsN/mailer (binkd.conf, crashmail.prefs, log/)"
echo "  call in locally:  cd $dir/bbs1 && ./QEL_ZR -L -N 1"
echo "  another round:    scripts/league-demo.sh round $dir"
echo "Stop it with:       scripts/league-demo.sh stop $dir"
