#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Screens under LANG=C (7-bit output, lines through the terminal's
# line-drawing set) and with NO_COLOR: the menu and a posted line show their
# date, money and texts as plain characters, and only line and block glyphs
# are ever sent in the line-drawing set (tmux's capture with -e marks those
# cells between SO and SI).
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost
BOOKS="$WORK/books"
mkdir -p "$BOOKS"
menu_start 1 Space
menu_create_company "Moorside Bakery"
menu_quit 1
TODAY=$(date +%d.%m.%y)

# check_cells WHAT: every cell drawn in the line-drawing set is a DEC line,
# block or symbol letter; digits, "." and "-" there would show as arrows.
check_cells() {
  t capture-pane -p -e -t menu >"$WORK/cells"
  python3 - "$WORK/cells" <<'PY' || fail "$1: $(cat "$WORK/bad")"
import re, sys
text = open(sys.argv[1], 'rb').read().decode('latin-1')
text = re.sub(r'\x1b\[[0-9;]*m', '', text)
dec, bad, lines = False, [], 0
for ch in text:
    if ch == '\x0e': dec = True
    elif ch == '\x0f': dec = False
    elif ch == '\n': lines += 1
    elif dec and ch not in ' `afgjklmnqtuvwxyz{|}~':
        bad.append(repr(ch))
if bad:
    open(sys.argv[1].replace('cells', 'bad'), 'w').write('drawn as graphics: ' + ' '.join(bad[:20]))
    sys.exit(1)
if '\x0e' not in text:
    open(sys.argv[1].replace('cells', 'bad'), 'w').write('no line drawing at all')
    sys.exit(1)
PY
}

# run TAG LINE ENV...: the menu and receipt number LINE posted with the given settings.
run() {
  local tag=$1 line=$2
  shift 2
  menu_open "$tag" "env $* '$BUILD/bin/torvalen'"
  wait_row 2 "$TODAY"
  row_has 2 "Moorside Bakery" || fail "$tag: no company name on row 2"
  row_has 7 "[1] .. POST RECEIPTS/PAYMENTS" || fail "$tag: menu item 1 is not plain text"
  check_cells "$tag: main menu"
  post_open
  wait_row 25 "Line 00$line of 00$line"
  post_receipt "Bread sales" 115
  wait_row 25 "Line 00$((line + 1)) of 00$((line + 1))"
  for text in "$TODAY" "Bread sales" "115.00" "15.00"; do
    row_has 8 "$text" || fail "$tag: row 8 does not show '$text': $(row 8)"
  done
  row_has 22 "$((115 * line)).00" || fail "$tag: the totals line does not show $((115 * line)).00"
  check_cells "$tag: posting grid"
  post_leave
  menu_quit "$tag"
}

run 2 1 LANG=C LC_ALL=C
run 3 2 LANG=C LC_ALL=C NO_COLOR=1
echo "screen_lang_c: ok"
