#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The income-tax category of a nominal account in a real terminal, also
# under LANG=C: a new company's rent account shows its category on the
# particulars line; F2 opens the list of categories, one is taken and made
# disallowable, and byte 43 of the account's NOMINAL record holds it; the
# code list printed then names each account's category.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvtabs torv01
BOOKS="$WORK/books"
mkdir -p "$BOOKS"
TODAYS_CHART=1
export TORV_PRINTER="$WORK/print.out"

for lang in C.UTF-8 C; do
  rm -rf "$BOOKS" && mkdir -p "$BOOKS"
  PANE=menu
  start -o "$WORK/out1$lang" -r "1$lang" "cd '$BOOKS' && env LANG=$lang LC_ALL=$lang '$BUILD/bin/torvalen'"
  wait_row 25 "Press any key to continue"
  t send-keys -t menu Space
  menu_create_company "Moorside Bakery"
  t send-keys -t menu 3 Enter
  wait_row 4 "NOMINAL MAINTENANCE"
  t send-keys -t menu 2 0 5 Enter
  wait_row 23 "Income tax: premisesRunningCosts"

  t send-keys -t menu F2
  wait_row 6 "INCOME TAX CATEGORY OF 205 REN"
  wait_row 7 "now: premisesRunningCosts"
  row_has 21 "Enter Take   Esc Leave it as it is" || fail "$lang: no key line under the list: $(row 21)"
  # premisesRunningCosts is the eighth choice; one up is carVanTravelExpenses.
  t send-keys -t menu Up Enter
  wait_row 25 "carVanTravelExpenses: disallowable for income tax [Y/N]?"
  t send-keys -t menu Y
  wait_row 23 "Income tax: carVanTravelExpenses, disallowable"
  byte=$(od -An -tu1 -j $((204 * 64 + 43)) -N1 "$BOOKS/NOMINAL.001" | tr -d ' ')
  [ "$byte" = $((16 + 3 + 128)) ] || fail "$lang: byte 43 of account 205 is $byte"
  t send-keys -t menu Escape
  wait_row 4 "TORVALEN MAIN MENU"

  : >"$TORV_PRINTER"
  menu_code_list menu "$TORV_PRINTER"
  grep -qF "Income tax: carVanTravelExpenses, disallowable" "$TORV_PRINTER" ||
    fail "$lang: the code list does not name the rent account's category"
  grep -qF "Income tax: not set" "$TORV_PRINTER" ||
    fail "$lang: the code list does not show OTHER PAYMENTS as not set"
  menu_quit "1$lang"
  if [ "$lang" = C ]; then
    LC_ALL=C grep -q -P '[\x80-\xFF]' "$WORK/out1C" && fail "LANG=C: 8-bit bytes reached the terminal"
    grep -qF $'\e(0' "$WORK/out1C" || fail "LANG=C: the boxes were not drawn in the line-drawing set"
  fi
done

echo "tabs_income_tax: ok"
