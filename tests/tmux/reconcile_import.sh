#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Bank reconciliation against an imported statement in a real terminal: two
# receipts are posted on bank account 1; bank reconciliation item 3 lists
# them as open lines; I imports a CSV statement (the proposed columns taken),
# whose preview matches one receipt and lists a charge as not in the cash
# book; T ticks the match and takes the statement's balance; leaving says the
# difference. A second import shows the receipt as done; P on the charge
# opens posting with it filled in, and back in the reconciliation the next
# import ticks it: no difference, the statement is reconciled. The same
# statement as OFX shows both lines done; a CSV from another channel (other
# heading, pound signs) shows the columns its heading proposes first, and
# its lines done. Bank account 2 shows a statement of its own (none). Run
# again under LANG=C with NO_COLOR, the screens keep to 7-bit characters.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torvchck

run_once() {
  BOOKS="$WORK/books$1"
  mkdir -p "$BOOKS"
  menu_start "$1" Space
  menu_create_company "Moorside Bakery"
  post_open
  post_receipt "Bread sales" 115
  wait_row 25 "Line 002 of 002"
  post_receipt "Cake sales" 40
  wait_row 25 "Line 003 of 003"
  post_leave

  local today
  today=$(date +%d/%m/%Y)
  printf 'Date,Description,Reference,Amount,Balance\r\n%s,BREAD SALES,,115.00,115.00\r\n%s,CHARGES,,-2.50,112.50\r\n' \
    "$today" "$today" >"$BOOKS/BANK1.CSV"

  t send-keys -t menu 9 Enter
  wait_row 4 "BANK RECONCILIATION MENU"
  t send-keys -t menu 3 Enter
  wait_row 10 "Which bank account (1 to 5) ?"
  t send-keys -t menu 1
  wait_row 25 "<CR> for the lines still open"
  t send-keys -t menu Enter
  wait_row 5 "Open lines"
  wait_row 7 "Bread sales"
  wait_row 8 "Cake sales"
  wait_row 21 "Statement --.--.--        0.00  Reconciled        0.00  Difference        0.00"

  t send-keys -t menu I
  wait_row 12 "Statement file :"
  t send-keys -t menu -l "BANK1.CSV"
  t send-keys -t menu Enter
  wait_row 4 "STATEMENT COLUMNS"
  wait_row 9 "Amount          115.00          -2.50"
  t send-keys -t menu Enter Enter Enter Enter Enter Enter Enter Enter Enter
  wait_row 4 "IMPORT BANK STATEMENT"
  wait_row 7 "115.00 BREAD SALES        MATCH  1"
  wait_row 8 "-2.50 CHARGES            BANK   not in the cash book"
  wait_row 20 "1 to tick, 0 to choose, 1 not in the cash book"
  wait_row 21 "Closing balance      112.50"
  t send-keys -t menu T
  wait_row 4 "RECONCILE BANK ENTRIES"
  wait_row 21 "Difference       -2.50"
  row_has 21 "Reconciled      115.00" || fail "the import did not tick the bread sales"

  # H hides the ticked line; Esc says the difference and keeps the ticks.
  t send-keys -t menu H
  wait_row 7 "Cake sales"
  t send-keys -t menu Escape
  wait_row 25 "Left with a difference of       -2.50 - the ticks are kept"
  t send-keys -t menu Space
  wait_row 10 "Which bank account (1 to 5) ?"

  # The charge: posted from the preview, then ticked by the next import.
  t send-keys -t menu 1 Enter I Enter
  wait_row 7 "115.00 BREAD SALES        DONE"
  t send-keys -t menu Down P
  wait_row 4 "POST PAYMENTS TO"
  t send-keys -t menu Enter Enter
  wait_row 8 "CHARGES"
  t send-keys -t menu Enter 4 4 6 Enter
  wait_row 8 "2.50"
  t send-keys -t menu Enter Enter
  wait_row 10 "V A T  C O D E S"
  t send-keys -t menu Enter Enter Enter
  wait_row 25 "Line 002 of 002"
  t send-keys -t menu Escape Escape
  wait_row 10 "Which bank account (1 to 5) ?"
  grep -qaF "Returning To The Reconciliation - Please Wait" "$WORK/out$1" ||
    fail "posting did not say it goes back to the reconciliation"
  t send-keys -t menu 1 Enter I Enter
  wait_row 8 "-2.50 CHARGES            MATCH  1"
  t send-keys -t menu T
  wait_row 21 "Difference        0.00"
  t send-keys -t menu Escape
  wait_row 25 "reconciled - [P] Print the reconciliation"
  t send-keys -t menu Space
  wait_row 10 "Which bank account (1 to 5) ?"

  # The same statement as OFX (other names, cheque serials): both lines the
  # CSV import ticked are done, and nothing is offered for posting again.
  if [ -n "$OFX" ]; then
    local ymd
    ymd=$(date +%Y%m%d)
    printf '%s\n' "OFXHEADER:100" "DATA:OFXSGML" "VERSION:102" "SECURITY:NONE" "ENCODING:USASCII" \
      "CHARSET:1252" "COMPRESSION:NONE" "OLDFILEUID:NONE" "NEWFILEUID:NONE" "" \
      "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTRS>" \
      "<CURDEF>GBP<BANKACCTFROM><BANKID>1<ACCTID>2<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST>" \
      "<DTSTART>${ymd}<DTEND>${ymd}" \
      "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>${ymd}120000<TRNAMT>115.00<FITID>F1<CHECKNUM>7001<NAME>COUNTER CREDIT</STMTTRN>" \
      "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>${ymd}120000<TRNAMT>-2.50<FITID>F2<CHECKNUM>7002<NAME>SERVICE CHARGE</STMTTRN>" \
      "</BANKTRANLIST><LEDGERBAL><BALAMT>112.50<DTASOF>${ymd}120000</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>" \
      >"$BOOKS/BANK1.OFX"
    t send-keys -t menu 1 Enter I
    wait_row 12 "Statement file : BANK1.CSV"
    t send-keys -t menu -l "BANK1.OFX"
    t send-keys -t menu Enter
    wait_row 4 "IMPORT BANK STATEMENT"
    wait_row 7 "115.00 COUNTER CREDIT     DONE   1"
    wait_row 8 "-2.50 SERVICE CHARGE     DONE   1"
    wait_row 20 "0 to tick, 0 to choose, 0 not in the cash book, 2 done"
    t send-keys -t menu Escape
    wait_row 4 "RECONCILE BANK ENTRIES"
    t send-keys -t menu Escape
    wait_row 25 "reconciled - [P] Print the reconciliation"
    t send-keys -t menu Space
    wait_row 10 "Which bank account (1 to 5) ?"
  fi

  # A CSV from another channel: a value date, the account number where the
  # amount was, pound signs. Its own heading proposes the columns, shown
  # before anything is read; taken as proposed, the amounts are right.
  printf 'Date,Value Date,Account Number,Sort Code,Details,Amount\r\n%s,%s,99999999,12-34-56,BREAD SALES,\302\243115.00\r\n%s,%s,99999999,12-34-56,CHARGES,-\243 2.50\r\n' \
    "$today" "$today" "$today" "$today" >"$BOOKS/BANK1B.CSV"
  t send-keys -t menu 1
  wait_row 10 "Which bank account (1 to 5) ? 1  Bank Account 1.      "
  t send-keys -t menu Enter I
  wait_row 12 "Statement file :"
  t send-keys -t menu -l "BANK1B.CSV"
  t send-keys -t menu Enter
  wait_row 4 "STATEMENT COLUMNS"
  wait_row 23 "This file's heading differs from the one the columns were chosen for"
  wait_row 11 "Amount          ${POUND}115.00         -${POUND} 2.50"
  wait_row 7 "Amount column           6"
  t send-keys -t menu Enter Enter Enter Enter Enter Enter Enter Enter Enter
  wait_row 4 "IMPORT BANK STATEMENT"
  wait_row 7 "115.00 BREAD SALES        DONE   1"
  wait_row 8 "-2.50 CHARGES            DONE   1"
  t send-keys -t menu Escape
  wait_row 4 "RECONCILE BANK ENTRIES"
  t send-keys -t menu Escape
  wait_row 25 "reconciled - [P] Print the reconciliation"
  t send-keys -t menu Space
  wait_row 10 "Which bank account (1 to 5) ?"
  t send-keys -t menu 2 Enter
  wait_row 5 "Bank Account 2"
  wait_row 21 "Statement --.--.--        0.00"
  [ -n "${SHOT-}" ] && t capture-pane -p -t menu >"$SHOT"
  t send-keys -t menu Escape
  wait_row 10 "Which bank account (1 to 5) ?"
  t send-keys -t menu Escape
  wait_row 4 "TORVALEN MAIN MENU"
  menu_quit "$1"
}

# OFX import is there when the build found libofx.
OFX=
grep -q '^LIBOFX_FOUND:INTERNAL=1' "$BUILD/CMakeCache.txt" 2>/dev/null &&
  grep -q '^TORV_OFX:BOOL=ON' "$BUILD/CMakeCache.txt" && OFX=1

POUND=$'\u00a3'
run_once 1

# The same under LANG=C and NO_COLOR: nothing but 7-bit bytes reaches the
# terminal (the pound sign from its line-drawing set, which a capture shows
# as "}").
export LANG=C LC_ALL=C NO_COLOR=1
POUND='}'
run_once 2
LC_ALL=C grep -qaP '[\x80-\xFF]' "$WORK/out2" && fail "bytes above 127 were sent under LANG=C"

echo "reconcile_import: ok"
