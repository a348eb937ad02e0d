#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The terminal shows what the screen memory holds: box and block characters,
# the attribute colours (and the monochrome rules under NO_COLOR), the cursor
# place, and a notice instead of a garbled screen while the window is too
# small, with a full repaint once it is big enough again.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvdemo
BIN="$BUILD/bin/torvdemo"
row_e() { t capture-pane -e -p -t demo | sed -n "${1}p"; }

start "'$BIN'; sleep 60"
wait_row 25 "Press keys to see their notation"

# Box drawing and blocks (CP437 C9h, CDh, D1h, B3h, DBh, DFh).
wait_row 1 " ╔══════"
wait_row 1 "╤═══════════╤═══════╤══════════╗"
wait_row 2 "│ Cash Book │ v4.50 │ 20.12.26 ║"
wait_row 6 "          ╔════"
row 7 | grep -qF "║ █" || fail "no shadow block right of the box"
row 22 | grep -qF "▀▀▀▀▀▀▀▀" || fail "no shadow row under the box"
row 8 | grep -qF "┌────" || fail "no single-line box"

# Colours: banner letter a is black on red, the title letter f light cyan.
row_e 1 | grep -qE $'\e\\[(30m\e\\[41|30;41)m' || fail "banner is not black on red: $(row_e 1 | cat -v | cut -c1-60)"
row_e 4 | grep -qF $'\e[96mKEY DEMO' || fail "title is not light cyan: $(row_e 4 | cat -v)"
row_e 25 | grep -qE $'\e\\[(97m\e\\[41|97;41)m OVR' || fail "indicator is not bright white on red"

# The cursor stands after the notation of the last key.
cursor_at 22 9 "at start"
t send-keys -t demo F1
wait_row 10 "Key:   ^; "
cursor_at 24 9 "after F1"

# Too small: a notice, not a garbled screen; then a full repaint.
t resize-window -t demo -x 70 -y 20
wait_row 3 "at least 80 x 25"
row 1 | grep -qF "╔" && fail "the frame is still shown in a small window"
t resize-window -t demo -x 80 -y 25
wait_row 1 " ╔══════"
wait_row 10 "Key:   ^; "
wait_row 24 "════════════════════════════════════════════════════════════════════════════════"

# From the notice Esc asks as the main menu's leave does: N or Esc goes
# back to the notice (the program still runs, and has its screen again once
# the window is large enough), Y leaves the suite with status 0; Ctrl+C
# leaves with 130, the terminal given back clean; other keys are not taken.
for way in Escape:0 C-c:130; do
  start -r "${way%%:*}" "'$BIN'"
  wait_row 25 "Press keys to see their notation"
  t resize-window -t demo -x 60 -y 12
  wait_row 5 "Esc: leave"
  t send-keys -t demo x F1
  sleep 0.2
  row_has 3 "at least 80 x 25" || fail "a key other than Esc left the notice"
  if [ "${way%%:*}" = Escape ]; then
    for back in n Escape; do
      t send-keys -t demo Escape
      wait_row 5 "Leave: Are you sure [Y/N]?"
      t send-keys -t demo x
      sleep 0.2
      row_has 5 "Are you sure [Y/N]?" || fail "x answered the leave question"
      t send-keys -t demo "$back"
      wait_row 5 "Esc: leave"
      [ -e "$WORK/exit${way%%:*}" ] && fail "$back at the leave question ended the program"
    done
    # Larger again: the program's screen, and no question left over.
    t resize-window -t demo -x 80 -y 25
    wait_row 25 "Press keys to see their notation"
    t resize-window -t demo -x 60 -y 12
    wait_row 5 "Esc: leave"
    t send-keys -t demo Escape
    wait_row 5 "Leave: Are you sure [Y/N]?"
    t send-keys -t demo Y
  else
    t send-keys -t demo "${way%%:*}"
  fi
  check_clean "${way%%:*}" "${way##*:}" "${way%%:*} at the size notice"
done

# Monochrome: attributes only, no colours; letter h (0 on 7) is reverse video.
start "NO_COLOR=1 '$BIN'; sleep 60"
wait_row 25 "Press keys to see their notation"
wait_row 1 " ╔══════"
screen=$(t capture-pane -e -p -t demo)
if printf '%s' "$screen" | grep -qE $'\e\\[([0-9]*;)*(3[0-7]|4[0-7]|9[0-7]|10[0-7])(;[0-9]*)*m'; then
  fail "colour codes on a monochrome display"
fi
row_e 25 | grep -qE $'^\e\\[(0;)?7m(\e\\[[0-9;]*m)* +Press keys' || fail "message line is not reverse video: $(row_e 25 | cat -v)"
row_e 4 | grep -qE $'\e\\[1;4mKEY DEMO' || fail "title (9 on 0) is not bright underline: $(row_e 4 | cat -v)"
echo "terminal_screen: ok"
