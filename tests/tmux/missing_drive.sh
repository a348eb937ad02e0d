#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A data drive that is not there at a start, in a real terminal: DATAPATH.TRV
# names Q:, first not mapped at all, then mapped to a directory that does
# not exist yet. The I/O error dialog names the open; Abort ends with the
# terminal clean and nothing made; the directory made from another shell
# and R carry on to the run date and the main menu.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit
BOOKS="$WORK/books"
SHARE="$WORK/share"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"
menu_quit 1
mv "$BOOKS/CONTROL" "$WORK/CONTROL"
printf 'Q:\r\n' >"$BOOKS/DATAPATH.TRV"
files_before=$(ls "$BOOKS" | sort)

# Not mapped: the dialog, and Abort.
PANE=menu
start -o "$WORK/out2" -r 2 "cd '$BOOKS' && unset TORV_DRIVE_Q && '$BUILD/bin/torvalen'"
wait_row 25 "Press any key to continue"
t send-keys -t menu Space
wait_row 23 "Error 71 occured while opening 'Q:CONTROL' for RANDOM in TORVALEN module."
wait_row 1 "Number  Mode    FileName   Handle  RecLen  FileLength"
row_has 25 "(A)bort, (R)etry, (I)gnore or (D)os Shell" || fail "no answers on row 25"
row_has 25 "<F1> Help" || fail "no F1 help on row 25"
t send-keys -t menu F1
wait_row 3 "A file could not be opened, read or written"
t send-keys -t menu F1
wait_row 1 "Number  Mode    FileName"
t send-keys -t menu A
wait_exit 2 "Abort on a drive that is not mapped"
[ "$(cat "$WORK/exit2")" != 0 ] || fail "Abort ended with status 0"
check_modes "$WORK/stty2" "Abort on a drive that is not mapped"
check_main_screen "Abort on a drive that is not mapped"
[ "$(ls "$BOOKS" | sort)" = "$files_before" ] || fail "a file was made in the books directory"

# Mapped to a directory that is not there yet: made meanwhile, then R.
start -o "$WORK/out3" -r 3 "cd '$BOOKS' && TORV_DRIVE_Q='$SHARE' '$BUILD/bin/torvalen'"
wait_row 25 "Press any key to continue"
t send-keys -t menu Space
wait_row 23 "Error 76 occured while opening 'Q:CONTROL' for RANDOM in TORVALEN module."
[ -e "$SHARE" ] && fail "the directory was made by the start"
mkdir "$SHARE"
t send-keys -t menu R
wait_row 23 "Error 53 occured while opening 'Q:CONTROL' for RANDOM in TORVALEN module."
[ -e "$SHARE/CONTROL" ] && fail "an empty system CONTROL was made"
cp "$WORK/CONTROL" "$SHARE/CONTROL"
t send-keys -t menu R
wait_row 9 "Enter Run Date - ["
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
wait_row 2 "Moorside Bakery"
menu_quit 3
cmp -s "$WORK/CONTROL" "$SHARE/CONTROL" || fail "the system CONTROL was changed"
echo "missing_drive: ok"
