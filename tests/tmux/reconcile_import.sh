#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Bank reconciliation against an imported statement in a real terminal: two
# receipts are posted on bank account 1; bank reconciliation item 3 lists
# them as open lines; I imports a CSV statement (the proposed columns taken),
# whose preview matches one receipt and lists a charge as not in the cash
# book; T ticks the match and takes the statement's balance; leaving says the
# difference. A second import shows the receipt as done; P on the charge
# opens posting with it filled in, and back in the reconciliation the next
# import ticks it: no difference, the statement is reconciled. Bank account 2
# shows a statement of its own (none). Run again under LANG=C with NO_COLOR,
# the screens keep to 7-bit characters.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torvchck

run_once() {
  BOOKS="$WORK/books$1"
  mkdir -p "$BOOKS"
  menu_start "$1" Space
  menu_create_company "Moorside Bakery"
  post_open
  post_receipt "Bread sales" 115
  wait_row 25 "Line 002 of 002"
  post_receipt "Cake sales" 40
  wait_row 25 "Line 003 of 003"
  post_leave

  local today
  today=$(date +%d/%m/%Y)
  printf 'Date,Description,Reference,Amount,Balance\r\n%s,BREAD SALES,,115.00,115.00\r\n%s,CHARGES,,-2.50,112.50\r\n' \
    "$today" "$today" >"$BOOKS/BANK1.CSV"

  t send-keys -t menu 9 Enter
  wait_row 4 "BANK RECONCILIATION MENU"
  t send-keys -t menu 3 Enter
  wait_row 10 "Which bank account (1 to 5) ?"
  t send-keys -t menu 1
  wait_row 25 "<CR> for the lines still open"
  t send-keys -t menu Enter
  wait_row 5 "Open lines"
  wait_row 7 "Bread sales"
  wait_row 8 "Cake sales"
  wait_row 21 "Statement --.--.--        0.00  Reconciled        0.00  Difference        0.00"

  t send-keys -t menu I
  wait_row 12 "Statement file :"
  t send-keys -t menu -l "BANK1.CSV"
  t send-keys -t menu Enter
  wait_row 4 "STATEMENT COLUMNS"
  wait_row 9 "Amount          115.00          -2.50"
  t send-keys -t menu Enter Enter Enter Enter Enter Enter Enter Enter Enter
  wait_row 4 "IMPORT BANK STATEMENT"
  wait_row 7 "115.00 BREAD SALES        MATCH  1"
  wait_row 8 "-2.50 CHARGES            BANK   not in the cash book"
  wait_row 20 "1 to tick, 0 to choose, 1 not in the cash book"
  wait_row 21 "Closing balance      112.50"
  t send-keys -t menu T
  wait_row 4 "RECONCILE BANK ENTRIES"
  wait_row 21 "Difference       -2.50"
  row_has 21 "Reconciled      115.00" || fail "the import did not tick the bread sales"

  # H hides the ticked line; Esc says the difference and keeps the ticks.
  t send-keys -t menu H
  wait_row 7 "Cake sales"
  t send-keys -t menu Escape
  wait_row 25 "Left with a difference of       -2.50 - the ticks are kept"
  t send-keys -t menu Space
  wait_row 10 "Which bank account (1 to 5) ?"

  # The charge: posted from the preview, then ticked by the next import.
  t send-keys -t menu 1 Enter I Enter
  wait_row 7 "115.00 BREAD SALES        DONE"
  t send-keys -t menu Down P
  wait_row 4 "POST PAYMENTS TO"
  t send-keys -t menu Enter Enter
  wait_row 8 "CHARGES"
  t send-keys -t menu Enter 4 4 6 Enter
  wait_row 8 "2.50"
  t send-keys -t menu Enter Enter
  wait_row 10 "V A T  C O D E S"
  t send-keys -t menu Enter Enter Enter
  wait_row 25 "Line 002 of 002"
  t send-keys -t menu Escape Escape
  wait_row 10 "Which bank account (1 to 5) ?"
  grep -qaF "Returning To The Reconciliation - Please Wait" "$WORK/out$1" ||
    fail "posting did not say it goes back to the reconciliation"
  t send-keys -t menu 1 Enter I Enter
  wait_row 8 "-2.50 CHARGES            MATCH  1"
  t send-keys -t menu T
  wait_row 21 "Difference        0.00"
  t send-keys -t menu Escape
  wait_row 25 "reconciled - [P] Print the reconciliation"
  t send-keys -t menu Space
  wait_row 10 "Which bank account (1 to 5) ?"
  t send-keys -t menu 2 Enter
  wait_row 5 "Bank Account 2"
  wait_row 21 "Statement --.--.--        0.00"
  [ -n "${SHOT-}" ] && t capture-pane -p -t menu >"$SHOT"
  t send-keys -t menu Escape
  wait_row 10 "Which bank account (1 to 5) ?"
  t send-keys -t menu Escape
  wait_row 4 "TORVALEN MAIN MENU"
  menu_quit "$1"
}

run_once 1

# The same under LANG=C and NO_COLOR: nothing but 7-bit bytes reaches the terminal.
export LANG=C LC_ALL=C NO_COLOR=1
run_once 2
LC_ALL=C grep -qaP '[\x80-\xFF]' "$WORK/out2" && fail "bytes above 127 were sent under LANG=C"

echo "reconcile_import: ok"
