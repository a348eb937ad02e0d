#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The cash book sent to the printer by the real programs: with the printer
# mapped to a file, P on the page selection writes the page headings and the
# list of unused pages of a new company there, line for line, and the
# selection screen comes back. Without any printer (and the automatic
# printer test of a new company on), the same print goes to the screen
# preview instead, the message line says there is no printer command, and
# nothing more reaches the file. A printer command that is not there, or
# that cannot print (lp without a default destination), is named in its own
# words: not on-line when it fails at once, so the print is shown on the
# screen; "Not printed" when it fails after taking the print. A report
# directory (TORV_REPORTS) that is not there is offered to be made.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torv01
BOOKS="$WORK/books"
PRINTER="$WORK/printer.txt"
mkdir -p "$BOOKS"

# run TAG SETTINGS: torvalen in $BOOKS with the shell assignments SETTINGS
# in front of it, as menu_start does otherwise.
run() {
  PANE=menu
  start -o "$WORK/out$1" -r "$1" "cd '$BOOKS' && $2 '$BUILD/bin/torvalen'"
  wait_row 25 "Press any key to continue"
}

run 1 "TORV_PRINTER='$PRINTER'"
t send-keys -t menu Space
menu_create_company "Moorside Bakery"
t send-keys -t menu 4 Enter
wait_row 4 "PRINT TORVALEN - PAGE SELECTION"
t send-keys -t menu P
wait_row 25 "Do you wish to include block banking totals [Y/N] ? N"
t send-keys -t menu Enter
wait_row 25 "(S)elect accounts to print"
wait_file "$PRINTER" "nothing was printed"

# Plain printer: no page-start or double-width codes; "~C~" lines centred
# on 80 columns, the page number from column 73, the empty fifth heading;
# every line ends in CR LF, as a printer fed raw needs, and the page in a
# form feed, so that the next print starts a sheet of its own.
expected="$WORK/expected.txt"
{
  printf '%32sMOORSIDE BAKERY\r\n' ''
  printf 'DD.MM.YY%64sPage 001\r\n' ''
  printf '%30sLIST OF UNUSED PAGES\r\n' ''
  printf '%080d\r\n' 0 | tr 0 -
  printf '\r\n'
  for group in BANK CASH; do
    for n in 1 2 3 4 5; do printf '%28s%s ACCOUNT %d : PAGE 1\r\n' '' "$group" "$n"; done
  done
  printf '\f'
} >"$expected"
sed -E '2s/^[0-9]{2}\.[0-9]{2}\.[0-9]{2}/DD.MM.YY/' "$PRINTER" >"$WORK/printed.txt"
diff "$expected" "$WORK/printed.txt" >"$WORK/diff.txt" ||
  fail "the printed cash book differs: $(cat "$WORK/diff.txt")"

t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 1

# print_to_screen TAG SETTINGS SAID: a print with SETTINGS goes to the
# preview (the same report), the message line saying SAID while it is on show.
print_to_screen() {
  run "$1" "$2"
  t send-keys -t menu Enter
  wait_row 4 "Run Date Entry"
  t send-keys -t menu Enter
  wait_row 4 "TORVALEN MAIN MENU"
  t send-keys -t menu 4 Enter
  wait_row 4 "PRINT TORVALEN - PAGE SELECTION"
  t send-keys -t menu P
  wait_row 25 "Do you wish to include block banking totals [Y/N] ? N"
  t send-keys -t menu Enter
  wait_row 2 "MOORSIDE BAKERY"
  wait_row 3 "Page 001"
  wait_row 4 "LIST OF UNUSED PAGES"
  wait_row 16 "CASH ACCOUNT 5 : PAGE 1"
  wait_row 25 "$3"
  wait_row 23 "This print-run has ended - Press any key to continue"
  t send-keys -t menu Space
  wait_row 4 "PRINT TORVALEN - PAGE SELECTION"
  t send-keys -t menu Escape
  wait_row 4 "TORVALEN MAIN MENU"
  menu_quit "$1"
}

