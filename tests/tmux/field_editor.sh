#!/usr/bin/env bash
# The text field editor in a real terminal (the demo's field mode): Ins flips
# the INS/OVR indicator and the cursor shape, Backspace deletes one character
# while Ctrl+Backspace (byte 08h) empties the field and then undoes, and a
# typed pound sign is stored as the CP437 byte 9Ch and shown as the glyph.
set -u
BUILD=${1:?usage: field_editor.sh BUILD_DIR}
BIN="$BUILD/bin/torvdemo"
[ -x "$BIN" ] || { echo "FAIL: $BIN is not built"; exit 1; }
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
SOCK="torvfield$$"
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
  t capture-pane -p -t demo 2>/dev/null
  exit 1
}

row() { t capture-pane -p -t demo | sed -n "${1}p"; }

# Waits up to about 5 seconds for row $1 to contain the text $2.
wait_row() {
  local i
  for i in $(seq 1 50); do
    row "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  fail "row $1 never showed '$2' (it shows '$(row "$1")')"
}

# Waits for the terminal output since the last mark to carry a cursor-shape
# sequence (DECSCUSR) with one of the codes in $1, e.g. "34" for underline.
wait_shape() {
  local i
  for i in $(seq 1 50); do
    grep -qaE $'\e\\['"[$1]"' q' "$WORK/out" && return 0
    sleep 0.1
  done
  fail "no cursor shape [$1] was sent ($2)"
}
mark() { : >"$WORK/out"; }

cursor_at() {
  local want="$1,$2" got i
  for i in $(seq 1 50); do
    got=$(t display -p -t demo '#{cursor_x},#{cursor_y}')
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail "cursor at $got, wanted $want (0-based x,y) $3"
}

t -f /dev/null new-session -d -s demo -x 80 -y 25 \
  "'$BIN' field; echo \$? >'$WORK/exit'; sleep 60"
t pipe-pane -t demo -O "cat >>'$WORK/out'"

pads() { printf '%*s' "$1" '' | tr ' ' _; }

wait_row 12 "HELLO$(pads 15)"
wait_row 25 "OVR"
cursor_at 29 11 "at the start of the field"

mark
t send-keys -t demo IC
wait_row 25 "INS"
wait_shape 34 "underline for insert"

t send-keys -t demo X
wait_row 12 "XHELLO$(pads 14)"          # inserted, not overwritten

t send-keys -t demo End BSpace
wait_row 12 "XHELL$(pads 15)"           # Backspace: one character
cursor_at 34 11 "after Backspace"

t send-keys -t demo -H 08
wait_row 12 "Field:  $(pads 20)"        # Ctrl+Backspace: field emptied
cursor_at 29 11 "after Ctrl+Backspace"

t send-keys -t demo -H 08
wait_row 12 "HELLO$(pads 15)"           # ... and again: the old value is back

t send-keys -t demo End
t send-keys -t demo -l '£'
wait_row 12 "HELLO£$(pads 14)"
t send-keys -t demo Enter
wait_row 14 "[HELLO£]"
wait_row 15 "48 45 4C 4C 4F 9C"

mark
t send-keys -t demo IC
wait_row 25 "OVR"
wait_shape 12 "block for overwrite"

t send-keys -t demo Escape
for i in $(seq 1 50); do
  [ -s "$WORK/exit" ] && break
  sleep 0.1
done
[ -s "$WORK/exit" ] || fail "the demo did not end on Esc"
[ "$(cat "$WORK/exit")" = 0 ] || fail "the demo ended with status $(cat "$WORK/exit")"
echo "field_editor: ok"
