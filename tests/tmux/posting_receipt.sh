#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Posting in a real terminal: from the main menu, item 1 starts torvpost;
# one receipt is typed on page 1 of bank account 1 and saved, the grid and
# the program are left (back at the main menu), and entering the same page
# again shows the line with its VAT, nominal code and totals.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"

# Item 1: the posting program's first question.
t send-keys -t menu 1 Enter
wait_row 4 "POST CASH"
wait_row 9 "Which type of account (Bank or Cash) ?"
t send-keys -t menu B
wait_row 9 "BANK"
t send-keys -t menu 1
wait_row 19 "Which page number (1 to 1) ?"
t send-keys -t menu Enter
wait_row 12 "Post Receipts or Payments ?"
t send-keys -t menu R
wait_row 4 "POST RECEIPTS TO"
wait_row 25 "Line 001 of 001"

# One receipt: number and date offered, details, nominal 1, 115.00, the
# computed VAT, the VAT code list's offer, no reference or comment.
t send-keys -t menu Enter Enter
t send-keys -t menu -l "Bread sales"
t send-keys -t menu Enter
t send-keys -t menu 1 Enter
wait_row 8 "SRS"
t send-keys -t menu -l "115"
t send-keys -t menu Enter
t send-keys -t menu Enter
wait_row 10 "V A T  C O D E S"
t send-keys -t menu Enter Enter Enter
wait_row 25 "Line 002 of 002"
row_has 8 "Bread sales" || fail "the saved line is not on row 8"
row_has 22 "115.00" || fail "the totals line does not show 115.00"

# Esc twice leaves the page, Esc at the first question the program.
t send-keys -t menu Escape
wait_row 25 "Press ESC again to END"
t send-keys -t menu Escape
wait_row 9 "Which type of account (Bank or Cash) ?"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"

# The same page again: the line is still there.
t send-keys -t menu 1 Enter
wait_row 9 "Which type of account (Bank or Cash) ?"
t send-keys -t menu B 1 Enter R
wait_row 4 "POST RECEIPTS TO"
wait_row 8 "Bread sales"
for text in "00001" "SRS" "115.00" "15.00" "STD"; do
  row_has 8 "$text" || fail "row 8 lacks '$text' on the second visit"
done
t send-keys -t menu Escape Escape
wait_row 9 "Which type of account (Bank or Cash) ?"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 1

echo "posting_receipt: ok"
