#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two terminals on one books directory. The first posts receipts; the second
# is told that the books are open in another session (by the process that
# now runs the posting program: the lock went with the hand-over), opens them
# read-only, is refused posting, prints the code list and leaves. The lock
# stays with the first terminal's run back in the main menu; once both have
# left, the data check is clean and every saved line is on file. A session
# killed with SIGKILL leaves no lock behind.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torv01 torvchck
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"

# The first terminal posts three receipts on page 1 of bank account 1.
post_open
for n in 1 2 3; do
  wait_row 25 "Line 00$n of 00$n"
  post_receipt "Bread sales $n" "11$n"
done
wait_row 25 "Line 004 of 004"

# second TAG: torvalen in the second terminal (session "second"), its exit
# status going to $WORK/exitTAG; the printer is a file.
second() {
  t kill-session -t second 2>/dev/null
  t new-session -d -s second -x 80 -y 25 \
    "cd '$BOOKS' && TORV_PRINTER='$WORK/printed' '$BUILD/bin/torvalen'; echo \$? >'$WORK/exit$1'; sleep 60"
  PANE=second
  wait_row 25 "Press any key to continue"
  t send-keys -t second Space
  wait_row 9 "Company 001: the books are open in another session"
}

# ended TAG WHAT: the run of second TAG ended with status 0.
ended() {
  wait_file "$WORK/exit$1" "$2 did not end"
  [ "$(cat "$WORK/exit$1")" = 0 ] || fail "$2 ended with status $(cat "$WORK/exit$1")"
}

# menu_open TAG: a run of torvalen in the first terminal up to its main menu.
menu_open() {
  menu_start "$1" Space
  wait_row 9 "Enter Run Date - ["
  t send-keys -t menu Enter
  wait_row 4 "TORVALEN MAIN MENU"
}

second 2
holder=$(row 10 | grep -oE 'process [0-9]+ on /dev/[a-z0-9/]+')
[ -n "$holder" ] || fail "who holds the books is not shown"
pid=$(echo "$holder" | awk '{print $2}')
[ "$(ps -o comm= -p "$pid")" = torvpost ] ||
  fail "the holder $pid is not the first terminal's posting program: $(ps -o comm= -p "$pid")"
row_has 12 "R    open them read-only, for viewing and reports" || fail "no read-only choice"
row_has 13 "Esc  go back" || fail "no way back"

# Read-only: the menu says so, posting is refused, the code list prints.
t send-keys -t second R
wait_row 4 "Run Date Entry"
t send-keys -t second Enter
wait_row 4 "TORVALEN MAIN MENU - READ-ONLY"
t send-keys -t second 1 Enter
wait_row 25 "Read-only: the books are open in another session - Press any key"
t send-keys -t second Space
wait_row 25 "Type number or use cursor keys to select program"
menu_code_list second "$WORK/printed"
row_has 4 "READ-ONLY" || fail "the menu is no longer read-only after the report"
t send-keys -t second Escape
wait_row 25 "Are you sure [Y/N]?"
t send-keys -t second Y
ended 2 "the second terminal"

# The first terminal goes back to the main menu (posting hands over to it):
# the books are still its own, and Esc at the box ends the other run.
PANE=menu
post_leave
second 3
t send-keys -t second Escape
ended 3 "the third run, after Esc at the box"
PANE=menu
menu_quit 1

# Both have left: the data check is clean and the three lines are on file.
menu_open 4
t send-keys -t menu 8 Enter
wait_row 4 "UTILITY PROGRAMS MENU"
t send-keys -t menu 4 Enter
wait_row 4 "DATA INTEGRITY CHECK"
wait_row 5 "No problems were found in the page and transaction files."
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 4
tran=$(ls "$BOOKS" | grep -i '^tran\.001$')
for n in 1 2 3; do
  grep -qaF "Bread sales $n" "$BOOKS/$tran" || fail "line $n is not in the transaction file"
done

# A session killed outright leaves no lock behind: the next opens the books.
menu_open 5
menu_pid=$(pgrep -P "$(pane '#{pane_pid}')" torvalen)
[ -n "$menu_pid" ] || fail "no torvalen process in the first terminal"
kill -9 "$menu_pid"
wait_exit 5 "the killed run"
t kill-session -t second 2>/dev/null
t new-session -d -s second -x 80 -y 25 "cd '$BOOKS' && '$BUILD/bin/torvalen'; sleep 60"
PANE=second
wait_row 25 "Press any key to continue"
t send-keys -t second Space
wait_row 9 "Enter Run Date - ["
screen_has "another session" && fail "the killed session's lock was left behind"

echo "two_sessions: ok"
