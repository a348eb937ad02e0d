#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Nominal maintenance in a real terminal: from the main menu, item 3 starts
# torvtabs; an account is created on the empty number 3, the program is
# left (back at the main menu), item 3 again lists the new account, and
# it is deleted.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvtabs
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"

t send-keys -t menu 3 Enter
wait_row 4 "NOMINAL MAINTENANCE"
wait_row 2 "Moorside Bakery"
wait_row 7 "SRS  TI  STANDARD RATE SALES"
wait_row 9 "3  (not created)"

# Number 3, its form, then code, group, description, VAT rate, both flags
# and the VAT return setting (blank: by VAT code).
t send-keys -t menu 3 Enter
wait_row 23 "Nominal number 3 has no account"
t send-keys -t menu Enter
wait_row 8 "CREATE NOMINAL ACCOUNT 3"
t send-keys -t menu -l "flr"
t send-keys -t menu Enter
wait_row 25 "Group TI TP OI EX OR OP"
t send-keys -t menu -l "TI"
t send-keys -t menu Enter
wait_row 11 "Trading Income"
t send-keys -t menu -l "Flour sales"
t send-keys -t menu Enter
t send-keys -t menu 2 Enter
wait_row 13 "ZER Zero     2"
t send-keys -t menu Enter Enter
wait_row 16 "VAT return (O/E)"
t send-keys -t menu Enter
wait_row 25 "Save this nominal account [Y/N]?"
t send-keys -t menu Y
wait_row 25 "NOMINAL ACCOUNT 3 CREATED"
wait_row 9 "3  FLR  TI  Flour sales"

t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"

# Item 3 again: the account is read back from the file.
t send-keys -t menu 3 Enter
wait_row 4 "NOMINAL MAINTENANCE"
wait_row 9 "3  FLR  TI  Flour sales"
row_has 9 "Flour sales$(printf "%17s" "")2" || fail "row 9 lacks the VAT rate 2"

# Del on it asks first; Y writes the empty record back.
t send-keys -t menu 3 Enter
wait_row 23 "TI Trading Income"
t send-keys -t menu DC
wait_row 25 "Delete nominal account 3 FLR Flour sales [Y/N]?"
t send-keys -t menu Y
wait_row 25 "NOMINAL ACCOUNT 3 DELETED"
wait_row 9 "3  (not created)"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 1

echo "tabs_create: ok"
