#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The income-tax quarterly update in a real terminal, against the HMRC
# emulator: a company made now (its chart mapped to income-tax categories)
# gets one receipt posted through the screens; torvmtd itsa login signs in
# through the emulator's page, setup takes the business from HMRC's list,
# summary shows the quarter's net figure (also under LANG=C, 7-bit only),
# submit sends it and keeps HMRC's receipt in ITSA.001; the emulator holds
# the body with the figure posted.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen torvinit torvpost torvmtd
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed: the HMRC emulator needs it"; exit 0; }
command -v curl >/dev/null || fail "curl is not installed"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BOOKS="$WORK/books"
mkdir -p "$BOOKS" "$WORK/config"
TODAYS_CHART=1

# The tax year and the quarter's end (standard quarters) of today.
read -r YEAR TO TO_ISO < <(python3 - <<'PY'
import datetime
d = datetime.date.today()
y = d.year if d >= datetime.date(d.year, 4, 6) else d.year - 1
ends = [datetime.date(y, 7, 5), datetime.date(y, 10, 5), datetime.date(y + 1, 1, 5), datetime.date(y + 1, 4, 5)]
end = next(e for e in ends if d <= e)
print("%d-%02d" % (y, (y + 1) % 100), end.strftime("%d%m%y"), end.isoformat())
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

for lang in C.UTF-8 C; do
  start -o "$WORK/out4$lang" -r "4$lang" "cd '$BOOKS' && env $ENV LANG=$lang LC_ALL=$lang '$MTD' itsa summary --tax-year $YEAR --to $TO"
  check_status "4$lang" 0 "torvmtd itsa summary ($lang)"
  joined_has "From ${YEAR%-*}-04-06 to $TO_ISO, net of VAT (VAT registered)" || fail "$lang: no period line"
  joined | grep -qE '^  turnover +100\.00$' || fail "$lang: turnover is not 100.00: $(joined)"
  joined_has "1 SRS STANDARD RATE SALES: 1 line 100.00" || fail "$lang: the account behind the figure is not named"
done
if LC_ALL=C grep -q '[^[:print:][:space:]]' "$WORK/out4C"; then fail "LANG=C: bytes beyond ASCII were sent"; fi

start -o "$WORK/out5" -r 5 "cd '$BOOKS' && env $ENV '$MTD' itsa submit --tax-year $YEAR --to $TO --yes"
check_status 5 0 "torvmtd itsa submit"
joined_has "HMRC accepted the update for $YEAR to $TO_ISO" || fail "no acceptance line: $(joined)"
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
echo "mtd_itsa: ok"
