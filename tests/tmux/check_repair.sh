#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A repair by the data check in a real terminal: a new company's UP file is
# removed and a nominal total spoilt; the check reports both as repairable,
# copies the company's files to CHK<date> before it writes, names the copy on
# the second check's screen, and the books are clean again.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvchck
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"
menu_quit 1

rm "$BOOKS/UP.001"
# Nominal 1's total (bytes 32..35 of its record) becomes 0.01.
printf '\001\000\000\000' | dd of="$BOOKS/NOMINAL.001" bs=1 seek=32 conv=notrunc 2>/dev/null
cp "$BOOKS/NOMINAL.001" "$WORK/nominal.damaged"

menu_start 2 Space
wait_row 9 "Enter Run Date - ["
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
t send-keys -t menu 8 Enter
wait_row 4 "UTILITY PROGRAMS MENU"
t send-keys -t menu 4 Enter
wait_row 4 "DATA INTEGRITY CHECK"
wait_row 5 "2 problems found, 2 of them (marked *) can be repaired here."
screen_has "* The UP file (unpresented items) is missing" || fail "the missing UP file is not reported"
screen_has "* Nominal 1 SRS: total 0.01" || fail "the nominal total is not reported"
t send-keys -t menu Enter
wait_row 25 "Repair the problems marked * now [Y/N]?"
screen_has "copied to a new directory CHK" || fail "the backup is not announced"
t send-keys -t menu Y
wait_row 4 "DATA INTEGRITY CHECK AFTER REPAIR"
wait_row 5 "No problems were found in the page and transaction files."
wait_row 6 "The books as they were are in C:CHK"
dir=$(row 6 | sed -n 's/.*are in C:\(CHK[0-9-]*\).*/\1/p')
[ -n "$dir" ] && [ -d "$BOOKS/$dir" ] || fail "no backup directory '$dir' beside the books"
cmp -s "$BOOKS/$dir/NOMINAL.001" "$WORK/nominal.damaged" || fail "the backup is not the books as they were"
[ ! -e "$BOOKS/$dir/UP.001" ] || fail "the backup holds an UP file the books did not have"
[ -s "$BOOKS/UP.001" ] || fail "the UP file was not made again"
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 2

echo "check_repair: ok"
