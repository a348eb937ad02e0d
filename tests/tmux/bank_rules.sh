#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Bank statements in with few keys, in a real terminal: two takings are
# posted by hand; the bank rules screen (bank reconciliation item 4) makes a
# rule for the phone bill; a CSV statement with the takings, new takings, two
# phone bills and a charge is imported: the preview suggests the takings'
# account from the history and the phone's from the rule, R makes a rule for
# the charge from its line, A posts the four lines and ticks everything, and
# the reconciliation has no difference. The pages, nominal totals and VAT on
# disk are checked against a calculation of this script's own; importing
# the same file again finds every line done and A changes no file. Run again
# under LANG=C with NO_COLOR, the screens keep to 7-bit characters.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torvchck torvexport
command -v python3 >/dev/null || { echo "FAIL: python3 is not installed"; exit 1; }

books_md5() { (cd "$BOOKS" && md5sum CONTROL.001 PAGE.001 TRAN.001 NOMINAL.001 STMT.001 BANKRULE.001); }

run_once() {
  BOOKS="$WORK/books$1"
  mkdir -p "$BOOKS"
  menu_start "$1" Space
  menu_create_company "Moorside Bakery"
  post_open
  post_receipt "BREAD SALES" 115
  wait_row 25 "Line 002 of 002"
  post_receipt "BREAD SALES" 80
  wait_row 25 "Line 003 of 003"
  post_leave

  # The rules screen: one rule, the phone bill to telephones (TEL) at VAT code 5.
  t send-keys -t menu 9 Enter
  wait_row 4 "BANK RECONCILIATION MENU"
  t send-keys -t menu 4 Enter
  wait_row 4 "BANK RULES"
  wait_row 8 "There are no rules yet: [N] makes one."
  t send-keys -t menu N
  wait_row 8 "Description contains"
  t send-keys -t menu -l "bt group"
  t send-keys -t menu Enter Enter Enter Enter Enter
  t send-keys -t menu -l "TEL"
  t send-keys -t menu Enter
  wait_row 13 "TEL TELEPHONES"
  t send-keys -t menu 5 Enter Enter Enter
  wait_row 7 "  1 BT GROUP                 R+P all any               TEL STD (statement's)"
  wait_row 21 "Rules: 1 of 200"
  [ -n "${SHOT-}" ] && t capture-pane -p -t menu >"$SHOT.rules$1"
  t send-keys -t menu Escape
  wait_row 4 "TORVALEN MAIN MENU"

  local today
  today=$(date +%d/%m/%Y)
  {
    printf 'Date,Description,Reference,Amount,Balance\r\n'
    printf '%s,BREAD SALES,,115.00,115.00\r\n' "$today"
    printf '%s,BREAD SALES,,80.00,195.00\r\n' "$today"
    printf '%s,BREAD SALES 0412,,57.50,252.50\r\n' "$today"
    printf '%s,BT GROUP PLC DD 123456,,-34.50,218.00\r\n' "$today"
    printf '%s,BT GROUP PLC DD 654321,,-12.00,206.00\r\n' "$today"
    printf '%s,CHARGES,,-2.50,203.50\r\n' "$today"
  } >"$BOOKS/BANK1.CSV"

  t send-keys -t menu 9 Enter
  wait_row 4 "BANK RECONCILIATION MENU"
  t send-keys -t menu 3 Enter
  wait_row 10 "Which bank account (1 to 5) ?"
  t send-keys -t menu 1 Enter
  wait_row 5 "Open lines"
  t send-keys -t menu I
  wait_row 12 "Statement file :"
  t send-keys -t menu -l "BANK1.CSV"
  t send-keys -t menu Enter
  wait_row 4 "STATEMENT COLUMNS"
  t send-keys -t menu Enter Enter Enter Enter Enter Enter Enter Enter Enter
  wait_row 4 "IMPORT BANK STATEMENT"
  wait_row 7 "115.00 BREAD SALES        MATCH  1"
  wait_row 9 "57.50 BREAD SALES 0412   BANK   SRS STD history 2/2"
  wait_row 10 "-34.50 BT GROUP PLC DD 12 BANK   TEL STD rule 1"
  wait_row 11 "-12.00 BT GROUP PLC DD 65 BANK   TEL STD rule 1"
  wait_row 12 "-2.50 CHARGES            BANK   not in the cash book"
  wait_row 20 "2 to tick, 0 to choose, 4 not in the cash book, 0 done, 3 suggested"
  [ -n "${SHOT-}" ] && t capture-pane -p -t menu >"$SHOT.preview$1"

  # R on the charge: the form comes prefilled from the line.
  t send-keys -t menu Down Down Down Down Down R
  wait_row 7 "RULE FROM THE LINE"
  wait_row 8 "Description contains                CHARGES"
  wait_row 9 "Receipts or payments (R, P, blank)  P"
  wait_row 10 "Bank account (0 every one)          1"
  t send-keys -t menu Enter Enter Enter Enter Enter
  t send-keys -t menu -l "BC"
  t send-keys -t menu Enter 9 Enter Enter Enter
  wait_row 12 "-2.50 CHARGES            BANK   BC  EXM rule 2"
  wait_row 20 "4 not in the cash book, 0 done, 4 suggested"

  t send-keys -t menu A
  wait_row 25 "4 lines posted and ticked, 2 matches ticked"
  t send-keys -t menu Space
  wait_row 4 "RECONCILE BANK ENTRIES"
  wait_row 21 "Statement $(date +%d.%m.%y)      203.50  Reconciled      203.50  Difference        0.00"
  wait_row 12 "CHARGES"
  [ -n "${SHOT-}" ] && t capture-pane -p -t menu >"$SHOT.after$1"
  t send-keys -t menu Escape
  wait_row 25 "reconciled - [P] Print the reconciliation"
  t send-keys -t menu Space
  wait_row 10 "Which bank account (1 to 5) ?"

  # The books against a calculation of their own: VAT at 15% for codes 1
  # and 5, none for 9, from the gross; the sides' sums; the nominal totals.
  python3 - "$BOOKS" <<'EOF' || fail "the books differ from the calculation"
import struct, sys
from decimal import Decimal, ROUND_HALF_UP
books = sys.argv[1]
lines = [('R', 11500, 1, 1), ('R', 8000, 1, 1), ('R', 5750, 1, 1),
         ('P', 3450, 209, 5), ('P', 1200, 209, 5), ('P', 250, 446, 9)]
rate = {1: 1500, 5: 1500, 9: 0}
def vat(gross, r):
    return int((Decimal(gross) * r / (10000 + r)).quantize(Decimal(1), ROUND_HALF_UP))
page = open(books + '/PAGE.001', 'rb').read()[:64]
count_r, count_p = struct.unpack_from('<h', page, 8)[0], struct.unpack_from('<h', page, 14)[0]
opening, closing, rt, rv, pt, pv = struct.unpack_from('<6i', page, 24)
want = {}
for side in 'RP':
    want[side] = (sum(g for s, g, _, _ in lines if s == side),
                  sum(vat(g, rate[c]) for s, g, _, c in lines if s == side))
errors = []
def same(what, got, exp):
    if got != exp: errors.append(f'{what}: {got} on disk, {exp} worked out')
same('receipts', (count_r, rt, rv), (3,) + want['R'])
same('payments', (count_p, pt, pv), (3,) + want['P'])
same('closing balance', closing, opening + want['R'][0] - want['P'][0])
nominal = open(books + '/NOMINAL.001', 'rb').read()
for n in sorted({l[2] for l in lines}):
    total, v = struct.unpack_from('<2i', nominal, (n - 1) * 64 + 32)
    same(f'nominal {n}', (total, v), (sum(g for _, g, m, _ in lines if m == n),
                                      sum(vat(g, rate[c]) for _, g, m, c in lines if m == n)))
# The first two takings were posted by hand with the VAT offered; the batch's
# four lines are the ones after them, each line's VAT by its own figures.
tran = open(books + '/TRAN.001', 'rb').read()
for i in range(len(tran) // 128):
    r = tran[i * 128:(i + 1) * 128]
    total, v = struct.unpack_from('<2i', r, 34)
    code = struct.unpack_from('<h', r, 51)[0]
    if r[91:92] != b'Y': errors.append(f'line {i + 1} is not ticked')
    same(f'VAT of line {i + 1}', v, vat(total, rate[code]))
if errors:
    print('\n'.join(errors)); sys.exit(1)
EOF

  # The same file again: every line done, A posts nothing and no file changes.
  books_md5 >"$WORK/md5.before$1"
  t send-keys -t menu 1 Enter I
  wait_row 12 "Statement file : BANK1.CSV"
  t send-keys -t menu Enter
  wait_row 4 "IMPORT BANK STATEMENT"
  wait_row 12 "-2.50 CHARGES            DONE   1"
  wait_row 20 "0 to tick, 0 to choose, 0 not in the cash book, 6 done, 0 suggested"
  t send-keys -t menu A
  wait_row 25 "No BANK line has a suggestion"
  t send-keys -t menu Space Escape
  wait_row 4 "RECONCILE BANK ENTRIES"
  t send-keys -t menu Escape
  wait_row 25 "reconciled - [P] Print the reconciliation"
  t send-keys -t menu Space
  wait_row 10 "Which bank account (1 to 5) ?"
  books_md5 | diff -q - "$WORK/md5.before$1" >/dev/null || fail "the second import changed the books"
  t send-keys -t menu Escape
  wait_row 4 "TORVALEN MAIN MENU"
  menu_quit "$1"
}

run_once 1

# The same under LANG=C and NO_COLOR: nothing but 7-bit bytes reaches the terminal.
export LANG=C LC_ALL=C NO_COLOR=1
run_once 2
LC_ALL=C grep -qaP '[\x80-\xFF]' "$WORK/out2" && fail "bytes above 127 were sent under LANG=C"

echo "bank_rules: ok"
