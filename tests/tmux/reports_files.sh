#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Reports as files, tried as a user would: the settings' printer list offers
# a PDF file, a text file and a CSV file. With the PDF chosen, the trial
# balance goes to a PDF in the books directory named after the report, the
# company and the run date, the message line names it, and its text reads as
# the printed page. With the CSV chosen, the same report is a CSV file that
# Python's csv reader takes row by row. A printer command that is not there
# is said at once, and the print is shown on the screen.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torv01
command -v pdftotext >/dev/null || fail "pdftotext (poppler-utils) is not installed"
command -v python3 >/dev/null || fail "python3 is not installed"
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

# choose_printer N NAME: utility menu item 3, A, the account columns skipped
# with Esc, the screen and test settings kept, printer N; back at the main menu.
choose_printer() {
  sleep 0.5
  t send-keys -t menu BSpace 8 Enter
  wait_row 4 "UTILITY PROGRAMS MENU"
  t send-keys -t menu BSpace 3 Enter
  wait_row 4 "ACCOUNT AND SYSTEM AMENDMENTS"
  wait_row 25 "Press [A] to amend"
  t send-keys -t menu A
  local i
  for i in 1 2 3 4; do
    sleep 0.2
    t send-keys -t menu Escape
  done
  wait_row 25 "Press [C] - Colour screen or [M] - Mono screen"
  t send-keys -t menu Enter
  wait_row 25 "NUM LOCK is automatically switched on"
  t send-keys -t menu Enter
  wait_row 25 "Automatically displays on screen if printer not on-line"
  t send-keys -t menu Enter
  wait_row 25 "Type number to select printer"
  screen_has "5: PDF file" || fail "no PDF file in the printer list"
  screen_has "6: Text file" || fail "no text file in the printer list"
  screen_has "7: CSV file" || fail "no CSV file in the printer list"
  t send-keys -t menu BSpace BSpace "$1" Enter
  wait_row 20 "PRINTER SELECTED: $2"
  wait_row 25 "Press [A] to amend"
  t send-keys -t menu Escape
  wait_row 4 "UTILITY PROGRAMS MENU"
  t send-keys -t menu Escape
  wait_row 4 "TORVALEN MAIN MENU"
}

# trial_balance FILE: nominal reports item 3, P; the message line names FILE.
trial_balance() {
  sleep 0.5  # the menu drops keys typed while it is drawn
  t send-keys -t menu BSpace 6 Enter
  wait_row 4 "NOMINAL REPORT MENU"
  t send-keys -t menu BSpace 3 Enter
  wait_row 4 "NOMINAL TRIAL BALANCE REPORT"
  wait_row 25 "(P)rint report"
  t send-keys -t menu P
  wait_row 25 "Written: $1 - Press any key"
  [ -s "$BOOKS/$1" ] || fail "$1 was not written"
  t send-keys -t menu Space
  wait_row 25 "(P)rint report"
  t send-keys -t menu Escape
  wait_row 4 "TORVALEN MAIN MENU"
}

menu_start 1 Space
menu_create_company "Moorside Bakery"
PANE=menu
post_open
post_receipt "Bread £ sales" 115
wait_row 25 "Line 002 of 002"
post_leave
date=$(date +%Y-%m-%d)
choose_printer 5 "PDF file"
pdf="trial-balance-moorside-bakery-$date.pdf"
trial_balance "$pdf"

pdfinfo "$BOOKS/$pdf" | grep -q "A4" || fail "the PDF is not A4"
pdftotext -layout "$BOOKS/$pdf" "$WORK/tb.txt"
for want in "NOMINAL TRIAL BALANCE" "Page 001" "1 STANDARD RATE SALES" "NET CASH INCREASE" \
  "BANK ACCOUNTS" "5. Cash Account 5."; do
  grep -qF -- "$want" "$WORK/tb.txt" || fail "the PDF has no '$want': $(cat "$WORK/tb.txt")"
done
# The balances start a page of their own.
[ "$(tr -cd '\f' <"$WORK/tb.txt" | wc -c)" -ge 2 ] || fail "the PDF is not two pages"
pdftoppm -png -r 40 -f 1 -l 1 "$BOOKS/$pdf" "$WORK/page" || fail "pdftoppm could not draw the page"

# The cash book in the PDF entry's condensed one-line layout, £ drawn.
sleep 0.5
t send-keys -t menu BSpace 4 Enter
wait_row 4 "PRINT TORVALEN - PAGE SELECTION"
t send-keys -t menu P
wait_row 25 "Do you wish to include block banking totals [Y/N] ? N"
t send-keys -t menu Enter
cash="cash-book-moorside-bakery-$date.pdf"
wait_row 25 "Written: $cash - Press any key"
t send-keys -t menu Space
wait_row 25 "(S)elect accounts to print"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
pdftotext -layout "$BOOKS/$cash" "$WORK/cash.txt"
grep -qF "Bread £ sales" "$WORK/cash.txt" || fail "the cash book PDF has no 'Bread £ sales': $(cat "$WORK/cash.txt")"
grep -q "RECEIPTS FOR PAGE 1" "$WORK/cash.txt" || fail "the cash book PDF has no receipts page"

choose_printer 7 "CSV file"
csv="trial-balance-moorside-bakery-$date.csv"
trial_balance "$csv"
python3 - "$BOOKS/$csv" <<'PY' || fail "the CSV does not read back: $(cat "$BOOKS/$csv")"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="", encoding="utf-8")))
assert rows, "no rows"
by_desc = {r["description"]: r for r in rows}
# The receipt of 115.00: its net on the sales account, its VAT beside it.
ti = [r for r in rows if r["section"] == "TI"]
assert len(ti) == 1 and ti[0]["account"].strip() == "1", ti
net, vat = float(ti[0]["credit"]), float(by_desc["VAT ON OUTPUTS"]["credit"])
assert abs(net + vat - 115) < 0.001 and vat > 0, (net, vat)
assert by_desc["TOTAL"]["credit"] == "115.00", by_desc["TOTAL"]
banks = [r for r in rows if r["section"] == "BANK"]
assert [r["account"] for r in banks] == ["B1", "B2", "B3", "B4", "B5"], banks
assert banks[0]["description"] == "Bank Account 1.", banks[0]
PY
menu_quit 1

# A printer command that is not there: said at once, the print on the screen.
PANE=menu
start -o "$WORK/out2" -r 2 "cd '$BOOKS' && TORV_PRINTER='|lp' PATH=/nonexistent '$BUILD/bin/torvalen'"
wait_row 25 "Press any key to continue"
t send-keys -t menu Space
wait_row 4 "Run Date Entry"
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
choose_printer 1 "Plain printer"
t send-keys -t menu BSpace 6 Enter
wait_row 4 "NOMINAL REPORT MENU"
t send-keys -t menu BSpace 3 Enter
wait_row 25 "(P)rint report"
t send-keys -t menu P
wait_row 25 "TORV_PRINTER: printer command lp not found"
wait_row 3 "Page 001"
t send-keys -t menu Escape
wait_row 23 "This print-run has been cancelled"
t send-keys -t menu Space
wait_row 25 "(P)rint report"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 2

echo "reports_files: ok"
