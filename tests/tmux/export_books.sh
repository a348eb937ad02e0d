#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The export tool on books made by the real programs: a receipt and a
# payment posted in torvalen (the payment's details a spreadsheet formula);
# while that session has the books the export reads them beside it, the same
# as afterwards; the CSV reads back through Python's csv module with every
# field and the formula as text, and the journal's account balances are the
# trial balance torv01 prints (checked by ledger, hledger and bean-check too
# when installed, hledger and ledger in their strict readings).
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torv01 torvexport
command -v python3 >/dev/null || { echo "FAIL: python3 is not installed"; exit 1; }
BOOKS="$WORK/books"
PRINTER="$WORK/printer.txt"
EXPORT="$BUILD/bin/torvexport"
mkdir -p "$BOOKS"

PANE=menu
start -o "$WORK/out1" -r 1 "cd '$BOOKS' && TORV_PRINTER='$PRINTER' '$BUILD/bin/torvalen'"
wait_row 25 "Press any key to continue"
t send-keys -t menu Space
menu_create_company "Moorside, \"Bakery\""

# post SIDE DETAILS NOMINAL CODE AMOUNT: one line on page 1 of bank 1, with
# the computed VAT and the VAT code offered.
post() {
  t send-keys -t menu 1 Enter
  wait_row 9 "Which type of account (Bank or Cash) ?"
  t send-keys -t menu B 1 Enter "$1"
  wait_row 4 "POST"
  wait_row 25 "Line 001 of 001"
  t send-keys -t menu Enter Enter
  t send-keys -t menu -l "$2"
  t send-keys -t menu Enter
  t send-keys -t menu "$3" Enter
  wait_row 8 "$4"
  t send-keys -t menu -l "$5"
  t send-keys -t menu Enter Enter
  wait_row 10 "V A T  C O D E S"
  t send-keys -t menu Enter Enter Enter
  wait_row 25 "Line 002 of 002"
  t send-keys -t menu Escape Escape
  wait_row 9 "Which type of account (Bank or Cash) ?"
  t send-keys -t menu Escape
  wait_row 4 "TORVALEN MAIN MENU"
}
post R "Bread, sales" 1 SRS 115
post P "=cmd|' /C calc'!A0" 151 SRP 23

# The session holds the books and writes no update: the export reads them.
(cd "$BOOKS" && "$EXPORT" -f csv -o "$WORK/beside.csv" 2>"$WORK/beside.err") ||
  fail "the export beside the session failed: $(cat "$WORK/beside.err")"
[ ! -s "$WORK/beside.err" ] || fail "the export beside the session said: $(cat "$WORK/beside.err")"

# The trial balance to the printer file (nominal reports, item 3, P).
t send-keys -t menu 6 Enter
wait_row 4 "NOMINAL REPORT MENU"
t send-keys -t menu 3 Enter
wait_row 25 "(P)rint report"
t send-keys -t menu P
wait_file "$PRINTER" "the trial balance was not printed"
poll grep -qF "TOTAL INCREASE" "$PRINTER" || fail "the trial balance did not end"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 1

cd "$BOOKS"
"$EXPORT" --format csv --output "$WORK/lines.csv" || fail "csv export failed"
cmp -s "$WORK/lines.csv" "$WORK/beside.csv" || fail "the export beside the session differs from the one after it"
"$EXPORT" --format ledger >"$WORK/books.ledger" || fail "ledger export failed"
"$EXPORT" --format beancount --output "$WORK/books.beancount" || fail "beancount export failed"
cmp -s "$WORK/books.ledger" <(TORV_DRIVE_C="$BOOKS" "$EXPORT" --format ledger) || fail "TORV_DRIVE_C is not used"

python3 - "$WORK/lines.csv" "$WORK/books.ledger" "$PRINTER" >"$WORK/check.txt" 2>&1 <<'PY' || fail "$(cat "$WORK/check.txt")"
import csv, re, sys
from decimal import Decimal

