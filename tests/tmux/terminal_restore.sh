#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The terminal is given back clean on every way out: a normal end (Ctrl+Q),
# kill -TERM, -INT, -ABRT and -HUP (tty modes cooked again, main screen,
# cursor shown), and a suspend (kill -TSTP under job control) that resumes with a full repaint
# after fg.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvdemo
BIN="$BUILD/bin/torvdemo"

# The demo runs under bash, which notes its pid (the exec keeps it); no core
# file is left by the abort.
run_demo="ulimit -c 0; bash -c 'echo \$\$ >\"\$1\"; exec \"\$2\"' _ '$WORK/pid' '$BIN'"

# ending WAY STATUS: runs the demo, ends it by WAY, checks what is left.
ending() {
  local way=$1 status=$2
  rm -f "$WORK/pid"
  start -r "$way" "$run_demo"
  wait_row 25 "Press keys to see their notation"
  wait_file "$WORK/pid" "no pid"
  pane_is '#{alternate_on}' 1 || fail "$way: not on the alternate screen while running"
  case $way in
    ctrl-q) t send-keys -t demo C-q ;;
    *) kill "-$way" "$(cat "$WORK/pid")" ;;
  esac
  check_status "$way" "$status" "$way"
  check_modes "$WORK/stty$way" "$way"
  check_main_screen "$way"
}

ending ctrl-q 0
ending TERM 143
ending INT 130
ending ABRT 134
ending HUP 129

# Suspend under an interactive shell with job control, then fg.
start "env -i TERM=screen LANG=C.UTF-8 PATH=/usr/bin:/bin HOME='$WORK' HISTFILE=/dev/null bash --norc --noprofile -i"
t send-keys -t demo "PS1='P> '; bash -c 'echo \$\$ >$WORK/pid2; exec $BIN'" Enter
wait_row 25 "Press keys to see their notation"
wait_file "$WORK/pid2" "no pid"
kill -TSTP "$(cat "$WORK/pid2")"
poll screen_has "Stopped" || fail "the shell did not see the demo stop"
check_main_screen "stopped"
t send-keys -t demo fg Enter
wait_row 1 " ╔══════"
wait_row 25 "Press keys to see their notation"
[ "$(pane '#{alternate_on}')" = 1 ] || fail "resumed: not on the alternate screen"
t send-keys -t demo F1
wait_row 10 "Key:   ^; "
t send-keys -t demo C-q
wait_pane '#{alternate_on}' 0 "after the resumed demo ended: still on the alternate screen"
echo "terminal_restore: ok"
