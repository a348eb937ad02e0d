#!/usr/bin/env bash
# The terminal is given back clean on every way out: a normal end (Ctrl+Q),
# kill -TERM, -INT and -ABRT (tty modes cooked again, main screen, cursor
# shown), a hang-up (modes only: the terminal is taken to be gone), and a
# suspend (kill -TSTP under job control) that resumes with a full repaint
# after fg.
set -u
BUILD=${1:?usage: terminal_restore.sh BUILD_DIR}
BIN="$BUILD/bin/torvdemo"
[ -x "$BIN" ] || { echo "FAIL: $BIN is not built"; exit 1; }
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
SOCK="torvtest$$"
WORK=$(mktemp -d)
t() { tmux -u -L "$SOCK" "$@"; }
cleanup() {
  tmux -L "$SOCK" kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- screen ---"
  t capture-pane -p -t demo 2>/dev/null
  exit 1
}
row() { t capture-pane -p -t demo | sed -n "${1}p"; }
wait_row() {
  local i
  for i in $(seq 1 50); do
    row "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  fail "row $1 never showed '$2' (it shows '$(row "$1")')"
}
wait_file() {
  local i
  for i in $(seq 1 50); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  fail "$2"
}
pane() { t display -p -t demo "$1"; }

# The demo runs under a script that notes its pid (the exec keeps it), then
# records the exit status and the tty modes the shell gets back.
cat >"$WORK/run.sh" <<RUN
#!/usr/bin/env bash
ulimit -c 0
bash -c 'echo \$\$ >"\$1"; exec "\$2"' _ "$WORK/pid" "$BIN"
echo \$? >"$WORK/rc"
stty -a >"$WORK/stty"
exec sleep 60
RUN
chmod +x "$WORK/run.sh"

# ending WAY STATUS: runs the demo, ends it by WAY, checks what is left.
ending() {
  local way=$1 status=$2
  rm -f "$WORK/pid" "$WORK/rc" "$WORK/stty"
  t -f /dev/null new-session -d -s demo -x 80 -y 25 "$WORK/run.sh"
  wait_row 25 "Press keys to see their notation"
  wait_file "$WORK/pid" "no pid"
  [ "$(pane '#{alternate_on}')" = 1 ] || fail "$way: not on the alternate screen while running"
  case $way in
    ctrl-q) t send-keys -t demo C-q ;;
    *) kill "-$way" "$(cat "$WORK/pid")" ;;
  esac
  wait_file "$WORK/stty" "$way: the demo did not end"
  [ "$(cat "$WORK/rc")" = "$status" ] || fail "$way: status $(cat "$WORK/rc"), wanted $status"
  local mode
  for mode in icanon echo isig icrnl opost; do
    grep -qE "(^| )$mode( |;|\$)" "$WORK/stty" || fail "$way: tty left without $mode: $(grep -o -- "-$mode" "$WORK/stty")"
  done
  if [ "$way" != HUP ]; then
    [ "$(pane '#{alternate_on}')" = 0 ] || fail "$way: still on the alternate screen"
    [ "$(pane '#{cursor_flag}')" = 1 ] || fail "$way: cursor left hidden"
  fi
  t kill-session -t demo
}

ending ctrl-q 0
ending TERM 143
ending INT 130
ending ABRT 134
ending HUP 129

# Suspend under an interactive shell with job control, then fg.
t -f /dev/null new-session -d -s demo -x 80 -y 25 \
  "env -i TERM=screen LANG=C.UTF-8 PATH=/usr/bin:/bin HOME='$WORK' bash --norc --noprofile -i"
t send-keys -t demo "PS1='P> '; bash -c 'echo \$\$ >$WORK/pid2; exec $BIN'" Enter
wait_row 25 "Press keys to see their notation"
wait_file "$WORK/pid2" "no pid"
kill -TSTP "$(cat "$WORK/pid2")"
for i in $(seq 1 50); do
  t capture-pane -p -t demo | grep -q "Stopped" && break
  sleep 0.1
done
t capture-pane -p -t demo | grep -q "Stopped" || fail "the shell did not see the demo stop"
[ "$(pane '#{alternate_on}')" = 0 ] || fail "stopped: still on the alternate screen"
[ "$(pane '#{cursor_flag}')" = 1 ] || fail "stopped: cursor hidden"
t send-keys -t demo fg Enter
wait_row 1 " ╔══════"
wait_row 25 "Press keys to see their notation"
[ "$(pane '#{alternate_on}')" = 1 ] || fail "resumed: not on the alternate screen"
t send-keys -t demo F1
wait_row 10 "Key:   ^; "
t send-keys -t demo C-q
for i in $(seq 1 50); do
  [ "$(pane '#{alternate_on}')" = 0 ] && break
  sleep 0.1
done
[ "$(pane '#{alternate_on}')" = 0 ] || fail "after the resumed demo ended: still on the alternate screen"
echo "terminal_restore: ok"
