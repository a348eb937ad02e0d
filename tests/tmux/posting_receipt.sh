#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Posting in a real terminal: from the main menu, item 1 starts torvpost;
# one receipt is typed on page 1 of bank account 1 and saved, the grid and
# the program are left (back at the main menu), and entering the same page
# again shows the line with its VAT, nominal code and totals. On the way, a
# VAT above the total is refused, a typed VAT off the rate and a date more
# than a year from the run date are asked about.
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

# A VAT larger than the line's total is refused and the field asked again;
# a typed VAT off the code's rate is asked about once, and N asks the VAT
# again offering the rate's.
t send-keys -t menu Enter Enter
t send-keys -t menu -l "Refund"
t send-keys -t menu Enter 1 Enter
t send-keys -t menu -l "10"
t send-keys -t menu Enter
t send-keys -t menu -l "25"
t send-keys -t menu Enter
wait_row 25 "The VAT cannot be more than the total"
t send-keys -t menu -l "1"
t send-keys -t menu Enter
wait_row 10 "V A T  C O D E S"
t send-keys -t menu Enter
wait_row 25 "VAT at 15.00% is 1.30 - Keep the VAT typed [Y/N]?"
t send-keys -t menu N
wait_row 25 "Line 002 of 002"
t send-keys -t menu Enter
wait_row 10 "V A T  C O D E S"
t send-keys -t menu Enter Enter Enter
wait_row 25 "Line 003 of 003"
row_has 9 "1.30" || fail "row 9 does not show the rate's VAT 1.30: $(row 9)"

# A date more than a year from the run date (a slip of the year) is asked
# about; N gives the date back to be typed again.
TODAY=$(date +%d.%m.%y)
t send-keys -t menu Enter
t send-keys -t menu -l "010150"
t send-keys -t menu Enter
wait_row 25 "This date is more than a year from the run date - Use it [Y/N]?"
t send-keys -t menu N
wait_row 25 "Line 003 of 003"
t send-keys -t menu -l "$(date +%d%m%y)"
t send-keys -t menu Enter
t send-keys -t menu -l "Late sale"
t send-keys -t menu Enter 1 Enter
t send-keys -t menu -l "5"
t send-keys -t menu Enter Enter
wait_row 10 "V A T  C O D E S"
t send-keys -t menu Enter Enter Enter
wait_row 25 "Line 004 of 004"
row_has 10 "$TODAY" || fail "row 10 does not show the run date: $(row 10)"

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
