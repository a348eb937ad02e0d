#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A real hand-over between two programs in a terminal: the block arrives
# byte for byte (both sides show its digest), the screen comes along, a
# program started by hand gets the empty block, nothing is left on disk,
# and a missing program brings the disk prompt, naming the program and the
# directory searched: any key retries, Esc ends, saying so on stderr.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvchaintest
BIN="$BUILD/bin/torvchaintest"
PANE=chain

# The digest a row shows after "block ".
digest() { row "$1" | sed -n 's/.*block \([0-9a-f]*\/[0-9]*\).*/\1/p'; }

mkdir -p "$WORK/bin" "$WORK/books"
cp "$BIN" "$WORK/bin/torvchaina"
cp "$BIN" "$WORK/bin/torvchainb"
before=$(cd "$WORK" && find . | sort)

start -r "" "cd '$WORK/books' && ../bin/torvchaina 2>'$ROOT/stderr'"

# Started by hand: the empty block.
wait_row 5 "TORVCHAINA received block"
wait_row 6 "started=[] selector=[] date=[] company=[]"

# A hands over to B: B shows what A sent, under A's line that came along.
t send-keys -t chain n
wait_row 5 "TORVCHAINB received block"
row 3 | grep -qF "TORVCHAINA sent block" || fail "the screen did not travel"
sent=$(digest 3)
got=$(digest 5)
[ -n "$sent" ] && [ "$sent" = "$got" ] || fail "A sent $sent, B received $got"
wait_row 6 "started=[Y] selector=[N1] date=[29.02.00] company=[Café & Co]"

# And back: B to A, the counter goes on.
t send-keys -t chain n
wait_row 5 "TORVCHAINA received block"
wait_row 6 "selector=[N2]"
[ "$(digest 3)" = "$(digest 5)" ] || fail "B sent $(digest 3), A received $(digest 5)"

after=$(cd "$WORK" && find . | sort)
[ "$before" = "$after" ] || fail "files were left behind: $(diff <(echo "$before") <(echo "$after"))"

# A program that is not there: the disk prompt; a key retries once it is.
t send-keys -t chain m
wait_row 12 "Please insert PROGRAM DISK into"
wait_row 13 "diskette drive then press any key"
wait_row 18 "Program torvchainc is not installed: not found in"
wait_row 19 "$WORK/bin"
t send-keys -t chain x
sleep 0.3
wait_row 12 "Please insert PROGRAM DISK into"   # still missing: asked again
cp "$BIN" "$WORK/bin/torvchainc"
t send-keys -t chain x
wait_row 5 "TORVCHAINC received block"
wait_row 6 "selector=[N3]"
row 12 | grep -qF "Please insert" && fail "the prompt box was not taken away"

# Missing again, and Esc: the suite ends and the terminal is given back.
rm "$WORK/bin/torvchainc"
t send-keys -t chain m
wait_row 12 "Please insert PROGRAM DISK into"
t send-keys -t chain Escape
wait_exit "" "Esc at the disk prompt"
[ "$(cat "$WORK/exit")" = 1 ] || fail "Esc at the disk prompt ended with status $(cat "$WORK/exit")"
grep -qF ": Program torvchainc is not installed: not found in $WORK/bin" "$ROOT/stderr" ||
  fail "stderr does not name the program and the directory: $(cat "$ROOT/stderr")"
check_modes "$WORK/stty" "Esc at the disk prompt"
check_main_screen "Esc at the disk prompt"
echo "handover: ok"