# No printer anywhere: not ready, so the preview shows the same report.
printed_before=$(wc -c <"$PRINTER")
print_to_screen 2 "PATH=/nonexistent" "no printer command: install CUPS (lp) or set TORV_PRINTER"
[ "$(wc -c <"$PRINTER")" = "$printed_before" ] || fail "the print reached the printer file"

# A printer command that is not there is named.
print_to_screen 3 "TORV_PRINTER='|nosuchcmd -d office'" \
  "TORV_PRINTER: printer command nosuchcmd not found"

# lp with CUPS but no default printer: it says so at once, and the print is
# shown on the screen as for a printer that is not on-line.
mkdir -p "$WORK/bin"
LP="$WORK/bin/lp"
printf '#!/bin/sh\necho "lp: Error - No default destination." >&2\nexit 1\n' >"$LP"
chmod +x "$LP"
print_to_screen 4 "PATH='$WORK/bin':\$PATH" \
  "Printer not ready: lp: Error - No default destination."

# A command that takes the print and then fails: its words once the print
# has ended, not the I/O error dialog.
printf '#!/bin/sh\ncat >"%s"\necho "lp: Error - No default destination." >&2\nexit 1\n' \
  "$WORK/taken.txt" >"$LP"
run 5 "PATH='$WORK/bin':\$PATH"
t send-keys -t menu Enter
wait_row 4 "Run Date Entry"
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
t send-keys -t menu 4 Enter
wait_row 4 "PRINT TORVALEN - PAGE SELECTION"
t send-keys -t menu P
wait_row 25 "Do you wish to include block banking totals [Y/N] ? N"
t send-keys -t menu Enter
wait_row 25 "Not printed: lp: Error - No default destination. - Press any key"
screen_has "occured while" && fail "the I/O error dialog came up"
grep -qF "LIST OF UNUSED PAGES" "$WORK/taken.txt" || fail "the command was not given the print"
t send-keys -t menu Space
wait_row 25 "(S)elect accounts to print"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 5

# The text file as the printer (utility 3, A, through to the printer list),
# and TORV_REPORTS naming a directory that is not there yet.
run 6 "TORV_REPORTS='$WORK/new/reports'"
t send-keys -t menu Enter
wait_row 4 "Run Date Entry"
t send-keys -t menu Enter
wait_row 4 "TORVALEN MAIN MENU"
sleep 0.5  # the menu drops keys typed while it is drawn
t send-keys -t menu BSpace 8 Enter
wait_row 4 "UTILITY PROGRAMS MENU"
t send-keys -t menu BSpace 3 Enter
wait_row 25 "Press [A] to amend"
t send-keys -t menu A
for i in 1 2 3 4; do
  sleep 0.2
  t send-keys -t menu Escape
done
wait_row 25 "Press [C] - Colour screen or [M] - Mono screen"
t send-keys -t menu Enter
wait_row 25 "NUM LOCK is automatically switched on"
t send-keys -t menu Enter
wait_row 25 "Automatically displays on screen if printer not on-line"
t send-keys -t menu Enter
wait_row 25 "Type number to select printer"
t send-keys -t menu BSpace BSpace 6 Enter
wait_row 20 "PRINTER SELECTED: Text file"
t send-keys -t menu Escape
wait_row 4 "UTILITY PROGRAMS MENU"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
sleep 0.5
t send-keys -t menu BSpace 4 Enter
wait_row 4 "PRINT TORVALEN - PAGE SELECTION"
t send-keys -t menu P
wait_row 25 "Do you wish to include block banking totals [Y/N] ? N"
t send-keys -t menu Enter
wait_row 25 "No directory "
wait_row 25 "/new/reports (TORV_REPORTS): create it [Y/N]?"
screen_has "occured while" && fail "the I/O error dialog came up for the report directory"
t send-keys -t menu Y
wait_row 25 "Written: "
ls "$WORK/new/reports"/cash-book*moorside-bakery*.txt >/dev/null 2>&1 ||
  fail "no report file in the new directory: $(ls -R "$WORK/new" 2>&1)"
t send-keys -t menu Space
wait_row 25 "(S)elect accounts to print"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 6

echo "reports_printer: ok"
