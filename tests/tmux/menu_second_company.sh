#!/usr/bin/env bash
# A second company in a real terminal: created from the utility menu it
# becomes the current company at once; after a new start (which always opens
# the original company) it is chosen in the company selection, and the main
# menu's frame shows its name.
set -u
BUILD=$(cd "${1:?usage: menu_second_company.sh BUILD_DIR}" && pwd)
BIN="$BUILD/bin/torvalen"
for prog in torvalen torvinit; do
  [ -x "$BUILD/bin/$prog" ] || { echo "FAIL: $BUILD/bin/$prog is not built"; exit 1; }
done
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
SOCK="torvcomp$$"
WORK=$(mktemp -d)
BOOKS="$WORK/books"
mkdir -p "$BOOKS"
t() { tmux -u -L "$SOCK" "$@"; }
cleanup() {
  tmux -L "$SOCK" kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- screen ---"
  t capture-pane -p -t menu 2>/dev/null
  exit 1
}

row() { t capture-pane -p -t menu | sed -n "${1}p"; }

# Waits up to about 10 seconds for row $1 to contain the text $2.
wait_row() {
  local i
  for i in $(seq 1 100); do
    row "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  fail "row $1 never showed '$2' (it shows '$(row "$1")')"
}

# Waits for the program (and the shell line after it) to finish.
wait_exit() {
  local i
  for i in $(seq 1 100); do
    [ -s "$WORK/exit$1" ] && return 0
    sleep 0.1
  done
  fail "torvalen did not end ($2)"
}

# One run of torvalen in the books directory; afterwards the shell records
# the exit status and the terminal's modes, then waits. A tmux server that
# dies while it starts (seen now and then on a busy machine) is started again.
start() {
  local try
  for try in 1 2 3; do
    rm -f "$WORK/out$1"
    if t -f /dev/null new-session -d -s menu -x 80 -y 25 \
        "cd '$BOOKS' && '$BIN'; echo \$? >'$WORK/exit$1'; stty -a >'$WORK/stty$1'; sleep 60" \
        2>/dev/null &&
      t pipe-pane -t menu -O "cat >>'$WORK/out$1'" 2>/dev/null &&
      t has-session -t menu 2>/dev/null; then
      return 0
    fi
    tmux -L "$SOCK" kill-server >/dev/null 2>&1
    sleep 1
  done
  fail "tmux would not start a session"
}

# The terminal after the program: back on the main screen, cursor shown,
# line editing and echo on again.
check_clean() {
  [ "$(cat "$WORK/exit$1")" = 0 ] || fail "torvalen ended with status $(cat "$WORK/exit$1")"
  [ "$(t display -p -t menu '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
  [ "$(t display -p -t menu '#{cursor_flag}')" = 1 ] || fail "the cursor is hidden"
  for mode in icanon echo icrnl opost isig; do
    grep -qwE -- "$mode" "$WORK/stty$1" || fail "terminal mode $mode was not restored"
  done
  grep -qaF "Returning To DOS - Please Wait" "$WORK/out$1" ||
    fail "'Returning To DOS - Please Wait' never reached the terminal"
}

# First run: the disclaimer, the first company, its run date, the menu.
start 1
wait_row 25 "Press any key to continue"
t send-keys -t menu Space
wait_row 11 "COMPANY NAME :"
t send-keys -t menu -l "Moorside Bakery"
t send-keys -t menu Enter
wait_row 13 "DATA DRIVE   :"
t send-keys -t menu Enter
wait_row 4 "Run Date Entry"
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"

# Utility programs, create new company.
t send-keys -t menu 8 Enter
wait_row 4 "UTILITY PROGRAMS MENU"
wait_row 8 "[2] ...... CREATE NEW COMPANY"
t send-keys -t menu 2 Enter
wait_row 4 "Create Data Profiles"
wait_row 11 "COMPANY NAME :"
t send-keys -t menu -l "Harbour Cafe"
t send-keys -t menu Enter
wait_row 13 "DATA DRIVE   :"
t send-keys -t menu Enter
wait_row 4 "Run Date Entry"
wait_row 2 "Harbour Cafe"
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
wait_row 2 "Harbour Cafe"
[ -f "$BOOKS/CONTROL.002" ] || fail "CONTROL.002 was not created"
t send-keys -t menu Escape
wait_row 25 "Are you sure [Y/N]?"
t send-keys -t menu Y
wait_exit 1 "after Esc and Y"
check_clean 1
t kill-server

# A new start opens the original company; select the second one.
start 2
wait_row 25 "Press any key to continue"
t send-keys -t menu Space
wait_row 4 "Run Date Entry"
wait_row 2 "Moorside Bakery"
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
t send-keys -t menu 8 Enter
wait_row 4 "UTILITY PROGRAMS MENU"
t send-keys -t menu 1 Enter
wait_row 15 "S E L E C T   C O M P A N Y"
wait_row 16 "001 Moorside Bakery"
wait_row 17 "002 Harbour Cafe"
t send-keys -t menu Down Enter
wait_row 4 "TORVALEN MAIN MENU"
wait_row 2 "Harbour Cafe"
t send-keys -t menu Escape
wait_row 25 "Are you sure [Y/N]?"
t send-keys -t menu Y
wait_exit 2 "after Esc and Y"
check_clean 2

echo "menu_second_company: ok"
