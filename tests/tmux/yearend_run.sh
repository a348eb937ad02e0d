#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The year end in a real terminal: two receipts on bank 1, one in January
# and one in December; from the main menu, item 7 starts torv04; Y, the
# year-end date 30.06.26 and the word YES run it; the open January receipt
# goes to the unpresented items and the later one to the new page 1; the
# archive directory holds the old files. Item 7 again, V, archive 1 and
# report 1 show the old year's cash book selection; then R, archive 1 and
# YES restore the old year byte for byte.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torv01 torv04
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"

# receipt DATE DETAILS AMOUNT N: receipt N on the last page of bank 1,
# typed with its own date.
receipt() {
  post_open
  t send-keys -t menu End
  post_dated_receipt "$1" "$2" "$3"
  wait_row 25 "Line 00$4 of 00$4"
  post_leave
}
receipt 150126 "January sales" 100 2
receipt 011226 "December sales" 40 3

t send-keys -t menu 7 Enter
wait_row 4 "YEAR END PROCESSING"
wait_row 2 "Moorside Bakery"
wait_row 19 "Run the year end, restore or report on an archive [Y/R/V/N] ?"
t send-keys -t menu Y
wait_row 20 "Last day of the financial year (DDMMYY) :       140127"
t send-keys -t menu -l "300626"
t send-keys -t menu Enter
wait_row 21 "To carry: 1 open bank items, 1 lines dated after 30.06.26"
wait_row 22 "Type YES to confirm"
t send-keys -t menu -l "yes"
t send-keys -t menu Enter
wait_row 6 "The year end is complete"
wait_row 10 "Bank Account 1."
row_has 10 "100.00" || fail "bank 1 does not open at its balance on 30.06.26"
wait_row 19 "Cash Account 5."
wait_row 21 "Unpresented items carried forward: 1"
wait_row 22 "Lines moved to the new page 1:     1"
wait_row 25 "Year end complete - Press any key"
t send-keys -t menu Space
wait_row 4 "TORVALEN MAIN MENU"
wait_row 2 "Moorside Bakery"

set -- "$BOOKS"/YE*
[ $# -eq 1 ] && [ -d "$1" ] || fail "no single archive directory in $BOOKS"
ARCHIVE=$1
for f in VATRATE.001 VATCONT.001; do
  cmp -s "$ARCHIVE/$f" "$BOOKS/$f" || fail "archive copy of $f differs from the unchanged file"
done
[ "$(wc -c <"$ARCHIVE/NOMINAL.001")" -eq 32000 ] || fail "archived NOMINAL.001 is not 32000 bytes"
[ "$(wc -c <"$BOOKS/PAGE.001")" -eq 640 ] || fail "PAGE.001 of the new year is not ten records"
[ "$(wc -c <"$BOOKS/TRAN.001")" -eq 256 ] || fail "TRAN.001 of the new year is not two lines"

# V: the cash book of the archived year, from a copy of the archive.
t send-keys -t menu 7 Enter
wait_row 19 "Run the year end, restore or report on an archive [Y/R/V/N] ?"
t send-keys -t menu V
wait_row 20 "Which archive do you want to report on (No.) :"
t send-keys -t menu 1 Enter
wait_row 23 "Which report (1 to 5) :"
t send-keys -t menu 1
wait_row 4 "PAGE SELECTION"
# The archived year starts at 0.00; the new year would start at 100.00.
wait_row 9 "Bank Account 1. │ Yes │ C │   Current Page   │       0.00 │    140.00"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"

yearend_restore 1 "$(basename "$ARCHIVE")"
for f in CONTROL.001 NOMINAL.001 VATRATE.001 VATCONT.001 PAGE.001 UP.001 TRAN.001; do
  cmp -s "$ARCHIVE/$f" "$BOOKS/$f" || fail "the restored $f differs from the archive"
done
[ -z "$(ls "$BOOKS" | grep -e '\.NEW$' -e '^SWAP')" ] || fail "the restore left files behind"

menu_quit 1
echo "yearend_run: ok"
