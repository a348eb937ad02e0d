#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Keys typed in the terminal arrive in the suite's notation: function and
# cursor keys as "^" + scan code character, Enter, Ctrl+Enter (Ctrl+J),
# Backspace and Ctrl+Backspace, a lone Escape, Ctrl+C as an ordinary key,
# typed text through the code page, and Ins toggling the INSERT flag.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvdemo
BIN="$BUILD/bin/torvdemo"

start "'$BIN'; sleep 60"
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
