#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Alt+H as a user types it (the terminal sends ESC h): the main menu's and
# the posting grid's key lists in a box, any key puts the screen back as it
# was; D then Enter deletes a line of the grid after its question. Then the
# box under LANG=C: its lines through the line-drawing set, its texts plain.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

# same_screen FILE WHAT: the pane, cells and colours, is as saved in FILE.
same_screen() {
  t capture-pane -p -e -t menu >"$WORK/now"
  cmp -s "$1" "$WORK/now" || fail "$2: the screen did not come back: $(diff "$1" "$WORK/now" | head -6)"
}

menu_start 1 Space
menu_create_company "Moorside Bakery"
t capture-pane -p -e -t menu >"$WORK/menu"
t send-keys -t menu M-h
poll screen_has "M A I N   M E N U   K E Y S" || fail "Alt+H did not show the main menu's keys"
screen_has "printouts to the printer or to the screen" || fail "the main menu's keys are not listed"
screen_has "Press any key to go back" || fail "the box does not say how to close it"
t send-keys -t menu x
sleep 0.3
same_screen "$WORK/menu" "main menu"

PANE=menu
post_open
post_receipt "Bread sales" 115
wait_row 25 "Line 002 of 002"
post_receipt "Cakes" 50
wait_row 25 "Line 003 of 003"
t send-keys -t menu Up
sleep 0.3
t capture-pane -p -e -t menu >"$WORK/grid"
t send-keys -t menu M-h
poll screen_has "P O S T I N G   G R I D   K E Y S" || fail "Alt+H did not show the grid's keys"
for text in "D Enter" "I Enter" "PgUp PgDn" "F3 F4" "Ctrl+Enter" "Esc Esc"; do
  screen_has "$text" || fail "the grid's key list lacks '$text'"
done
t send-keys -t menu M-h
sleep 0.3
same_screen "$WORK/grid" "posting grid"

# D over the offered number, after a cursor key, then Enter: the question,
# and Y deletes the line.
t send-keys -t menu Right d Enter
wait_row 25 "Are you sure [Y/N]?"
t send-keys -t menu Y
poll row_has 22 "115.00                  0.00             115.00" || fail "the line was not deleted"
row_has 9 "Cakes" && fail "the deleted line is still shown"
row_has 8 "Bread sales" || fail "the wrong line went"
post_leave
menu_quit 1

# LANG=C: the box's frame in the line-drawing set, its texts as plain text.
start -o "$WORK/out2" -r 2 "cd '$BOOKS' && env LANG=C LC_ALL=C '$BUILD/bin/torvalen'"
wait_row 25 "Press any key to continue"
t send-keys -t menu Space
wait_row 9 "Enter Run Date"
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
t send-keys -t menu M-h
poll screen_has "M A I N   M E N U   K E Y S" || fail "Alt+H did not show the main menu's keys"
row=$(t capture-pane -p -t menu | grep -n "1 to 9 Enter" | cut -d: -f1)
[ -n "$row" ] || fail "LANG=C: the key list is not shown as text"
t capture-pane -p -e -t menu | sed -n "${row}p" >"$WORK/line"
python3 - "$WORK/line" <<'PY' || fail "LANG=C: $(cat "$WORK/line")"
import re, sys
text = re.sub(r'\x1b\[[0-9;]*m', '', open(sys.argv[1], 'rb').read().decode('latin-1'))
# The frame's sides are drawn in the line-drawing set; the text between them is not.
assert '\x0e' in text, 'no line drawing on the row'
plain = re.sub(r'\x0e[^\x0f]*\x0f', '', text)
assert '1 to 9 Enter' in plain and 'run the item of that number' in plain, 'text drawn as graphics'
PY
t send-keys -t menu x
poll row_has 8 "[2] ......... VAT MAINTENANCE" || fail "LANG=C: the menu did not come back"
t send-keys -t menu Escape
wait_row 25 "Are you sure [Y/N]?"
t send-keys -t menu Y
check_clean 2 0 "run 2 under LANG=C"

echo "key_help: ok"
