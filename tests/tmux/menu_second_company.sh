#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A second company in a real terminal: created from the utility menu it
# becomes the current company at once; after a new start (which always opens
# the original company) it is chosen in the company selection, and the main
# menu's frame shows its name.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

# First run: the disclaimer, the first company, its run date, the menu.
menu_start 1 Space
menu_create_company "Moorside Bakery"

# Utility programs, create new company: it is the current company at once.
t send-keys -t menu 8 Enter
wait_row 4 "UTILITY PROGRAMS MENU"
wait_row 8 "[2] ...... CREATE NEW COMPANY"
t send-keys -t menu 2 Enter
menu_create_company "Harbour Cafe"
[ -f "$BOOKS/CONTROL.002" ] || fail "CONTROL.002 was not created"
menu_quit 1

# A new start opens the original company; select the second one.
menu_start 2 Space
wait_row 4 "Run Date Entry"
wait_row 2 "Moorside Bakery"
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
t send-keys -t menu 8 Enter
wait_row 4 "UTILITY PROGRAMS MENU"
t send-keys -t menu 1 Enter
wait_row 15 "S E L E C T   C O M P A N Y"
wait_row 16 "001 Moorside Bakery"
wait_row 17 "002 Harbour Cafe"
t send-keys -t menu Down Enter
wait_row 4 "TORVALEN MAIN MENU"
wait_row 2 "Harbour Cafe"
menu_quit 2

echo "menu_second_company: ok"
