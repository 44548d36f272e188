#!/usr/bin/env python3
"""Writes the starting inputs of the fuzz targets: small well-formed files
of every kind, so that the fuzzer begins inside each format instead of
having to find its shape first.  make_seeds.py SOURCE_DIR OUT_DIR"""
import hashlib
import io
import os
import struct
import sys
import zipfile
import zlib

src, out = sys.argv[1], sys.argv[2]
SEP = b"\n--\n"


def put(target, name, data):
    d = os.path.join(out, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


def text(field, width):
    b = field.encode("latin-1")[: width - 1]
    return b + b"\0" * (width - len(b))


def player(handle, real, bbs=1, day=3, wealth=250, account=0, saved=0):
    board = bytes([255] * 16)
    return (text(handle, 21) + text(real, 51) + struct.pack("<hhIh", bbs, day, wealth, account)
            + board + bytes([account % 4]) + struct.pack("<hhh", 2, 0, 1) + bytes([saved]) + bytes(20))


def mailbox(handle, real, bbs, body):
    b = body.encode("latin-1")
    return text(handle, 21) + text(real, 51) + struct.pack("<hh", bbs, len(b)) + b


def league_message(to_handle, to_real, frm, frm_real, bbs, body):
    return text(to_handle, 21) + text(to_real, 51) + mailbox(frm, frm_real, bbs, body)


def route(bbs=3, created=1700000000):
    return (text("12/22/26", 9) + text("13:45:10", 9) + struct.pack("<iii", created, 0, 0)
            + text("1.10", 6) + struct.pack("<hh", bbs, 1))


def read(*parts):
    with open(os.path.join(src, *parts), "rb") as f:
        return f.read()


players = player("Zed", "Zed Alpha", 1, 3, 500, 0) + player("Deleted", "Gone", 1, 1, 0, 1) + \
    player("Mo\x1b[2J", "Mo Beta", 2, 4, 900, 2, 1)

put("player_file_fuzz", "two", players + SEP + b"\x03\x00" + SEP + b"12/22/26\n")
put("player_file_fuzz", "one", player("Solo", "Solo Player") + SEP + b"\x01\x00")
put("player_record_fuzz", "one", player("Zed", "Zed Alpha"))
put("league_inbound_fuzz", "merge",
    player("Far", "Far Away", 3, 5, 700) + player("Zed", "Zed Alpha", 3, 9, 800) + SEP
    + league_message("Zed", "Zed Alpha", "Far", "Far Away", 3, "Hello there\r\nBye\r\n")
    + league_message("Nobody", "No Body", "Far", "Far Away", 3, "Lost") + SEP
    + player("Zed", "Zed Alpha", 1, 3, 500, 0) + player("Loc", "Local One", 2, 3, 10, 1))
history = struct.pack("<hHiQii", 2, 1, 1700000000, 7, 1700000600, 0) * 3
put("league_journal_fuzz", "entry",
    history + SEP + b"1700000000 FILES\n" + SEP + b"2 1700000000 0000000000000007 1 2 1 MESSAGES\n" + SEP +
    b"0 0 0 0 24 1 Zed\n")
put("league_journal_fuzz", "sends", b"" + SEP + b"1700000000 DONE\n" + SEP + b"2 5 0 0 0 0 FORWARD\n" + SEP +
    b"3 copied /tmp/none/ZR030101.001\n1 planned \n")
put("route_record_fuzz", "stamp", route() + SEP + b"0" * (257 * 40))
put("route_record_fuzz", "filled", route(1) + SEP + route(0) + route(1) + route(2))
put("mailbox_fuzz", "two", mailbox("Zed", "Zed Alpha", 1, "Hi\r\n") + mailbox("Mo", "Mo Beta", 2, "Yo"))
put("mailbox_fuzz", "league", league_message("Zed", "Zed Alpha", "Mo", "Mo Beta", 2, "Hi\r\n"))

put("league_config_fuzz", "sample", read("samples", "INTERBBS.CFG.sample"))
put("league_config_fuzz", "keys", "LinkWith 1:2/3\r\nLinkNumber 1\r\nLinkKey "
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a\r\nLinkWith 1:2/4\r\n"
    "LinkKey 3D4017C3E843895A92B70AA74D1B7EBC9C982CCF2EC4968CC0CD55F12AF4660C\r\nLinkNumber 2\r\n")
put("league_config_fuzz", "next-and-shared", "LinkWith 1:2/3\r\nLinkNumber 1\r\nLinkNumber 3\r\nLinkKey "
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a\r\nLinkNextKey "
    "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c\r\nLinkWith 1:2/4\r\nLinkNumber 2\r\n"
    "LinkKey 3D4017C3E843895A92B70AA74D1B7EBC9C982CCF2EC4968CC0CD55F12AF4660C\r\n")
put("league_config_fuzz", "small", "ThisBBS 1\r\nLinkWith 1:2/3\r\nLinkNumber 1\r\nLinkName Here\r\n"
    "LinkHost 2 3\r\nLinkWith 1:2/4.1\r\nLinkNumber 2\r\nLinkName There\r\nUse_Wagon_Wheel Yes\r\n"
    "Check_For_Dupes No\r\nMax_Games 7\r\nLength 30\r\n")
cfg = ("SysopName No Name\r\nSystemName No Board\r\nBBSDir /tmp/\r\nMaxGames 5\r\nLength 0\r\n"
       "League 00\r\nThisBBSAddress 1:1/0\r\nNetMailDir /tmp/netmail/\r\n;DisableLogging\r\n"
       "Crash No\r\nHold Yes\r\nEraseOnSend Yes\r\nInboundDir /tmp/in/\r\nTotalNodes 4\r\n")
put("game_config_fuzz", "sample", cfg)
put("config_reader_fuzz", "sample", cfg)

put("dropfile_fuzz", "door32", "2\r\n5\r\n38400\r\nBBS\r\n1\r\nReal Name\r\nAlias\r\n100\r\n60\r\n1\r\n3\r\n")
put("dropfile_fuzz", "doorsys", "COM1:\r\n38400\r\n8\r\n3\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJoe Caller\r\n"
    "Town\r\n555\r\n555\r\npw\r\n100\r\n5\r\n01/01/90\r\n3600\r\n60\r\nGR\r\n23\r\nY\r\n" + "x\r\n" * 13
    + "Sysop Name\r\nJoe\r\n")
put("dropfile_fuzz", "dorinfo", "BBS\r\nSys\r\nOp\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJOE\r\nCALLER\r\n"
    "Town\r\n1\r\n100\r\n60\r\n-1\r\n")

for name in ("QEL_6.ANS", "QEL_KEYS.ANS", "ZARLTITL.ANS"):
    data = read("art", "ans", name)
    put("display_file_fuzz", name, data)
    put("screen_model_fuzz", name, data)
put("display_file_fuzz", "avatar", b"\x16\x01\x1f\x0cHello\x16\x08\x05\x0aX\x19-\x10\x16\x02\r\n")
put("screen_model_fuzz", "avatar", b"\x16\x01\x1f\x0cHello\x16\x08\x05\x0aX\x19-\x10\x16\x02\r\n")
# The renderer: a flag byte (1 AVATAR, 2 attribute known, 4 a new page), the
# screen shown, then what is drawn over it.
put("screen_diff_fuzz", "window", b"\x02\x1b[0;36mboard row\r\n\x1b[10;5H\xda\xc4\xc4\xb7" +
    b"\x1b[10;5H\x1b[1;34m\xda\xc4 Make your choice \xc4\xb7\x1b[11;7H\x1b[0;36mMove which piece?\x1b[K")
put("screen_diff_fuzz", "avatar", b"\x03\x16\x01\x07Hello\x16\x08\x03\x05World\x16\x01\x1f\x19x\x09\x16\x07")
put("screen_diff_fuzz", "page", b"\x06old page text\x1b[2J\x1b[H\x1b[1;37mnew page\r\n\x1b[0;33mtext")

put("keys_fuzz", "keys", b"\x1b[A\x1b[B\x1bOC\x1b[1~\x1b[4~\x1b[5~\x1b[6~\x1b[11~\x1b[[A\x1b[21~x\x1bq\x7f\x08")
put("telnet_fuzz", "telnet", b"\x05ab\xff\xfb\x01\xff\xfd\x03\xff\xfa\x18\x00xterm\xff\xf0\r\n\r\x00\xff\xff")
put("net_address_fuzz", "address", "1:234/56.7")

# A small art library of two screens, in the stored form of screens/art_library.h.
ESCAPES = {0x00: b"~0", 0x0A: b"~1", 0x0D: b"~2", 0x1A: b"~3", 0x40: b"~4", 0x7E: b"~5"}


def stored(line):
    units = []
    for b in line.encode("latin-1"):
        s = (77 * b + 91) % 256
        units.append(ESCAPES.get(s, bytes([s])))
    odd = [units[i] for i in range(len(units) - 1, -1, -1) if i % 2 == 1]
    even = [units[i] for i in range(0, len(units), 2)]
    return b"".join(odd + even)


def section(name, lines):
    crc = zlib.crc32(b"".join(l.encode("latin-1") + b"\n" for l in lines)) & 0xFFFFFFFF
    body = b"@#" + stored(name) + b"\r\n"
    for l in lines:
        body += stored(l if l else " ") + b"\r\n"
    return body + b"@#" + stored(" END %d %08X" % (len(lines), crc)) + b"\r\n"


put("art_library_fuzz", "library", section("QEL_6", ["Top players", "", "1. Zed  500"])
    + section("QEL_KEYS", ["Keys: P Q L"]))

# A package signature of BBS 2 over a player file and a stamp, made with the
# first key of RFC 8032's test vectors (its public key is the second piece).
signed_players = player("Far", "Far Away", 2, 5, 700)
signed_stamp = route(2)
manifest = ("QEL_ZR package signature 1\nleague 001\nmaker 2\n"
            "member QEL_ZR_P.DAT %d %s\n" % (len(signed_players), hashlib.sha256(signed_players).hexdigest())
            + "member QEL_ZR_R.DAT %d %s\n" % (len(signed_stamp), hashlib.sha256(signed_stamp).hexdigest())
            + "signature 68f3829210ed0e82c5eb6e7791a35c907b168632cb90d4d53e121de6d125510b"
            "ae899d9a9e07920e5fdfead50d0e8b689be4183332270921e5480bfe67d3e508\n")
rfc_public = bytes.fromhex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
put("package_signature_fuzz", "signed",
    manifest.encode() + SEP + rfc_public + SEP + signed_players + SEP + signed_stamp)
put("league_keys_fuzz", "key", "; comment\nEd25519Secret "
    "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60\nEd25519Public "
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a\n")

members = io.BytesIO()
with zipfile.ZipFile(members, "w") as z:
    z.writestr("QEL_ZR_P.DAT", players)
    z.writestr("QEL_ZR_R.DAT", route())
    z.writestr("FROMBBS.DAT", "1:2/3\r\n")
put("archive_listing_fuzz", "package", members.getvalue())
