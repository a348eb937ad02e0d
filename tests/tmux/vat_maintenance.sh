#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The VAT program reached from the main menu in a real terminal: item 2
# lists the ten VAT rates; rate 3 gets a new description, written at once
# (checked in VATRATE.001); rate 4 changes from a date and keeps its
# history (VATHIST.001); Esc hands back to the main menu. Item 5, with
# printouts switched to the screen, previews the VAT report (the report
# menu's item 1) for all dates with the new description, offers another
# period, and the suite is left cleanly.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torv03
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

menu_start 1 Space
menu_create_company "Moorside Bakery"

t send-keys -t menu 2 Enter
wait_row 4 "VAT MAINTENANCE"
wait_row 10 "3   SP3    0.00 %  Spare    3"
wait_row 25 "Enter Amend"
t send-keys -t menu 3 Enter
wait_row 25 "Enter the VAT code label"
t send-keys -t menu Enter
wait_row 25 "Enter the rate as a percentage"
t send-keys -t menu Enter
wait_row 25 "Enter the description of the VAT rate"
t send-keys -t menu -l "Flour"
t send-keys -t menu Enter
wait_row 25 "VAT RATE 3 AMENDED"
wait_row 10 "3   SP3    0.00 %  Flour"

# Record 3 of VATRATE.001 holds the description at offsets 5..14.
desc=$(dd if="$BOOKS/VATRATE.001" bs=1 skip=$((2 * 32 + 5)) count=10 2>/dev/null)
[ "$desc" = "Flour     " ] || fail "VATRATE.001 rate 3 description is '$desc'"

# Rate 4 to 5.00 % from 1 July 2026: the history keeps 0.00 % before it.
t send-keys -t menu 4 Enter Enter
wait_row 25 "Enter the rate as a percentage"
t send-keys -t menu -l "5"
t send-keys -t menu Enter Enter
wait_row 25 "A new rate does not recompute lines already posted"
t send-keys -t menu Y
wait_row 25 "The date the new rate applies from"
t send-keys -t menu -l "010726"
t send-keys -t menu Enter
wait_row 25 "VAT RATE 4 AMENDED"
wait_row 11 "4   SP4    5.00 %"
wait_row 19 "Rate 4: 0.00 % from the start, 5.00 % from 01.07.26"
[ "$(stat -c %s "$BOOKS/VATHIST.001")" = 256 ] || fail "VATHIST.001 does not end at record 4"

t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"

t send-keys -t menu P Enter
wait_row 25 "PRINTOUTS TO SCREEN - Press any key"
t send-keys -t menu Space
t send-keys -t menu 5 Enter
wait_row 4 "VAT REPORT"
wait_row 8 "1  VAT report for a period"
t send-keys -t menu 1
wait_row 8 "Lines dated from"
t send-keys -t menu Enter Enter Enter
wait_row 4 "VAT REPORT"
wait_row 5 "ALL DATES"
wait_row 9 "OUTPUTS (RECEIPTS)"
wait_row 13 "3  SP3   0.00%   Flour"
# Page through the preview to the end of the print-run.
for i in 1 2 3 4 5 6; do
  row_has 23 "This print-run has ended" && break
  poll row_has 23 "Press any key" || fail "the preview never paused"
  t send-keys -t menu Space
  sleep 0.3
done
wait_row 23 "This print-run has ended - Press any key to continue"
screen_has "VAT RETURNS FILED" || fail "the preview did not end with the returns filed"
t send-keys -t menu Space
# Another period is offered; Esc leaves it, Esc the report menu.
wait_row 8 "Lines dated from"
t send-keys -t menu Escape
wait_row 8 "1  VAT report for a period"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 1

echo "vat_maintenance: ok"
