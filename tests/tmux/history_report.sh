#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The nominal history report reached from the main menu in a real terminal:
# with printouts switched to the screen, item 6 and then item 4 start
# torv02; the offered range (all nominal accounts, no dates) is printed to
# the screen preview, which for a new company holds only the closing net by
# group, none;
# a key ends the print-run, Esc hands back to the main menu, and the suite
# is left cleanly.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torv02
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"

t send-keys -t menu P Enter
wait_row 25 "PRINTOUTS TO SCREEN - Press any key"
t send-keys -t menu Space
t send-keys -t menu 6 Enter
wait_row 4 "NOMINAL REPORT MENU"
t send-keys -t menu 4 Enter
wait_row 4 "NOMINAL HISTORY REPORT"
wait_row 9 "From nominal account :    1  Code SRS  STANDARD RATE SALES"
wait_row 11 "To nominal account   :  500  Code PL   PURCHASE LEDGER PAYMENTS"
wait_row 18 "Printout to          :  SCREEN"
wait_row 25 "Type the nominal number, or 0 to give its code instead"

# Keep both numbers, every group, and leave both dates blank.
t send-keys -t menu Enter Enter
wait_row 25 "Type a group (TI TP OI EX OR OP) for its accounts only, or leave it blank"
t send-keys -t menu Enter
wait_row 25 "Type the date as DDMMYY, or leave it blank"
t send-keys -t menu Enter Enter
wait_row 25 "(P)rint report, (C)hange selection, ESC - return to the main menu"

t send-keys -t menu P
wait_row 2 "Moorside Bakery"
wait_row 3 "Page 001"
wait_row 4 "NOMINAL HISTORY REPORT"
wait_row 5 "NOMINAL ACCOUNTS 1 TO 500"
wait_row 9 "NET BY GROUP (RECEIPTS LESS PAYMENTS)"
row_has 10 "=====" || fail "a new company has a group net"
wait_row 23 "This print-run has ended - Press any key to continue"
t send-keys -t menu Space
wait_row 4 "NOMINAL HISTORY REPORT"
wait_row 25 "(P)rint report, (C)hange selection"

t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 1

echo "history_report: ok"
