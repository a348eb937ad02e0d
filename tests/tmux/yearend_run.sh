#!/usr/bin/env bash
# The year end in a real terminal: from the main menu, item 7 starts torv04;
# Y and the word YES run it, the summary shows the balances carried, a key
# returns to the main menu, and the archive directory holds the old files.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torv04
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"

t send-keys -t menu 7 Enter
wait_row 4 "YEAR END PROCESSING"
wait_row 2 "Moorside Bakery"
wait_row 20 "Run the year end now [Y/N] ?"
t send-keys -t menu Y
wait_row 22 "Type YES to confirm"
t send-keys -t menu -l "yes"
t send-keys -t menu Enter
wait_row 6 "The year end is complete"
wait_row 10 "Bank Account 1."
wait_row 19 "Cash Account 5."
wait_row 21 "Unpresented items carried forward: 0"
wait_row 25 "Year end complete - Press any key"
t send-keys -t menu Space
wait_row 4 "TORVALEN MAIN MENU"
wait_row 2 "Moorside Bakery"

set -- "$BOOKS"/YE*
[ $# -eq 1 ] && [ -d "$1" ] || fail "no single archive directory in $BOOKS"
for f in VATRATE.001 VATCONT.001 UP.001 TRAN.001; do
  cmp -s "$1/$f" "$BOOKS/$f" || fail "archive copy of $f differs from the unchanged file"
done
[ "$(wc -c <"$1/NOMINAL.001")" -eq 32000 ] || fail "archived NOMINAL.001 is not 32000 bytes"
[ "$(wc -c <"$BOOKS/PAGE.001")" -eq 640 ] || fail "PAGE.001 of the new year is not ten records"

menu_quit 1
echo "yearend_run: ok"
