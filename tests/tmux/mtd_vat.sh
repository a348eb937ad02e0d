#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A VAT return sent to HMRC from the screens, against the emulator of
# tests/hmrc: a receipt posted into the last quarter that has ended; in
# main 5, item 4, the sign-in in the "browser" (the test fetches the address
# shown), the VAT registration number typed (a wrong one refused), the open
# obligations, the quarter's return with HMRC's declaration, sent on Y and
# filed with its receipt; the list of returns filed names it. Then under
# LANG=C the screen again, without the sent quarter. torvmtd shows the
# number and refuses to send the quarter again; torvexport --format mtd-vat
# prints the body HMRC holds.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torv03 torvmtd torvexport
command -v python3 >/dev/null || { echo "FAIL: python3 is not installed"; exit 1; }
command -v curl >/dev/null || { echo "FAIL: curl is not installed"; exit 1; }
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BOOKS="$WORK/books"
mkdir -p "$BOOKS"

# The emulator, its today the run date's; it ends with the test.
python3 "$SOURCE/tests/hmrc/emulator.py" --port-file "$WORK/port" --lifetime 120 --today "$(date +%F)" \
  >/dev/null 2>"$WORK/emulator.err" &
EMU=$!
trap 'kill $EMU 2>/dev/null; cleanup' EXIT
poll test -s "$WORK/port" || fail "the emulator did not start: $(cat "$WORK/emulator.err")"
BASE="http://127.0.0.1:$(cat "$WORK/port")"
mkdir -p -m 700 "$WORK/config"
export TORV_HMRC_CONFIG="$WORK/config/hmrc.conf" XDG_DATA_HOME="$WORK/data"
printf 'client_id = torv-test-client\nclient_secret = torv-test-secret-0f3c9a\napi_base = %s\nauth_base = %s\nredirect_port = 0\n' \
  "$BASE" "$BASE" >"$TORV_HMRC_CONFIG"
chmod 600 "$TORV_HMRC_CONFIG"

# The last quarter that has ended, and its period key at the emulator.
year=$(date +%Y) month=$(date +%-m)
q=$(( (month - 1) / 3 - 1 ))
[ "$q" -lt 0 ] && q=3 year=$((year - 1))
yy=$(printf %02d $((year % 100)))
key="${yy}A$((q + 1))"
from_dd="01.$(printf %02d $((3 * q + 1))).$yy"
to_dd=$(date -d "$year-$(printf %02d $((3 * q + 1)))-01 +3 months -1 day" +%d.%m.%y)
posted="15$(printf %02d $((3 * q + 2)))$yy"

menu_start 1 Space
menu_create_company "Moorside Bakery"
post_open
post_dated_receipt "$posted" "Bread" 120
post_leave

t send-keys -t menu 5 Enter
wait_row 8 "1  VAT report for a period"
row_has 14 "4  HMRC: obligations, send a return" || fail "main 5 has no HMRC item"
t send-keys -t menu 4
wait_row 7 "Connection to HMRC"
row_has 7 "sandbox, $BASE" || fail "the connection is not the emulator's"
row_has 8 "no: press S to sign in" || fail "signed in before signing in"

# Esc stops the wait for the browser; nothing is signed in.
t send-keys -t menu S
wait_row 25 "Waiting for the sign-in in the browser"
t send-keys -t menu Escape
wait_row 25 "Sign-in cancelled"
row_has 8 "no: press S to sign in" || fail "signed in after a cancelled sign-in"

