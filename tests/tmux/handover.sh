#!/usr/bin/env bash
# A real hand-over between two programs in a terminal: the block arrives
# byte for byte (both sides show its digest), the screen comes along, a
# program started by hand gets the empty block, nothing is left on disk,
# and a missing program brings the disk prompt: any key retries, Esc ends.
set -u
BUILD=${1:?usage: handover.sh BUILD_DIR}
BIN="$BUILD/bin/torvchaintest"
[ -x "$BIN" ] || { echo "FAIL: $BIN is not built (tools/chaintest)"; exit 1; }
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
SOCK="torvchain$$"
WORK=$(mktemp -d)
t() { tmux -u -L "$SOCK" "$@"; }
cleanup() {
  tmux -L "$SOCK" kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- screen ---"
  t capture-pane -p -t chain 2>/dev/null
  exit 1
}
row() { t capture-pane -p -t chain | sed -n "${1}p"; }
wait_row() {
  local i
  for i in $(seq 1 50); do
    row "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  fail "row $1 never showed '$2' (it shows '$(row "$1")')"
}
# The digest a row shows after "block ".
digest() { row "$1" | sed -n 's/.*block \([0-9a-f]*\/[0-9]*\).*/\1/p'; }

mkdir -p "$WORK/bin" "$WORK/books"
cp "$BIN" "$WORK/bin/torvchaina"
cp "$BIN" "$WORK/bin/torvchainb"
before=$(cd "$WORK" && find . | sort)

t -f /dev/null new-session -d -s chain -x 80 -y 25 \
  "cd '$WORK/books' && ../bin/torvchaina; echo \$? >'$WORK/exit'; sleep 60"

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
wait_row 12 "Please insert THE PROGRAM DISK into"
wait_row 13 "diskette drive then press any key"
t send-keys -t chain x
sleep 0.3
wait_row 12 "Please insert THE PROGRAM DISK into"   # still missing: asked again
cp "$BIN" "$WORK/bin/torvchainc"
t send-keys -t chain x
wait_row 5 "TORVCHAINC received block"
wait_row 6 "selector=[N3]"
row 12 | grep -qF "Please insert" && fail "the prompt box was not taken away"

# Missing again, and Esc: the suite ends and the terminal is given back.
rm "$WORK/bin/torvchainc"
t send-keys -t chain m
wait_row 12 "Please insert THE PROGRAM DISK into"
t send-keys -t chain Escape
for i in $(seq 1 50); do [ -s "$WORK/exit" ] && break; sleep 0.1; done
[ -s "$WORK/exit" ] || fail "the program did not end after Esc"
[ "$(cat "$WORK/exit")" != 0 ] || fail "Esc at the disk prompt ended with status 0"
[ "$(t display -p -t chain '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
[ "$(t display -p -t chain '#{cursor_flag}')" = 1 ] || fail "the cursor is still hidden"
echo "PASS: handover"
