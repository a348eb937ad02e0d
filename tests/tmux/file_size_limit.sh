#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A file-size limit (ulimit -f) in a real terminal: saving a line fails with
# the I/O error dialog instead of killing the program; Abort ends it with the
# terminal given back clean and the books as before the line; the next start
# posts normally and leaves no journal behind.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"
menu_quit 1

# No file may grow at all: the hand-over to posting still works (it needs no
# file), the journal cannot be written.
menu_open 2 "(ulimit -f 0; exec '$BUILD/bin/torvalen')"
post_open
post_receipt "Bread sales" 115
poll screen_has "Error 61 occured while saving the update journal" || fail "no I/O error dialog for the write past the limit"
t send-keys -t menu A
check_clean 2 61 "Abort after a write past the file-size limit"
[ "$(stat -c %s "$BOOKS/TRAN.001")" = 0 ] || fail "a line reached TRAN.001 after Abort"
[ -e "$BOOKS/JOURNAL.001" ] && fail "a journal was put in place"

# Without the limit: the same line is saved, the unfinished draft is gone.
menu_open 3
post_open
post_receipt "Bread sales" 115
wait_row 25 "Line 002 of 002"
post_leave
menu_quit 3
[ "$(stat -c %s "$BOOKS/TRAN.001")" = 128 ] || fail "the line was not saved without the limit"
for f in JOURNAL.001 JOURNEW.001; do
  [ -e "$BOOKS/$f" ] && fail "$f was left behind"
done
echo "file_size_limit: ok"
