#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A long cash book sent to the printer file by the real programs: a company
# made by the menu is given the maximal books (30,000 lines; written by the
# benchmark's generator), all pages of bank account 1 are printed, and every
# heading line 2 is 80 characters with each page ended by its form feed.
# Esc typed with the print command stops the print through the stop dialog
# and leaves the selection screen up. Skipped where the benchmark is not built.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torv01
[ -x "$BUILD/bin/report_bench" ] || { echo "reports_long_print: skipped (no report_bench)"; exit 0; }
BOOKS="$WORK/books"
PRINTER="$WORK/printer.txt"
mkdir -p "$BOOKS"
WAIT_SECONDS=30

menu_start 1 Space
menu_create_company "Long Books"
menu_quit 1
"$BUILD/bin/report_bench" --write=maximal:"$BOOKS" || fail "the books could not be written"

PANE=menu
start -o "$WORK/out2" -r 2 "cd '$BOOKS' && TORV_PRINTER='$PRINTER' '$BUILD/bin/torvalen'"
wait_row 25 "Press any key to continue"
t send-keys -t menu Space
wait_row 4 "Run Date Entry"
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
t send-keys -t menu 4 Enter
wait_row 4 "PRINT TORVALEN - PAGE SELECTION"
# Only bank account 1, all of its pages.
t send-keys -t menu S Y N N N N N N N N N
wait_row 25 "(S)elect accounts to print"
t send-keys -t menu R A Escape
wait_row 9 "All Pages"
t send-keys -t menu P
wait_row 25 "Do you wish to include block banking totals [Y/N] ? N"
t send-keys -t menu Enter
wait_row 25 "(S)elect accounts to print"
wait_file "$PRINTER" "nothing was printed"
# The message was on the terminal while the print ran, not only in memory.
grep -qaF "Printing Report(s) - Please Wait" "$WORK/out2" ||
  fail "'Printing Report(s) - Please Wait' never reached the terminal"

# Heading line 2 (the run date, then the page number from column 73) is 80
# characters on every page; the pages count on without a gap; one form feed
# ends each page and none comes first.
LC_ALL=C awk '
  /^[0-9][0-9]\.[0-9][0-9]\.[0-9][0-9] / {
    line = $0; sub(/\r$/, "", line)
    if (length(line) != 80) { print "heading of " length(line) " characters: " line; bad = 1; exit 1 }
    heads++
  }
  END { if (!bad) print heads }' "$PRINTER" >"$WORK/heads.txt" || fail "$(cat "$WORK/heads.txt")"
heads=$(cat "$WORK/heads.txt")
feeds=$(tr -cd '\f' <"$PRINTER" | wc -c)
[ "$heads" -gt 999 ] || fail "only $heads pages printed"
[ "$feeds" = "$heads" ] || fail "$feeds form feeds for $heads pages"
[ "$(head -c 1 "$PRINTER" | od -An -c | tr -d ' ')" != '\f' ] || fail "a form feed before the first page"
[ "$(tail -c 1 "$PRINTER" | od -An -c | tr -d ' ')" = '\f' ] || fail "the last page has no form feed"
grep -qaF "Page1000" "$PRINTER" || fail "no page 1000 in 8 columns"
grep -qaF "Page$heads" "$PRINTER" || fail "the last page is not page $heads"

# Esc typed with the command: the print stops through the stop dialog, the
# selection screen stays.
size_before=$(wc -c <"$PRINTER")
t send-keys -t menu P Enter Escape
wait_row 12 "Stop Printing [Y/N] ? Y"
t send-keys -t menu Y
wait_row 25 "(S)elect accounts to print"
wait_row 4 "PRINT TORVALEN - PAGE SELECTION"
size_after=$(wc -c <"$PRINTER")
[ $((size_after - size_before)) -lt $((size_before / 2)) ] || fail "the stopped print went on"

t send-keys -t menu Escape
wait_row 25 "Retain the current selection settings [Y/N]? Y"
t send-keys -t menu N
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 2

echo "reports_long_print: ok ($heads pages)"
