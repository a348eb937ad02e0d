#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Deleting a nominal account that a posted line uses, in a real terminal: a
# receipt is posted to ZRS (2); nominal maintenance refuses to delete 2 with
# the number of lines, moves the line to OI (143) when asked, deletes 2, and
# the data check then finds the books clean.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torvtabs torvchck
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"

t send-keys -t menu 1 Enter
wait_row 9 "Which type of account (Bank or Cash) ?"
t send-keys -t menu B 1 Enter R
wait_row 25 "Line 001 of 001"
t send-keys -t menu Enter Enter
t send-keys -t menu -l "Export sales"
t send-keys -t menu Enter
t send-keys -t menu 2 Enter
wait_row 8 "ZRS"
t send-keys -t menu -l "50"
t send-keys -t menu Enter Enter
wait_row 10 "V A T  C O D E S"
t send-keys -t menu Enter Enter Enter
wait_row 25 "Line 002 of 002"
t send-keys -t menu Escape
wait_row 25 "Press ESC again to END"
t send-keys -t menu Escape
wait_row 9 "Which type of account (Bank or Cash) ?"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"

t send-keys -t menu 3 Enter
wait_row 4 "NOMINAL MAINTENANCE"
t send-keys -t menu 2 Enter DC
wait_row 25 "NOMINAL ACCOUNT 2 ZRS IS USED BY 1 LINE - MOVE IT [Y/N]?"
t send-keys -t menu N
wait_row 25 "AN ACCOUNT USED BY 1 LINE MAY NOT BE DELETED"
t send-keys -t menu DC
wait_row 25 "MOVE IT [Y/N]?"
t send-keys -t menu Y
wait_row 23 "Move the lines of 2 ZRS to nominal number :"
t send-keys -t menu 1 4 3 Enter
wait_row 25 "Move 1 line and 50.00 to 143 OI, then delete 2 ZRS [Y/N]?"
t send-keys -t menu Y
wait_row 25 "1 LINE MOVED TO 143, ACCOUNT 2 DELETED"
row_has 8 "  2  (not created)" || fail "account 2 is still listed"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"

t send-keys -t menu 8 Enter
wait_row 4 "UTILITY PROGRAMS MENU"
t send-keys -t menu 4 Enter
wait_row 4 "DATA INTEGRITY CHECK"
wait_row 5 "No problems were found in the page and transaction files."
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 1

echo "tabs_delete_lines: ok"
