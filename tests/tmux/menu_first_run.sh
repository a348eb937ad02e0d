#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A new user's first runs of the suite in a real terminal: torvalen started in
# an empty books directory leads to company creation, the new company's run
# date and the main menu with the company's name in the frame; Esc and Y
# leave with "Returning To DOS - Please Wait" and a clean terminal. Started
# again, it shows the disclaimer, the run date and the menu of the same
# company; --help and --version answer without touching the terminal, and
# the maker's texts are not readable in the program file.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit
BIN="$BUILD/bin/torvalen"
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

# --help and --version print and exit without any terminal sequence.
help=$("$BIN" --help </dev/null) || fail "--help failed"
echo "$help" | grep -q "Usage: torvalen" || fail "--help: $help"
version=$("$BIN" --version </dev/null) || fail "--version failed"
[ "$version" = "torvalen 4.50" ] || fail "--version: $version"
printf '%s%s' "$help" "$version" | grep -q $'\e' && fail "--help/--version wrote escape sequences"

# The maker's texts are kept scrambled in the program file.
for plain in "Millbrook Yard" "TERMS OF USE" "consequential damage"; do
  grep -qaF "$plain" "$BIN" && fail "'$plain' stands in the clear in $BIN"
done

# First run: the disclaimer, then company creation in the empty directory.
menu_start 1 Space
menu_create_company "Moorside Bakery"
wait_row 7 "[1] .. POST RECEIPTS/PAYMENTS"
wait_row 20 "ENTER SELECTION ....... [1]"
[ -f "$BOOKS/DATAPATH.TRV" ] || fail "DATAPATH.TRV was not created"
[ -f "$BOOKS/CONTROL.001" ] || fail "CONTROL.001 was not created"
menu_quit 1

# Second run: disclaimer, run date and the menu of the same company.
menu_start 2 Enter
wait_row 4 "Run Date Entry"
wait_row 2 "Moorside Bakery"
t send-keys -t menu -l "150603"
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
wait_row 2 "15.06.03"
wait_row 2 "Moorside Bakery"
menu_quit 2

echo "menu_first_run: ok"
