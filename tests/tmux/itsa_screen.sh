#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# torv03's income-tax screen (VAT reports, item 5) in a real terminal,
# against the HMRC emulator: a company made now gets one receipt posted,
# torvmtd itsa login and setup sign in and keep the settings; the screen
# shows them, HMRC's obligations and the quarter's net figure with its
# account (under LANG=C too, 7-bit only), and under LANG=C sends it on Y:
# HMRC's receipt is kept in ITSA.001 and the emulator holds the figure.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torv03 torvmtd
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed: the HMRC emulator needs it"; exit 0; }
command -v curl >/dev/null || fail "curl is not installed"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BOOKS="$WORK/books"
mkdir -p "$BOOKS" "$WORK/config"
TODAYS_CHART=1

# The tax year, the quarter's end (standard quarters) of today and its number.
read -r YEAR TO TO_ISO QUARTER < <(python3 - <<'PY'
import datetime
d = datetime.date.today()
y = d.year if d >= datetime.date(d.year, 4, 6) else d.year - 1
ends = [datetime.date(y, 7, 5), datetime.date(y, 10, 5), datetime.date(y + 1, 1, 5), datetime.date(y + 1, 4, 5)]
end = next(e for e in ends if d <= e)
print("%d-%02d" % (y, (y + 1) % 100), end.strftime("%d%m%y"), end.isoformat(), ends.index(end) + 1)
PY
)

# A company made now, one receipt of 120.00 at 20 % today.
menu_start 1 Space
menu_create_company "Moorside Bakery"
post_open
wait_row 25 "Line 001 of 001"
post_receipt "Bread sales" 120
wait_row 25 "Line 002 of 002"
row_has 8 "20.00" || fail "the receipt's VAT is not 20.00: $(row 8)"
post_leave
menu_quit 1

python3 "$SOURCE/tests/hmrc/emulator.py" --port-file "$WORK/port" --lifetime 100 --today "$(date +%F)" \
  >/dev/null 2>"$WORK/emulator.err" &
EMU=$!
trap 'kill $EMU 2>/dev/null; cleanup' EXIT
wait_file "$WORK/port" "the emulator did not start (see its errors above)" || cat "$WORK/emulator.err"
BASE="http://127.0.0.1:$(cat "$WORK/port")"
(
  umask 077
  cat >"$WORK/config/hmrc.conf" <<CONF
client_id = torv-test-client
client_secret = torv-test-secret-0f3c9a
api_base = $BASE
auth_base = $BASE
redirect_port = 0
CONF
)
ENV="TORV_HMRC_CONFIG='$WORK/config/hmrc.conf' XDG_DATA_HOME='$WORK/data' DISPLAY= WAYLAND_DISPLAY="
MTD="$BUILD/bin/torvmtd"

PANE=mtd
# The pane's text with wrapped lines joined.
joined() { t capture-pane -p -J -t mtd; }
joined_has() { joined | grep -qF -- "$1"; }
start -o "$WORK/out2" -r 2 "cd '$BOOKS' && env $ENV '$MTD' itsa login"
poll screen_has "Waiting for the sign-in ..." || fail "itsa login does not wait for the sign-in"
URL=$(t capture-pane -p -J -t mtd | grep -o "$BASE/oauth/authorize?[^ ]*")
case $URL in *scope=read%3Avat%20write%3Avat%20read%3Aself-assessment%20write%3Aself-assessment*) ;;
  *) fail "the sign-in does not ask the income-tax scopes: $URL" ;; esac
curl -s -L -o "$WORK/page.html" "$URL" || fail "the sign-in page could not be fetched"
poll screen_has "Signed in to HMRC (sandbox) for VAT and income tax." || fail "itsa login did not end signed in"
check_status 2 0 "torvmtd itsa login"

start -o "$WORK/out3" -r 3 "cd '$BOOKS' && env $ENV '$MTD' itsa setup --nino AA123456A --vat-registered yes"
check_status 3 0 "torvmtd itsa setup"
joined_has "NINO AA123456A, business XAIS12345600001, quarters to the 5th from 6 April, VAT registered" ||
  fail "setup does not say what it kept: $(joined)"

TO_SHOWN=$(python3 -c "import datetime; print(datetime.date.fromisoformat('$TO_ISO').strftime('%d.%m.%y'))")
for lang in C.UTF-8 C; do
  menu_open "6$lang" "env $ENV LANG=$lang LC_ALL=$lang '$BUILD/bin/torvalen'"
  t send-keys -t menu 5 Enter
  wait_row 16 "5  Income tax: quarterly updates"
  row_has 25 "4 HMRC  5 Income Tax  Esc" || fail "$lang: the prompt does not offer item 5: $(row 25)"
  t send-keys -t menu 5
  wait_row 6 "AA123456A"
  row_has 7 "XAIS12345600001" || fail "$lang: no business: $(row 7)"
  row_has 9 "yes: the figures are net of VAT" || fail "$lang: VAT registration not shown: $(row 9)"
  t send-keys -t menu O
  wait_row 12 "Quarterly obligations from HMRC, tax year $YEAR:"
  wait_row $((13 + QUARTER)) "$QUARTER  " 
  row_has $((13 + QUARTER)) "to $TO_SHOWN" || fail "$lang: quarter $QUARTER does not end on $TO_SHOWN: $(row $((13 + QUARTER)))"
  t send-keys -t menu "$QUARTER"
  wait_row 5 "INCOME TAX UPDATE $YEAR QUARTER $QUARTER"
  screen_has "Lines that carry no category: none" || fail "$lang: the lines without a category are not said"
  t capture-pane -p -t menu | grep -qE '^   turnover +100\.00 *$' || fail "$lang: turnover is not 100.00"
  screen_has "1 SRS STANDARD RATE SALES: 1 line 100.00" || fail "$lang: the account behind the figure is not named"
  if [ "$lang" = C ]; then
    t send-keys -t menu Y
    wait_row 19 "HMRC accepted the update for $YEAR to $TO_SHOWN"
    wait_row 22 "The receipt is kept with the company's books"
    t send-keys -t menu Space
  else
    t send-keys -t menu Escape
  fi
  wait_row 12 "Quarterly obligations from HMRC"
  t send-keys -t menu Escape
  wait_row 6 "AA123456A"
  t send-keys -t menu Escape
  wait_row 16 "5  Income tax: quarterly updates"
  t send-keys -t menu Escape
  wait_row 4 "TORVALEN MAIN MENU"
  menu_quit "6$lang"
done
python3 -c 'import sys; sys.exit(any(b >= 0x80 for b in open(sys.argv[1], "rb").read()))' "$WORK/out6C" ||
  fail "LANG=C: bytes beyond ASCII reached the terminal"

python3 - "$BOOKS/ITSA.001" "$BASE" <<'PY' || fail "the receipt or HMRC's copy is not as sent"
import json, struct, sys, urllib.request
data = open(sys.argv[1], "rb").read()
assert len(data) == 1024, len(data)
r = data[512:]
assert r[:4] == b"ITR1", r[:4]
assert struct.unpack("<q", r[112:120])[0] == 10000, "turnover"
assert len(r[16:80].strip()) == 36, "correlation id"
kept = json.load(urllib.request.urlopen(sys.argv[2] + "/_emulator/itsa"))
assert len(kept) == 1 and kept[0]["body"]["periodIncome"]["turnover"] == 100.0, kept
PY
echo "itsa_screen: ok"
