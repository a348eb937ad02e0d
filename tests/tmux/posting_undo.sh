#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Undo in a real terminal: a receipt is posted, U Enter typed over the entry
# line's number shows the line the undo takes away and asks; Y leaves the
# page as before (line gone, totals 0.00). The utility menu's item then
# offers the undo itself as the latest change and N keeps it. Once more
# under LANG=C with NO_COLOR: nothing but 7-bit bytes reaches the terminal.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost
BOOKS="$WORK/books"

run_once() {
  rm -rf "$BOOKS"
  mkdir -p "$BOOKS"
  PANE=menu
  menu_start "$1" Space
  menu_create_company "Moorside Bakery"
  post_open
  wait_row 25 "Line 001 of 001"
  post_receipt "Bread sales" "115"
  wait_row 25 "Line 002 of 002"
  row_has 8 "Bread sales" || fail "run $1: the saved line is not on row 8"

  t send-keys -t menu U Enter
  wait_row 25 "Undo this change [Y/N]?"
  screen_has "Undo the posting save" || fail "run $1: the undo does not say what it undoes"
  screen_has "Now: " || fail "run $1: the line as it is now is not shown"
  screen_has "Was: (none)" || fail "run $1: the line as it was is not shown"
  t send-keys -t menu Y
  wait_row 25 "Line 001 of 001"
  row_has 8 "Bread sales" && fail "run $1: the line is still on row 8 after the undo"
  row_has 22 "115.00" && fail "run $1: the totals still count the line: $(row 22)"
  post_leave

  t send-keys -t menu 8 Enter
  wait_row 4 "UTILITY PROGRAMS MENU"
  row_has 11 "[5] .... UNDO THE LAST CHANGE" || fail "run $1: no undo item: $(row 11)"
  t send-keys -t menu 5 Enter
  wait_row 25 "Undo this change [Y/N]?"
  screen_has "posting save" || fail "run $1: the list lacks the save"
  screen_has ": undo" || fail "run $1: the latest change is not the undo"
  t send-keys -t menu N
  wait_row 4 "UTILITY PROGRAMS MENU"
  t send-keys -t menu Escape
  wait_row 4 "TORVALEN MAIN MENU"
  menu_quit "$1"
}

run_once 1

export LANG=C LC_ALL=C NO_COLOR=1
run_once 2
LC_ALL=C grep -qaP '[\x80-\xFF]' "$WORK/out2" && fail "bytes above 127 were sent under LANG=C"

echo "posting_undo: ok"
