#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The change log in a real terminal: a receipt posted through torvpost is
# one entry of the company's log, which torvexport writes as JSON lines that
# Python's hashlib verifies (the entry's bytes rebuilt from its fields); the
# data check finds the log sound, and after one byte of the entry is changed
# it says where the chain breaks and leaves the log as it is.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torvchck torvexport
command -v python3 >/dev/null || { echo "FAIL: python3 is not installed"; exit 1; }
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"
PANE=menu
post_open
post_receipt "Bread sales" 115
wait_row 25 "Line 002 of 002"
post_leave
[ -s "$BOOKS/CHANGES.001" ] || fail "the save wrote no change log"

# The log as JSON lines, checked by an outside reader.
(cd "$BOOKS" && "$BUILD/bin/torvexport" --format audit >"$WORK/audit.jsonl") ||
  fail "the audit export failed"
python3 - "$WORK/audit.jsonl" "$(id -un)" >"$WORK/check.txt" 2>&1 <<'PY' || fail "$(cat "$WORK/check.txt")"
import calendar, hashlib, json, struct, sys, time
entries = [json.loads(l) for l in open(sys.argv[1])]
saves = [e for e in entries if e["kind"] == "posting save"]
assert len(saves) == 1, [e["kind"] for e in entries]
s = saves[0]
assert s["program"] == "TORVPOST", s["program"]
assert s["user"] == sys.argv[2], s["user"]
assert s["terminal"].startswith("pts/"), s["terminal"]
files = {r["file"] for r in s["records"]}
assert {"C:TRAN.001", "C:PAGE.001", "C:NOMINAL.001", "C:CONTROL.001"} <= files, files
prev = "0" * 64
for e in entries:
    t = calendar.timegm(time.strptime(e["time"], "%Y-%m-%dT%H:%M:%SZ"))
    text = lambda v: bytes([len(v.encode())]) + v.encode()
    body = text(e["user"]) + text(e["terminal"]) + text(e["program"]) + text(e["kind"])
    body += struct.pack("<H", len(e["records"]))
    for r in e["records"]:
        after = bytes.fromhex(r["after"])
        body += text(r["file"]) + struct.pack("<IH", r["record"], len(after))
        body += b"\x00" if r["before"] is None else b"\x01" + bytes.fromhex(r["before"])
        body += after
    length = -(-(24 + len(body) + 96) // 32) * 32
    head = b"TVCL" + struct.pack("<IQq", length, e["seq"], t)
    entry = head + body + bytes(length - 96 - len(head) - len(body))
    entry += struct.pack("<QI", e["seq"], length) + bytes(20) + bytes.fromhex(e["prev_hash"])
    assert e["prev_hash"] == prev, e["seq"]
    assert hashlib.sha256(entry).hexdigest() == e["hash"], e["seq"]
    prev = e["hash"]
PY

# The data check: the log is sound.
t send-keys -t menu 8 Enter
wait_row 4 "UTILITY PROGRAMS MENU"
t send-keys -t menu 4 Enter
wait_row 4 "DATA INTEGRITY CHECK"
wait_row 5 "No problems were found"
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"

# One byte of the entry's login name changed: the check says where the chain
# breaks, offers no repair of it, and the log stays as it was.
python3 - "$BOOKS/CHANGES.001" <<'PY' || fail "cannot change the log"
import sys
b = bytearray(open(sys.argv[1], "rb").read())
b[25] ^= 0x20
open(sys.argv[1], "wb").write(b)
PY
cp "$BOOKS/CHANGES.001" "$WORK/changed.log"
t send-keys -t menu 8 Enter
wait_row 4 "UTILITY PROGRAMS MENU"
t send-keys -t menu 4 Enter
wait_row 4 "DATA INTEGRITY CHECK"
poll screen_has "The change log (C:CHANGES.001) breaks after 0 sound entries" ||
  fail "the check did not report the changed entry: $(t capture-pane -p -t menu)"
screen_has "hash does not hold" || fail "the check does not say the hash fails"
t send-keys -t menu Enter
poll screen_has "cannot be repaired here" || poll screen_has "TORVALEN MAIN MENU" ||
  fail "the check did not end: $(t capture-pane -p -t menu)"
screen_has "TORVALEN MAIN MENU" || t send-keys -t menu Space
wait_row 4 "TORVALEN MAIN MENU"
cmp -s "$BOOKS/CHANGES.001" "$WORK/changed.log" || fail "the check changed the log"
menu_quit 1

echo "change_log: ok"
