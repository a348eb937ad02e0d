#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The report program reached from the main menu in a real terminal: with
# printouts switched to the screen, item 4 opens the cash book's page
# selection; P prints a new company's cash book (every page still unused)
# to the screen preview, a key ends the print-run, Esc hands back to the
# main menu, and the suite is left cleanly.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torv01
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"

t send-keys -t menu P Enter
wait_row 25 "PRINTOUTS TO SCREEN - Press any key"
t send-keys -t menu Space
t send-keys -t menu 4 Enter
wait_row 4 "PRINT TORVALEN - PAGE SELECTION"
wait_row 9 "1)  Bank Account 1."
wait_row 9 "Current Page"
wait_row 25 "(S)elect accounts to print"

t send-keys -t menu P
wait_row 25 "Do you wish to include block banking totals [Y/N] ? N"
t send-keys -t menu Enter
wait_row 2 "MOORSIDE BAKERY"
wait_row 4 "LIST OF UNUSED PAGES"
wait_row 7 "BANK ACCOUNT 1 : PAGE 1"
wait_row 16 "CASH ACCOUNT 5 : PAGE 1"
wait_row 23 "This print-run has ended - Press any key to continue"
t send-keys -t menu Space
wait_row 4 "PRINT TORVALEN - PAGE SELECTION"

t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 1

echo "reports_cash_book: ok"