# The sign-in: the address is on the screen; the browser is this test.
t send-keys -t menu S
wait_row 10 "Sign in to HMRC in a browser, at this address:"
wait_row 25 "Waiting for the sign-in in the browser"
url=$(t capture-pane -p -t menu | sed -n '12,20p' | sed 's/^   //; s/ *$//' | tr -d '\n')
case $url in "$BASE/oauth/authorize?"*) ;; *) fail "no sign-in address on the screen: $url" ;; esac
back=$(curl -s -o /dev/null -w '%{redirect_url}' "$url")
curl -s -o /dev/null "$back" || fail "the listener did not take the redirect $back"
wait_row 25 "Signed in to HMRC"
row_has 8 "yes; the sign-in lasts until" || fail "not shown as signed in"
[ "$(stat -c %a "$XDG_DATA_HOME/torvalen")" = 700 ] || fail "the tokens' directory is not 700"
for f in "$XDG_DATA_HOME"/torvalen/*; do
  [ "$(stat -c %a "$f")" = 600 ] || fail "$f is not 600"
done
! grep -rqs "access_token" "$BOOKS" || fail "a token in the books directory"

# The VAT registration number: one failing the check, then a good one.
t send-keys -t menu V
wait_row 25 "Enter the VAT registration number"
t send-keys -t menu -l "123456783"
t send-keys -t menu Enter
wait_row 25 "123456783 fails the check of VAT registration numbers"
t send-keys -t menu -l "GB123456782"
t send-keys -t menu Enter
wait_row 25 "VAT registration number 123456782 kept"
row_has 6 "123456782" || fail "the number is not shown"

# The open obligations; the quarter's return, its declaration, Y.
t send-keys -t menu O
wait_row 10 "Open obligations from HMRC:"
line=$(t capture-pane -p -t menu | grep -F "period key $key" | head -1)
[ -n "$line" ] || fail "HMRC's quarter $key is not listed"
n=$(echo "$line" | sed 's/^ *\([1-9]\).*/\1/')
echo "$line" | grep -qF "$from_dd to $to_dd" || fail "the quarter's dates: $line"
t send-keys -t menu "$n"
wait_row 6 "Period key $key"
row_has 6 "VAT return 1 for $from_dd to $to_dd" || fail "the return is not for the quarter's dates"
wait_row 21 "When you submit this VAT information you are making a legal declaration"
box1=$(row 8 | awk '{print $(NF)}')
t send-keys -t menu Y
wait_row 19 "Submitted to HMRC: period key $key, processed "
wait_row 25 "VAT return 1 is filed with HMRC's receipt - Press any key"
bundle=$(row 20 | grep -oE 'Form bundle [0-9]{12}' | grep -oE '[0-9]{12}')
[ -n "$bundle" ] || fail "no form bundle on the screen"
[ "$(stat -c %s "$BOOKS/VATFILED.001")" = 96 ] || fail "VATFILED.001 is not one record"
[ "$(stat -c %s "$BOOKS/VATRCPT.001")" = 256 ] || fail "VATRCPT.001 is not one receipt"
t send-keys -t menu Space
wait_row 10 "Open obligations from HMRC:"
! screen_has "period key $key" || fail "the quarter sent is still open at HMRC"
t send-keys -t menu Escape
wait_row 7 "Connection to HMRC"
t send-keys -t menu Escape
wait_row 8 "1  VAT report for a period"
t send-keys -t menu 3
wait_row 7 "1  $from_dd to $to_dd"
row_has 7 "HMRC $bundle" || fail "the list of returns filed does not name the form bundle"
t send-keys -t menu Escape
wait_row 8 "1  VAT report for a period"
t send-keys -t menu Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 1

# Under LANG=C: the same screen, 7-bit, and the quarter no longer open.
menu_open 2 "LANG=C LC_ALL=C '$BUILD/bin/torvalen'"
t send-keys -t menu 5 Enter
wait_row 8 "1  VAT report for a period"
t send-keys -t menu 4 O
wait_row 10 "Open obligations from HMRC:"
! screen_has "period key $key" || fail "LANG=C: the quarter sent is listed"
t send-keys -t menu Escape
wait_row 7 "Connection to HMRC"
t send-keys -t menu Escape Escape
wait_row 4 "TORVALEN MAIN MENU"
menu_quit 2
python3 -c 'import sys; sys.exit(any(b >= 128 for b in open(sys.argv[1], "rb").read()))' "$WORK/out2" ||
  fail "LANG=C: 8-bit bytes reached the terminal"

# torvmtd: the number kept, and the quarter not sent again.
[ "$(cd "$BOOKS" && "$BUILD/bin/torvmtd" vrn)" = 123456782 ] || fail "torvmtd vrn does not show the number"
status=0
(cd "$BOOKS" && "$BUILD/bin/torvmtd" submit --period-key "$key" --yes) >"$WORK/again.out" 2>"$WORK/again.err" ||
  status=$?
[ "$status" = 1 ] && grep -qF "not sent: the period is filed already as VAT return 1" "$WORK/again.err" ||
  fail "a second submission: status $status, $(cat "$WORK/again.err")"

# torvexport prints the body HMRC holds for the quarter.
f=${from_dd//./} to=${to_dd//./}
(cd "$BOOKS" && "$BUILD/bin/torvexport" --format mtd-vat --period-key "$key" --from "$f" --to "$to") \
  >"$WORK/body.json" || fail "torvexport --format mtd-vat failed"
grep -qF "{\"periodKey\":\"$key\",\"vatDueSales\":$box1," "$WORK/body.json" ||
  fail "the body's box 1 is not $box1: $(cat "$WORK/body.json")"
grep -qF '"finalised":true}' "$WORK/body.json" || fail "the body is not finalised: $(cat "$WORK/body.json")"

echo "mtd_vat: ok"
