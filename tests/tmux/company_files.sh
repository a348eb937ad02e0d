#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The files beside a company's books in a real terminal. A books directory
# that still holds a filed VAT return and a statement file of an earlier
# company .001: creating the first company moves them into OLD<date> and
# says so, and the new company has no return filed. A return filed for the
# first two days of last month and a receipt on its 15th: the year end at
# the 28th is refused (the receipt's VAT is in no return yet), at the 2nd it
# runs; its archive holds the filed return and the list of its files, and
# the restore puts the return back with the rest.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torv03 torv04
BOOKS="$WORK/books"
mkdir -p "$BOOKS"
head -c 96 /dev/urandom >"$BOOKS/VATFILED.001"
head -c 640 /dev/zero >"$BOOKS/STMT.001"
cp "$BOOKS/VATFILED.001" "$WORK/left-VATFILED"

menu_start 1 Space
wait_row 11 "COMPANY NAME :"
t send-keys -t menu -l "Moorside Bakery"
t send-keys -t menu Enter
wait_row 13 "DATA DRIVE   :"
t send-keys -t menu Enter
wait_row 25 "Files left by an earlier company .001 moved to C:OLD"
t send-keys -t menu Space
wait_row 9 "Enter Run Date - ["
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
set -- "$BOOKS"/OLD*
[ $# -eq 1 ] && [ -d "$1" ] || fail "no single OLD directory in $BOOKS"
cmp -s "$1/VATFILED.001" "$WORK/left-VATFILED" || fail "the earlier VATFILED.001 was not kept whole"
[ -f "$1/STMT.001" ] || fail "the earlier STMT.001 was not moved"
[ ! -e "$BOOKS/VATFILED.001" ] && [ ! -e "$BOOKS/STMT.001" ] ||
  fail "the new company has the earlier files"

# Last month: days 01 and 02 returned, a receipt on the 15th.
last=$(date -d "$(date +%Y-%m-01) -1 month" +%m%y)
mm=${last:0:2} yy=${last:2:2}
post_open
post_dated_receipt "15$mm$yy" "Bread" 120
wait_row 25 "Line 002 of 002"
post_leave

vat_return_open "01$mm$yy" "02$mm$yy"
wait_row 6 "VAT return 1 for 01.$mm.$yy to 02.$mm.$yy"
t send-keys -t menu F
wait_row 25 "as filed [Y/N]?"
t send-keys -t menu Y
wait_row 25 "VAT RETURN 1 IS FILED"
vat_return_leave
cp "$BOOKS/VATFILED.001" "$WORK/filed"

t send-keys -t menu 7 Enter
wait_row 19 "Run the year end, restore or report on an archive [Y/R/V/N] ?"
t send-keys -t menu Y
wait_row 20 "Last day of the financial year (DDMMYY) :"
t send-keys -t menu -l "28$mm$yy"
t send-keys -t menu Enter
wait_row 21 "VAT is returned to 02.$mm.$yy; 1 line after it not returned yet"
wait_row 25 "THE YEAR END CANNOT BE RUN AT THIS DATE - type another date or Esc"
t send-keys -t menu -l "02$mm$yy"
t send-keys -t menu Enter
wait_row 21 "To carry: 0 open bank items, 1 lines dated after 02.$mm.$yy"
t send-keys -t menu -l "yes"
t send-keys -t menu Enter
wait_row 25 "Year end complete - Press any key"
t send-keys -t menu Space
wait_row 4 "TORVALEN MAIN MENU"
set -- "$BOOKS"/YE*
[ $# -eq 1 ] && [ -d "$1" ] || fail "no single archive directory in $BOOKS"
ARCHIVE=$1
cmp -s "$ARCHIVE/VATFILED.001" "$WORK/filed" || fail "the archive lacks the filed return"
cmp -s "$BOOKS/VATFILED.001" "$WORK/filed" || fail "the year end changed the filed returns"
grep -qx "VATFILED" "$ARCHIVE/FILES.001" || fail "the archive's list does not name VATFILED"
grep -qx "STMT" "$ARCHIVE/FILES.001" && fail "the archive's list names a file the books do not have"

yearend_restore 1 "$(basename "$ARCHIVE")"
for f in CONTROL.001 PAGE.001 TRAN.001 VATFILED.001; do
  cmp -s "$ARCHIVE/$f" "$BOOKS/$f" || fail "the restored $f differs from the archive"
done
[ ! -e "$BOOKS/STMT.001" ] || fail "the restore made a file the archive did not have"

menu_quit 1
echo "company_files: ok"
