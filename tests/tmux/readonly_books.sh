#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Books on a read-only directory: a read-only bind mount when run as root
# (whom file modes do not stop), the directory and its files made unwritable
# otherwise. The main menu says the books are on a read-only disk and marks
# itself read-only, posting is refused, the code list prints, the suite
# leaves with status 0, no I/O error appears and not a byte of the books
# changes.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torv01
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"
menu_quit 1

if [ "$(id -u)" = 0 ]; then
  unshare -m true 2>/dev/null || { echo "readonly_books: skipped (no mount namespace for a read-only bind as root)"; exit 0; }
  run="unshare -m sh -c \"mount --bind -o ro '$BOOKS' '$BOOKS' && cd '$BOOKS' && TORV_PRINTER='$WORK/printed' '$BUILD/bin/torvalen'\""
else
  trap 'chmod -R u+w "$BOOKS"; cleanup' EXIT  # the temporary directory must go
  chmod -R a-w "$BOOKS"
  run="cd '$BOOKS' && TORV_PRINTER='$WORK/printed' '$BUILD/bin/torvalen'"
fi
sums() { (cd "$BOOKS" && ls -la --time-style=+ . && md5sum -- *); }
before=$(sums)

PANE=menu
start -o "$WORK/out2" -r 2 "$run"
wait_row 25 "Press any key to continue"
t send-keys -t menu Space
wait_row 25 "Read-only: the books are on a read-only disk - Press any key"
t send-keys -t menu Space
wait_row 4 "Run Date Entry"
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU - READ-ONLY"
t send-keys -t menu 1 Enter
wait_row 25 "Read-only: the books are on a read-only disk - Press any key"
t send-keys -t menu Space
wait_row 25 "Type number or use cursor keys to select program"
menu_code_list menu "$WORK/printed"
row_has 4 "READ-ONLY" || fail "the menu is no longer read-only after the report"
menu_quit 2
grep -qaE "Error +[0-9]+ +occured" "$WORK/out2" && fail "an I/O error dialog appeared"
[ "$(sums)" = "$before" ] || fail "the books changed: $(diff <(echo "$before") <(sums))"

echo "readonly_books: ok"
