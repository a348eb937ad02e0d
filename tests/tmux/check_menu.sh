#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The data integrity check reached from the main menu in a real terminal:
# utility menu item 4 hands over to torvchck, which reports a new company's
# files as clean and, on Enter, hands back to the main menu with
# "Returning To Main Menu - Please Wait"; the suite then leaves cleanly.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvchck
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"
t send-keys -t menu 8 Enter
wait_row 4 "UTILITY PROGRAMS MENU"
t send-keys -t menu 4 Enter
wait_row 4 "DATA INTEGRITY CHECK"
wait_row 5 "No problems were found in the page and transaction files."
wait_row 2 "Moorside Bakery"
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
wait_row 2 "Moorside Bakery"
grep -qaF "Returning To Main Menu - Please Wait" "$WORK/out1" ||
  fail "'Returning To Main Menu - Please Wait' never reached the terminal"
menu_quit 1

echo "check_menu: ok"
