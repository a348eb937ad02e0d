#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The VAT return in a real terminal: two receipts are posted, the report
# menu's item 2 shows the return for December with its boxes and writes its
# CSV and JSON files; it is marked filed. A receipt posted into December
# afterwards is warned of and saved; the next return counts it as a late
# adjustment, and torvexport gives the same return as its JSON file. The
# filed month itself is exported as filed; a period overlapping it is
# refused unless today's figures are asked for, which list the late line.
# The list of returns filed prints the last one on Enter alone.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torv03 torvexport
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"
run_date=$(row 2 | grep -oE '[0-9]{2}\.[0-9]{2}\.[0-9]{2}' | tail -1)
dd=${run_date:0:2} mm=${run_date:3:2} yy=${run_date:6:2}

post_open
post_receipt "Bread" 120
post_receipt "Cakes" 60
post_leave

# The return for the run date's month.
vat_return_open "01$mm$yy" "$dd$mm$yy"
wait_row 6 "VAT return 1 for 01.$mm.$yy to $run_date"
wait_row 8 "Box 1  VAT due on sales and other outputs"
row_has 8 "23.48" || fail "box 1 is not 23.48 (15 % of 120 and 60)"
row_has 12 "23.48 payable" || fail "box 5 is not 23.48 payable"
row_has 14 "156 pounds" || fail "box 6 is not 156 (156.52, pence dropped)"
stem="VR${yy}${mm}01-${yy}${mm}${dd}.001"
wait_row 25 "Written C:$stem.CSV and C:$stem.JSON"
grep -qF '"box1": 2348, ' "$BOOKS/$stem.JSON" || fail "the JSON file lacks box 1"
sed -n 2p "$BOOKS/$stem.CSV" | grep -qF ",23.48,0.00,23.48,0.00,23.48,156.00,0.00,0.00,0.00" ||
  fail "the CSV file lacks the boxes: $(sed -n 2p "$BOOKS/$stem.CSV")"

t send-keys -t menu F
wait_row 25 "Mark VAT return 1 for 01.$mm.$yy to $run_date as filed [Y/N]?"
# The cursor waits just after the question (0-based x: two past the '?').
question=$(row 25)
qmark=${question%%\[Y/N\]?*}
cursor_at $(( ${#qmark} + 7 )) 24 "at the filing question"
t send-keys -t menu Y
wait_row 25 "VAT RETURN 1 IS FILED"
[ "$(stat -c %s "$BOOKS/VATFILED.001")" = 96 ] || fail "VATFILED.001 is not one record"
vat_return_leave

# A receipt dated in the filed month: the warning, then saved.
post_open
t send-keys -t "$PANE" Enter Enter
t send-keys -t "$PANE" -l "Late bread"
t send-keys -t "$PANE" Enter 1 Enter
t send-keys -t "$PANE" -l "24"
t send-keys -t "$PANE" Enter Enter
wait_row 10 "V A T  C O D E S"
t send-keys -t "$PANE" Enter Enter Enter
wait_row 25 "VAT for this date has already been returned - Save it [Y/N]?"
t send-keys -t menu Y
wait_row 25 "Line 004 of 004"
post_leave

# The next return: the period after the filed one, with the late line.
t send-keys -t menu 5 Enter
wait_row 8 "1  VAT report for a period"
t send-keys -t menu 2
wait_row 8 "Return period from"
t send-keys -t menu Enter Enter
wait_row 6 "VAT return 2 for"
wait_row 19 "Lines: 0 of the period, 1 late adjustments"
row_has 8 "3.13" || fail "box 1 of return 2 is not 3.13"
row_has 20 "Last return filed: 01.$mm.$yy to $run_date" || fail "the last return filed is not shown"
from=$(row 6 | grep -oE '[0-9]{2}\.[0-9]{2}\.[0-9]{2}' | head -1)
to=$(row 6 | grep -oE '[0-9]{2}\.[0-9]{2}\.[0-9]{2}' | tail -1)
next="VR${from:6:2}${from:3:2}${from:0:2}-${to:6:2}${to:3:2}${to:0:2}.001.JSON"
[ -s "$BOOKS/$next" ] || fail "no $next"
vat_return_leave

# The returns filed: Enter alone prints the last one (the screen preview).
t send-keys -t menu 5 Enter
wait_row 8 "1  VAT report for a period"
t send-keys -t menu 3
wait_row 23 "Print return number :"
t send-keys -t menu Enter
poll screen_has "VAT RETURN 1 AS FILED ON $run_date" || fail "Enter alone did not print the last return filed"
t send-keys -t menu Escape
wait_row 23 "Print return number :"
t send-keys -t menu Escape
wait_row 8 "1  VAT report for a period"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 1

(cd "$BOOKS" && "$BUILD/bin/torvexport" --format vat-return \
  --from "${from:0:2}${from:3:2}${from:6:2}" --to "${to:0:2}${to:3:2}${to:6:2}") > "$WORK/export.json" ||
  fail "torvexport failed"
cmp -s "$WORK/export.json" "$BOOKS/$next" || fail "torvexport's return differs from $next"
grep -qF '"late": true' "$WORK/export.json" || fail "the late line is not marked late"

# The filed month as filed; across it and the next: refused, or recomputed.
filed_from="01$mm$yy" filed_to="$dd$mm$yy" next_to="${to:0:2}${to:3:2}${to:6:2}"
(cd "$BOOKS" && "$BUILD/bin/torvexport" -f vat-return --from "$filed_from" --to "$filed_to") >"$WORK/filed.json" ||
  fail "torvexport of the filed return failed"
grep -qF '"filed": true, "return": 1' "$WORK/filed.json" || fail "not exported as filed: $(cat "$WORK/filed.json")"
grep -qF '"box1": 2348, ' "$WORK/filed.json" || fail "the filed return's box 1: $(cat "$WORK/filed.json")"
status=0
(cd "$BOOKS" && "$BUILD/bin/torvexport" -f vat-return --from "$filed_from" --to "$next_to") \
  >"$WORK/over.json" 2>"$WORK/over.err" || status=$?
[ "$status" = 1 ] && grep -qF "overlaps VAT return 1" "$WORK/over.err" ||
  fail "an overlapping period: status $status, $(cat "$WORK/over.err")"
[ ! -s "$WORK/over.json" ] || fail "the refused export wrote: $(cat "$WORK/over.json")"
(cd "$BOOKS" && "$BUILD/bin/torvexport" -f vat-return --from "$filed_from" --to "$filed_to" --recompute) \
  >"$WORK/again.json" || fail "the recomputed return failed"
grep -qF '"box1": 2661, ' "$WORK/again.json" || fail "today's box 1 is not 26.61: $(cat "$WORK/again.json")"
grep -qF '{"return": 1, "kind": "added", ' "$WORK/again.json" || fail "the late line is not listed: $(cat "$WORK/again.json")"

echo "vat_return: ok"