with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.DictReader(f))
assert len(rows) == 2, rows
got = [(r["account"], r["page"], r["side"], r["slot"], r["tran_no"], r["details"], r["nominal"],
        r["nominal_code"], r["gross"], r["vat"], r["net"], r["vat_label"]) for r in rows]
want = [("B1", "1", "R", "0", "00001", "Bread, sales", "1", "SRS", "115.00", "15.00", "100.00", "STD"),
        ("B1", "1", "P", "0", "00001", "'=cmd|' /C calc'!A0", "151", "SRP", "23.00", "3.00", "20.00", "STD")]
assert got == want, got
assert all(re.fullmatch(r"\d{4}-\d\d-\d\d", r["date"]) for r in rows), rows

sums = {}
for line in open(sys.argv[2], encoding="utf-8"):
    m = re.fullmatch(r"  (\S+) +(-?\d+\.\d\d) GBP\n", line)
    if m:
        sums[m[1]] = sums.get(m[1], Decimal(0)) + Decimal(m[2])

tb = {}
for line in open(sys.argv[3], encoding="latin-1"):
    line = line.rstrip("\r\n")
    m = re.match(r"(\s*\d+|\*\*\*) +(\S.*?)\s{2,}", line)
    if not m or len(line) < 60:
        continue
    amount = Decimal(line[50:62]) if len(line) <= 63 else -Decimal(line[63:])
    tb[m[2] if m[1] == "***" else int(m[1])] = amount
journal = {
    1: sums.get("Income:Trading:1-SRS-STANDARD-RATE-SALES"),
    151: sums.get("Expenses:Purchases:151-SRP-STD-RATE-PURCHASES"),
    "VAT ON OUTPUTS": sums.get("Liabilities:VAT:Outputs"),
    "VAT ON INPUTS": sums.get("Liabilities:VAT:Inputs"),
}
assert tb == journal, (tb, journal)
assert sums["Assets:Bank:1-Bank-Account-1"] == Decimal("92.00"), sums
print("ok")
PY

if command -v ledger >/dev/null; then
  ledger -f "$WORK/books.ledger" --flat --no-total balance >"$WORK/ledger.txt" 2>&1 ||
    fail "ledger refused the journal: $(cat "$WORK/ledger.txt")"
  grep -qE '^ *92\.00 GBP +Assets:Bank:1-Bank-Account-1$' "$WORK/ledger.txt" ||
    fail "ledger's bank balance: $(cat "$WORK/ledger.txt")"
fi
if command -v hledger >/dev/null; then
  hledger -f "$WORK/books.ledger" check --strict >"$WORK/hledger.txt" 2>&1 ||
    fail "hledger check --strict refused the journal: $(cat "$WORK/hledger.txt")"
fi
if command -v ledger >/dev/null; then
  ledger -f "$WORK/books.ledger" --pedantic balance >"$WORK/pedantic.txt" 2>&1 ||
    fail "ledger --pedantic refused the journal: $(cat "$WORK/pedantic.txt")"
fi
if command -v bean-check >/dev/null; then
  bean-check "$WORK/books.beancount" >"$WORK/bean.txt" 2>&1 || fail "bean-check: $(cat "$WORK/bean.txt")"
fi

# Help to a full disk fails; a company that is not there is an error.
if "$EXPORT" --help >/dev/full 2>/dev/null; then fail "--help to a full disk succeeded"; fi
status=0
"$EXPORT" --format csv --company 5 >/dev/null 2>"$WORK/none.err" || status=$?
[ "$status" = 1 ] && grep -qF "no such company 5" "$WORK/none.err" ||
  fail "company 5: status $status, $(cat "$WORK/none.err")"

# A usage error is one line and the way to the help.
status=0
"$EXPORT" -f csv --bogus >/dev/null 2>"$WORK/usage.err" || status=$?
[ "$status" = 2 ] || fail "a usage error gave status $status"
[ "$(cat "$WORK/usage.err")" = "torvexport: unknown option '--bogus'
Try 'torvexport --help' for more information." ] || fail "the usage error: $(cat "$WORK/usage.err")"

echo "export_books: ok"
