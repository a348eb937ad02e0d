#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The text field editor in a real terminal (the demo's field mode): Ins flips
# the INS/OVR indicator and the cursor shape, Backspace deletes one character
# while Ctrl+Backspace (byte 08h) empties the field and then undoes, and a
# typed pound sign is stored as the CP437 byte 9Ch and shown as the glyph.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvdemo
BIN="$BUILD/bin/torvdemo"

# Waits for the terminal output since the last mark to carry a cursor-shape
# sequence (DECSCUSR) with one of the codes in $1, e.g. "34" for underline.
wait_shape() {
  poll grep -qaE $'\e\\['"[$1]"' q' "$WORK/out" || fail "no cursor shape [$1] was sent ($2)"
}
mark() { : >"$WORK/out"; }

pads() { printf '%*s' "$1" '' | tr ' ' _; }

start -o "$WORK/out" -r "" "'$BIN' field"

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
check_status "" 0 "Esc in the demo"
echo "field_editor: ok"
