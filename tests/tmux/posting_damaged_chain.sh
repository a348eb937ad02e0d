#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Posting on a damaged chain of pages in a real terminal: bank account 1
# has a receipt on page 1 and a page 2 whose next link then leads back to
# itself. Choosing the account shows the books-damaged message before any
# page is asked for; a key brings back the first question, Esc the menu, and
# the PAGE and TRAN files are as they were. Once under UTF-8, once under
# LANG=C.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"
PANE=menu
post_open
post_receipt "Bread sales" 115
wait_row 25 "Line 002 of 002"
post_leave
# Page 2 of every account: record 11 is bank 1's.
t send-keys -t menu 1 Enter
wait_row 9 "Which type of account (Bank or Cash) ?"
t send-keys -t menu B 1 2 Enter
wait_row 25 "Do you wish to start a new page [Y/N]?"
t send-keys -t menu Y R
wait_row 4 "POST RECEIPTS TO"
post_leave
menu_quit 1

# Page 2's next link (bytes 50..51 of PAGE record 11) onto itself.
python3 - "$BOOKS/PAGE.001" <<'PY' || fail "cannot damage the chain"
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
struct.pack_into("<h", data, 10 * 64 + 50, 11)
open(sys.argv[1], "wb").write(data)
PY
sums() { md5sum "$BOOKS/PAGE.001" "$BOOKS/TRAN.001" "$BOOKS/CONTROL.001"; }
BEFORE=$(sums)

# try TAG ENV...: the account chosen, the message, back, and out.
try() {
  local tag=$1
  shift
  menu_open "$tag" "env $* '$BUILD/bin/torvalen'"
  t send-keys -t menu 1 Enter
  wait_row 9 "Which type of account (Bank or Cash) ?"
  t send-keys -t menu B 1
  wait_row 25 "The books are damaged - run the Data Integrity check (utility 4)"
  screen_has "POST RECEIPTS TO" && fail "$tag: the grid opened on the damaged chain"
  t send-keys -t menu Space
  wait_row 25 "Type [B] for a Bank Account or [C] for Cash Account"
  t send-keys -t menu Escape
  wait_row 4 "TORVALEN MAIN MENU"
  menu_quit "$tag"
  [ "$(sums)" = "$BEFORE" ] || fail "$tag: the books were written"
}

try 2 LANG=C.UTF-8 LC_ALL=C.UTF-8
try 3 LANG=C LC_ALL=C
echo "posting_damaged_chain: ok"
