#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Limits told on the screen in a real terminal: a third receipt of
# 9,999,999.99 on one page and one nominal account is refused with its
# message and the typed line stays on the entry line, nothing saved; with
# the transaction file at its last record (and no UTF-8 locale), starting a
# line says that the file is full before anything is typed.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"

post_open
post_receipt "First" 9999999.99
wait_row 25 "Line 002 of 002"
post_receipt "Second" 9999999.99
wait_row 25 "Line 003 of 003"
tran_before=$(cksum <"$BOOKS/TRAN.001")
page_before=$(cksum <"$BOOKS/PAGE.001")
post_receipt "Too much" 9999999.99
wait_row 25 "Amount too large - a total or balance would pass 21,474,836.47"
row_has 10 "Too much" || fail "the refused line is not on the entry line"
row_has 10 "9999999.99" || fail "the refused line lost its total"
[ "$(cksum <"$BOOKS/TRAN.001")" = "$tran_before" ] || fail "the refused line reached TRAN.001"
[ "$(cksum <"$BOOKS/PAGE.001")" = "$page_before" ] || fail "the refused line reached PAGE.001"
# Esc in the offered line gives it up; the page and the program are left.
# A key typed while the message shows only ends the message: wait for it to
# go, give up the offered line, and see it gone before the next Esc.
row_lacks() { ! row_has "$1" "$2"; }
poll row_lacks 25 "Amount too large" || fail "the message never went"
t send-keys -t menu Escape
poll row_lacks 10 "Too much" || fail "Esc did not give up the offered line"
wait_row 25 "Line 003 of 003"
t send-keys -t menu Escape
wait_row 25 "Press ESC again to END"
t send-keys -t menu Escape
wait_row 9 "Which type of account (Bank or Cash) ?"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 1

# The next free TRAN number (control record offset 341) at the last one.
printf '\377\177' | dd of="$BOOKS/CONTROL.001" bs=1 seek=341 conv=notrunc status=none
menu_open 2 "LANG=C LC_ALL=C '$BUILD/bin/torvalen'"
post_open
t send-keys -t menu Enter
wait_row 25 "The transaction file is full - run the year end or the data check"
[ "$(cksum <"$BOOKS/TRAN.001")" = "$tran_before" ] || fail "a line reached the full TRAN.001"
wait_row 25 "Line 003 of 003"
post_leave
menu_quit 2

echo "posting_limits: ok"
