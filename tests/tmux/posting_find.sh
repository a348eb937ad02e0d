#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Finding lines and typing faster in a real terminal: receipts typed on bank
# account 1, details typed again offer their account and reference (F6 takes
# them), F7 copies the line above's total, F5 in the grid finds a line by its
# details and Enter opens it with the cursor on it, F5 at the first question
# finds by amount and Esc puts the question back; in the reconciliation F
# Enter finds and hands the line to posting and back. Then the same books under
# LANG=C with NO_COLOR: the find and the offer again, and nothing but 7-bit
# bytes reaches the terminal.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torvchck
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

# post_line DETAILS AMOUNT REFERENCE: a receipt to nominal 1 on the entry line.
post_line() {
  t send-keys -t menu Enter Enter
  t send-keys -t menu -l "$1"
  t send-keys -t menu Enter 1 Enter
  t send-keys -t menu -l "$2"
  t send-keys -t menu Enter Enter
  wait_row 10 "V A T  C O D E S"
  t send-keys -t menu Enter
  [ -n "$3" ] && t send-keys -t menu -l "$3"
  t send-keys -t menu Enter Enter
}

to_grid() {
  t send-keys -t menu 1 Enter
  wait_row 9 "Which type of account (Bank or Cash) ?"
  t send-keys -t menu B 1 Enter R
  wait_row 4 "POST RECEIPTS TO"
}

menu_start 1 Space
menu_create_company "Moorside Bakery"
to_grid
post_line "Bread sales" 115 "PAY0041"
wait_row 25 "Line 002 of 002"
post_line "Cakes" 50 ""
wait_row 25 "Line 003 of 003"

# The same details again: the nominal field offers the last line's account,
# VAT code and reference; F6 takes them, the reference field offers PAY0042.
t send-keys -t menu Enter Enter
t send-keys -t menu -l "bread sales"
t send-keys -t menu Enter
wait_row 25 "[F6] takes"
row_has 25 "ref PAY0042 - or type on" || fail "the offer lacks the next reference: $(row 25)"
t send-keys -t menu F6
wait_row 10 "SRS"
t send-keys -t menu -l "20"
t send-keys -t menu Enter Enter
wait_row 10 "V A T  C O D E S"
t send-keys -t menu Enter
wait_row 10 "PAY0042"
t send-keys -t menu Enter Enter
wait_row 25 "Line 004 of 004"

# F7 in the total copies the line above's.
t send-keys -t menu Enter Enter
t send-keys -t menu -l "Eggs"
t send-keys -t menu Enter 1 Enter F7 Enter Enter
wait_row 10 "V A T  C O D E S"
t send-keys -t menu Enter Enter Enter
wait_row 25 "Line 005 of 005"
row_has 11 "20.00" || fail "F7 did not copy the total: $(row 11)"

# F5 in the first field: the find box, the list, Enter on the line.
t send-keys -t menu F5
wait_row 7 "F I N D   L I N E S"
t send-keys -t menu Enter Enter Enter
t send-keys -t menu -l "cake"
t send-keys -t menu Enter Enter Enter Enter
wait_row 4 "LINES FOUND: 1 LINE"
row_has 6 "B1      1  R" || fail "the line found is not listed: $(row 6)"
row_has 6 "Cakes" || fail "the line found is not Cakes: $(row 6)"
t send-keys -t menu Enter
wait_row 25 "Line 002 of 004"
cursor_at 2 8 "on the line found's number"
t send-keys -t menu Escape Escape
wait_row 9 "Which type of account (Bank or Cash) ?"

# F5 at the first question, by amount (the box keeps the details typed
# before: a blank typed over them clears them); Esc in the list, Esc in
# the box: the question as it was.
t send-keys -t menu F5
wait_row 7 "F I N D   L I N E S"
row_has 11 "cake" || fail "the box did not keep the details typed: $(row 11)"
t send-keys -t menu -l "115"
t send-keys -t menu Enter Enter Enter Space Enter Enter Enter Enter
wait_row 4 "LINES FOUND: 1 LINE"
row_has 6 "115.00" || fail "the line of 115.00 is not listed: $(row 6)"
t send-keys -t menu Escape
wait_row 7 "F I N D   L I N E S"
t send-keys -t menu Escape
wait_row 9 "Which type of account (Bank or Cash) ?"
screen_has "F I N D" && fail "the find box is still on the screen"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"

# The reconciliation: F then Enter alone opens the same find; Enter on a
# line hands over to posting on its page, and leaving the page hands back.
wait_row 25 "Type number or use cursor keys to select program"
t send-keys -t menu 9 Enter
wait_row 4 "BANK RECONCILIATION MENU"
t send-keys -t menu 3 Enter
wait_row 10 "Which bank account (1 to 5) ?"
t send-keys -t menu 1
wait_row 25 "<CR> for the lines still open"
t send-keys -t menu Enter
wait_row 5 "Open lines"
t send-keys -t menu F
wait_row 22 "Find :"
t send-keys -t menu Enter
wait_row 7 "F I N D   L I N E S"
t send-keys -t menu Enter Enter Enter
t send-keys -t menu -l "eggs"
t send-keys -t menu Enter Enter Enter Enter
wait_row 4 "LINES FOUND: 1 LINE"
t send-keys -t menu Enter
wait_row 4 "POST RECEIPTS TO"
wait_row 25 "Line 004 of 004"
row_has 11 "Eggs" || fail "posting did not open on the Eggs line: $(row 11)"
t send-keys -t menu Escape Escape
wait_row 10 "Which bank account (1 to 5) ?"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 1

# Under LANG=C and NO_COLOR, on the same books.
export LANG=C LC_ALL=C NO_COLOR=1
menu_open 2
to_grid
t send-keys -t menu F5
wait_row 7 "F I N D   L I N E S"
t send-keys -t menu Enter Enter Enter
t send-keys -t menu -l "bread"
t send-keys -t menu Enter Enter Enter Enter
wait_row 4 "LINES FOUND: 2 LINES"
row_has 7 "PAY0042" || fail "the second Bread sales is not listed: $(row 7)"
t send-keys -t menu Down Enter
wait_row 25 "Line 003 of 004"
t send-keys -t menu End Enter Enter
t send-keys -t menu -l "Bread sales"
t send-keys -t menu Enter
wait_row 25 "ref PAY0043 - or type on"
t send-keys -t menu Escape Escape Escape
wait_row 9 "Which type of account (Bank or Cash) ?"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 2
LC_ALL=C grep -qaP '[\x80-\xFF]' "$WORK/out2" && fail "bytes above 127 were sent under LANG=C"

echo "posting_find: ok"
