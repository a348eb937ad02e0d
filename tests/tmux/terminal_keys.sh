#!/usr/bin/env bash
# Keys typed in the terminal arrive in the suite's notation: function and
# cursor keys as "^" + scan code character, Enter, Ctrl+Enter (Ctrl+J),
# Backspace and Ctrl+Backspace, a lone Escape, Ctrl+C as an ordinary key,
# typed text through the code page, and Ins toggling the INSERT flag.
set -u
BUILD=${1:?usage: terminal_keys.sh BUILD_DIR}
BIN="$BUILD/bin/torvdemo"
[ -x "$BIN" ] || { echo "FAIL: $BIN is not built"; exit 1; }
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
SOCK="torvtest$$"
t() { tmux -u -L "$SOCK" "$@"; }
cleanup() { tmux -L "$SOCK" kill-server >/dev/null 2>&1; }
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

t -f /dev/null new-session -d -s demo -x 80 -y 25 "'$BIN'; sleep 60"
wait_row 18 "keys read: 0 "

count=0
# press KEY... NOTATION CODES: sends the key, waits until the demo has read
# one more key, then checks rows 10 and 11.
press() {
  local notation=$1 codes=$2
  shift 2
  t send-keys -t demo "$@"
  count=$((count + 1))
  wait_row 18 "keys read: $count "
  row 10 | grep -qF -- "Key:   $notation " || fail "'$*' read as '$(row 10)', wanted '$notation'"
  row 11 | grep -qF -- "Codes: $codes " || fail "'$*' has codes '$(row 11)', wanted '$codes'"
}

press '^;' '94 59' F1
press '^D' '94 68' F10
press '^H' '94 72' Up
press '^P' '94 80' Down
press '^K' '94 75' Left
press '^M' '94 77' Right
press '^G' '94 71' Home
press '^O' '94 79' End
press '^I' '94 73' PPage
press '^Q' '94 81' NPage
press '^S' '94 83' DC
press '^s' '94 115' C-Left
press '^t' '94 116' C-Right
press '^ 13' '94 13' Enter
press '^ 10' '94 10' C-j
press '^ 8' '94 8' BSpace
press '^ 127' '94 127' -H 08
press '^ 9' '94 9' Tab
press '^ 27' '94 27' Escape
press '^ 3' '94 3' C-c
press 'a' '97' a
press '£' '156' -l '£'
press 'é' '130' -l 'é'

wait_row 18 "INSERT flag: off"
press '^R' '94 82' IC
wait_row 18 "INSERT flag: on "
press '^R' '94 82' IC
wait_row 18 "INSERT flag: off"

# A character the code page lacks is dropped, not delivered.
t send-keys -t demo -l '€'
press 'z' '122' z
echo "terminal_keys: ok"
