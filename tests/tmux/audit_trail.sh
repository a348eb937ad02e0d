#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The audit trail in a real terminal: before any change the report says none
# is recorded; two receipts posted, the second amended and the first deleted
# in torvpost, the report from the utility menu to the screen shows each
# change with its user and program and the lines before and after, the
# deleted line whole; a filter on the kind of change keeps only the deletion.
# Run again under LANG=C.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torv01
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"
PANE=menu
t send-keys -t menu P Enter
wait_row 25 "PRINTOUTS TO SCREEN - Press any key"
t send-keys -t menu Space

# The new books hold no change yet.
t send-keys -t menu 8 Enter
wait_row 4 "UTILITY PROGRAMS MENU"
wait_row 12 "[6] ...... AUDIT TRAIL REPORT"
t send-keys -t menu 6 Enter
wait_row 25 "No changes are recorded yet"
t send-keys -t menu Space
wait_row 4 "TORVALEN MAIN MENU"

post_open
post_receipt "Bread sales" 115
wait_row 25 "Line 002 of 002"
post_receipt "Milk sales" 23
wait_row 25 "Line 003 of"
# The second line amended: its details typed anew.
t send-keys -t menu Up
wait_row 25 "Line 002 of"
t send-keys -t menu Enter Enter
t send-keys -t menu -l "Milk and eggs"
t send-keys -t menu Enter Enter Enter Enter
poll screen_has "V A T  C O D E S" && t send-keys -t menu Enter Enter Enter
wait_row 25 "Line 003 of"
# The first line deleted.
t send-keys -t menu Up Up
wait_row 25 "Line 001 of"
t send-keys -t menu D Enter
poll screen_has "[Y/N]" || fail "no question before the deletion: $(t capture-pane -p -t menu)"
t send-keys -t menu Y
wait_row 25 "Line 001 of 001"
post_leave

menu_quit 1
USER_NAME=$(id -un)

# report TAG KIND: a run of the menu (through env and the settings after
# TAG), the audit trail to the screen with the kind of change KIND typed.
report() {
  local tag=$1 kind=$2
  shift 2
  menu_open "$tag" "env $* '$BUILD/bin/torvalen'"
  t send-keys -t menu 8 Enter
  wait_row 4 "UTILITY PROGRAMS MENU"
  t send-keys -t menu 6 Enter
  wait_row 4 "AUDIT TRAIL REPORT"
  wait_row 9 "Dates from"
  t send-keys -t menu Enter Enter Enter Enter Enter
  [ -z "$kind" ] || t send-keys -t menu -l "$kind"
  t send-keys -t menu Enter Enter
  wait_row 4 "AUDIT TRAIL"
  poll screen_has "Press any key" || poll screen_has "print-run has ended" ||
    fail "run $tag: the report did not stop for a look: $(t capture-pane -p -t menu)"
}

# Every change: the first save, its new line and who made it.
report 2 "" LANG=C.UTF-8 LC_ALL=C.UTF-8
screen_has "Every change" || fail "no heading of the choices"
screen_has "     1  " || fail "no first entry"
screen_has "$USER_NAME pts/" || fail "the entry does not name the user"
screen_has "TORVPOST  posting save" || fail "no posting save"
screen_has "  C:TRAN.001 record 1: B1 page 1 receipts" || fail "no line's place"
screen_has "   before (new)" || fail "the new line is not marked new"
screen_has "   after  04.01.27 Bread sales" || fail "the new line is not shown"
t send-keys -t menu Escape
poll screen_has "print-run has been cancelled" || fail "Esc did not stop the print-run"
t send-keys -t menu Space
wait_row 9 "Dates from"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 2

# Only the deletion, under LANG=C: the line deleted shown whole.
for run in "3 LANG=C.UTF-8 LC_ALL=C.UTF-8" "4 LANG=C LC_ALL=C"; do
  set -- $run
  tag=$1
  shift
  report "$tag" delete "$@"
  screen_has "Changes kind delete" || fail "run $tag: no heading of the choices"
  screen_has "TORVPOST  posting delete" || fail "run $tag: no deletion"
  screen_has "posting save" && fail "run $tag: a save was taken with the deletion"
  screen_has "   before $(date +%d.%m.%y) Bread sales                    SRS    115.00     15.00 STD" ||
    fail "run $tag: the deleted line is not shown whole"
  screen_has "   after  (deleted)" || fail "run $tag: the line is not marked deleted"
  poll screen_has "print-run has ended" || fail "run $tag: more than a page"
  t send-keys -t menu Space
  wait_row 9 "Dates from"
  t send-keys -t menu Escape
  wait_row 4 "TORVALEN MAIN MENU"
  menu_quit "$tag"
done

echo "audit_trail: ok"
