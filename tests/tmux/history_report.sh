#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The nominal history report reached from the main menu in a real terminal:
# a payment of 60,000.00 with a VAT of 10,000.00 typed by hand (asked about)
# is posted, then with printouts switched to the screen, item 6 and then
# item 4 start torv02; the offered range (all nominal accounts, no dates) is
# printed to the screen preview: the VAT figures too wide for their column
# (the line's and the group's net of -10,000.00) stand on lines of their
# own, never "<TOO BIG"; a key ends the print-run, Esc hands back to the
# main menu, and the suite is left cleanly. The print is made again under
# LANG=C.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torv02
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"

t send-keys -t menu 1 Enter
wait_row 9 "Which type of account (Bank or Cash) ?"
t send-keys -t menu B 1 Enter P
wait_row 4 "POST PAYMENTS TO"
t send-keys -t menu Enter Enter
t send-keys -t menu -l "New oven"
t send-keys -t menu Enter 211 Enter
t send-keys -t menu -l "60000"
t send-keys -t menu Enter
t send-keys -t menu -l "10000"
t send-keys -t menu Enter
wait_row 10 "V A T  C O D E S"
t send-keys -t menu Enter
wait_row 25 "VAT at 15.00% is 7826.09 - Keep the VAT typed [Y/N]?"
t send-keys -t menu Y Enter Enter
wait_row 25 "Line 002 of 002"
row_has 8 "10000.00" || fail "the payment's VAT is not 10000.00: $(row 8)"
post_leave

t send-keys -t menu P Enter
wait_row 25 "PRINTOUTS TO SCREEN - Press any key"
t send-keys -t menu Space

# print_history TAG: from the main menu, the nominal history of every
# account to the screen, its figures checked, and back to the main menu.
print_history() {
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
  wait_row 8 "211 REP  REPAIRS & RENEWALS         (EX)"
  local gross="60000.00" vat="10000.00" balance="-60000.00"
  [ "$(row 10 | cut -c51-58)" = "$gross" ] || fail "$1: the gross is not in its column: $(row 10)"
  [ "$(row 10 | cut -c70-78)" = "$balance" ] || fail "$1: the balance is not in its column: $(row 10)"
  row_has 10 "$vat" && fail "$1: the 8-character VAT runs into the gross: $(row 10)"
  [ "$(row 11 | sed 's/ *$//')" = "$(printf '%58s%s' '' "$vat")" ] ||
    fail "$1: the VAT does not stand alone ending in its column: $(row 11)"
  row_has 13 "TOTAL 211 REP" || fail "$1: no TOTAL on row 13: $(row 13)"
  [ "$(row 14 | sed 's/ *$//')" = "$(printf '%57s%s' '' "-$vat")" ] ||
    fail "$1: the TOTAL's VAT does not stand alone: $(row 14)"
  wait_row 19 "NET BY GROUP (RECEIPTS LESS PAYMENTS)"
  row_has 20 "GROUP EX" || fail "$1: no group net on row 20: $(row 20)"
  [ "$(row 21 | sed 's/ *$//')" = "$(printf '%57s%s' '' "-$vat")" ] ||
    fail "$1: the group's VAT net is not on its own line: $(row 21)"
  screen_has "TOO BIG" && fail "$1: a figure printed as <TOO BIG"
  wait_row 23 "Press any key to display more"
  t send-keys -t menu Space
  wait_row 23 "This print-run has ended - Press any key to continue"
  t send-keys -t menu Space
  wait_row 4 "NOMINAL HISTORY REPORT"
  wait_row 25 "(P)rint report, (C)hange selection"

  t send-keys -t menu Escape
  wait_row 4 "TORVALEN MAIN MENU"
}

print_history 1
menu_quit 1

# Under LANG=C: the same figures in the same columns.
menu_open 2 "env LANG=C LC_ALL=C '$BUILD/bin/torvalen'"
t send-keys -t menu P Enter
wait_row 25 "PRINTOUTS TO SCREEN - Press any key"
t send-keys -t menu Space
print_history 2
menu_quit 2

echo "history_report: ok"
