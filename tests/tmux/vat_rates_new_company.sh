#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A company made now starts with today's VAT rates and their history: the
# creation screen says which rates are set, VAT maintenance lists 20.00 %
# on codes 1 and 5 and the reduced 5.00 % on code 3, and posting offers the
# VAT at the rate of the line's date (20 % today, 15 % in 2009, 17.5 % in
# 2010).
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torv03
BOOKS="$WORK/books"
mkdir -p "$BOOKS"
TODAYS_CHART=1

menu_start 1 Space
wait_row 4 "Create Data Profiles"
wait_row 18 "VAT rates set for the new company:"
wait_row 19 "Codes 1 and 5 standard: 20.00% from 04.01.11,"
wait_row 20 "17.50% from 01.01.10, 15.00% from 01.12.08,"
wait_row 21 "17.50% from 01.04.91, 15.00% before"
wait_row 22 "Code 3 reduced (RED): 5.00% from 01.09.97"
menu_create_company "Moorside Bakery"
[ -e "$BOOKS/VATHIST.001" ] || fail "no VATHIST.001 beside the new company's rates"

t send-keys -t menu 2 Enter
wait_row 4 "VAT MAINTENANCE"
wait_row 8 "1   STD   20.00 %  Standard 1"
wait_row 10 "3   RED    5.00 %  Reduced  3"
wait_row 12 "5   STD   20.00 %  Standard 5"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"

# Receipts on bank account 1, page 1.
t send-keys -t menu 1 Enter
wait_row 9 "Which type of account (Bank or Cash) ?"
t send-keys -t menu B 1 Enter R
wait_row 4 "POST RECEIPTS TO"
wait_row 25 "Line 001 of 001"

# receipt ROW DDMMYY DETAILS: a receipt of 120.00 on nominal 1 dated
# DDMMYY (asked about when more than a year from the run date), the VAT
# offered taken.
receipt() {
  t send-keys -t menu Enter
  t send-keys -t menu -l "$2"
  t send-keys -t menu Enter
  if [ "$2" != "$(date +%d%m%y)" ]; then
    wait_row 25 "This date is more than a year from the run date - Use it [Y/N]?"
    t send-keys -t menu Y
  fi
  t send-keys -t menu -l "$3"
  t send-keys -t menu Enter 1 Enter
  t send-keys -t menu -l "120"
  t send-keys -t menu Enter Enter
  wait_row 10 "V A T  C O D E S"
  t send-keys -t menu Enter Enter Enter
  wait_row 25 "Line 00$(($1 - 6)) of 00$(($1 - 6))"
}
receipt 8 "$(date +%d%m%y)" "Sale today"
receipt 9 "150609" "Sale 2009"
receipt 10 "150610" "Sale 2010"
row_has 8 "20.00" || fail "today's line is not at 20%: $(row 8)"
row_has 9 "15.65" || fail "the 2009 line is not at 15%: $(row 9)"
row_has 10 "17.87" || fail "the 2010 line is not at 17.5%: $(row 10)"
t send-keys -t menu Escape
wait_row 25 "Press ESC again to END"
t send-keys -t menu Escape
wait_row 9 "Which type of account (Bank or Cash) ?"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 1

echo "vat_rates_new_company: ok"
