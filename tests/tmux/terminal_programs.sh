#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Program life: a hand-over replaces the program by the next one, which starts
# on the same picture with the block and the keyboard flags and leaves no
# descriptor or variable behind; the shell runs on the normal screen with
# cooked modes and the program comes back repainted after exit.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvdemo
BIN="$BUILD/bin/torvdemo"

start "env SHELL=/bin/sh bash -c 'echo \$\$ >$WORK/pid; exec $BIN'; sleep 60"
wait_row 14 "hand-overs: 0)"   # started by hand: the empty block
wait_file "$WORK/pid" "no pid"
pid=$(cat "$WORK/pid")

# Hand-over: the new program has the block (count 1) and the INSERT flag.
t send-keys -t demo IC
wait_row 18 "INSERT flag: on "
t pipe-pane -t demo -O "cat >>'$WORK/out'"
t send-keys -t demo F2
wait_row 14 "hand-overs: 1)"
wait_row 18 "INSERT flag: on   keys read: 0 "
[ "$(pane '#{alternate_on}')" = 1 ] || fail "the hand-over left the alternate screen"
# The new program starts on the old picture: no clear, no full repaint.
grep -qaF $'\e[2J' "$WORK/out" && fail "the screen was cleared at the hand-over"
[ "$(wc -c <"$WORK/out")" -lt 1000 ] || fail "the hand-over sent $(wc -c <"$WORK/out") bytes, a repaint"
t pipe-pane -t demo
ls -l "/proc/$pid/fd" 2>/dev/null | grep -q memfd && fail "the hand-over descriptor is still open"
t send-keys -t demo F2
wait_row 14 "hand-overs: 2)"

# Shell: normal screen, cooked modes, no hand-over variable; back repainted.
t send-keys -t demo F3
wait_pane '#{alternate_on}' 0 "the shell runs on the alternate screen"
screen_has "Type exit to return." || fail "no shell notice"
t send-keys -t demo "stty -a >$WORK/stty; env >$WORK/env; exit" Enter
wait_row 1 " ╔══════"
wait_row 14 "hand-overs: 2)"
[ "$(pane '#{alternate_on}')" = 1 ] || fail "back from the shell: not on the alternate screen"
check_modes "$WORK/stty" "the shell"
grep -q TORV_HANDOVER "$WORK/env" && fail "the hand-over variable reached the shell"
t send-keys -t demo F1
wait_row 10 "Key:   ^; "   # keys work again after the shell
t send-keys -t demo C-q
wait_pane '#{alternate_on}' 0 "the demo did not end"
echo "terminal_programs: ok"
