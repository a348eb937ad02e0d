#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# torvmtd against the HMRC emulator in a real terminal: login prints the
# sign-in page's address and waits; the page, fetched here as a browser
# would, sends the code back to torvmtd's loopback listener; the tokens are
# kept 0600 outside the books; obligations then lists the open periods, also
# under LANG=C; an error of HMRC's is status 1 with its message; on a desktop
# the page goes to xdg-open; nothing is written to the books directory and no
# token reaches the terminal.
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvmtd
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed: the HMRC emulator needs it"; exit 0; }
command -v curl >/dev/null || fail "curl is not installed"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BOOKS="$WORK/books"
mkdir -p "$BOOKS" "$WORK/config"

python3 "$SOURCE/tests/hmrc/emulator.py" --port-file "$WORK/port" --lifetime 100 --today 2027-01-04 \
  >/dev/null 2>"$WORK/emulator.err" &
EMU=$!
trap 'kill $EMU 2>/dev/null; cleanup' EXIT
wait_file "$WORK/port" "the emulator did not start: $(cat "$WORK/emulator.err")"
BASE="http://127.0.0.1:$(cat "$WORK/port")"
umask 077
cat >"$WORK/config/hmrc.conf" <<CONF
client_id = torv-test-client
client_secret = torv-test-secret-0f3c9a
api_base = $BASE
auth_base = $BASE
redirect_port = 0
CONF
ENV="TORV_HMRC_CONFIG='$WORK/config/hmrc.conf' XDG_DATA_HOME='$WORK/data' DISPLAY= WAYLAND_DISPLAY="
MTD="$BUILD/bin/torvmtd"

PANE=mtd
start -o "$WORK/out1" -r 1 "cd '$BOOKS' && env $ENV '$MTD' login"
poll screen_has "Waiting for the sign-in (at most 5 minutes) ..." || fail "login does not wait for the sign-in"
row_has 1 "Sign in to HMRC (sandbox) in a browser, at this address:" || fail "no sign-in line"
# The address wraps over the 80 columns; -J joins it again.
URL=$(t capture-pane -p -J -t mtd | grep -o "$BASE/oauth/authorize?[^ ]*")
[ -n "$URL" ] || fail "no sign-in address on the screen"
case $URL in *code_challenge_method=S256*redirect_uri=* | *redirect_uri=*code_challenge_method=S256*) ;;
  *) fail "the address asks no PKCE code or redirect: $URL" ;; esac
curl -s -L -o "$WORK/page.html" "$URL" || fail "the sign-in page could not be fetched"
grep -q "has reached TORVALEN" "$WORK/page.html" || fail "the listener did not answer: $(cat "$WORK/page.html")"
poll screen_has "Signed in to HMRC (sandbox). The sign-in lasts 18 months." || fail "login did not end signed in"
check_status 1 0 "torvmtd login"
TOKENS="$WORK/data/torvalen/hmrc-sandbox-tokens.json"
[ "$(stat -c %a "$TOKENS")" = 600 ] || fail "the token file is not 0600: $(stat -c %a "$TOKENS")"
[ "$(stat -c %a "$WORK/data/torvalen")" = 700 ] || fail "the data directory is not 0700"

start -o "$WORK/out2" -r 2 "cd '$BOOKS' && env $ENV '$MTD' obligations --vrn 123456789 --status O"
check_status 2 0 "torvmtd obligations"
row_has 1 "Period key  Start       End         Due         Status     Received" || fail "no heading"
row_has 4 "26A4        2026-10-01  2026-12-31  2027-02-07  open" || fail "26A4 not listed"
row_has 7 "#001        2026-01-01  2026-12-31  2027-02-07  open" || fail "#001 not listed"

start -o "$WORK/out3" -r 3 "cd '$BOOKS' && env $ENV LANG=C LC_ALL=C '$MTD' obligations --vrn 123456789 --from 2026-10-01 --to 2026-12-31"
check_status 3 0 "torvmtd obligations under LANG=C"
row_has 2 "26A4        2026-10-01  2026-12-31  2027-02-07  open" || fail "LANG=C: 26A4 not listed"
if LC_ALL=C grep -q '[^[:print:][:space:]]' "$WORK/out3"; then fail "LANG=C: bytes beyond ASCII were sent"; fi

start -o "$WORK/out4" -r 4 "cd '$BOOKS' && env $ENV TORV_HMRC_TEST_SCENARIO=INVALID_VRN '$MTD' view --vrn 123456789 --period-key 26A4"
check_status 4 1 "torvmtd view refused"
wait_row 1 "torvmtd: HMRC says the VAT registration number is not valid: check the company's"

# On a desktop the page opens by itself: an xdg-open of the test's own, as
# the browser, fetches it.
mkdir -p "$WORK/bin"
cat >"$WORK/bin/xdg-open" <<'OPEN'
#!/bin/sh
echo "$1" >"$(dirname "$0")/opened"
curl -s -L -o /dev/null "$1"
OPEN
chmod +x "$WORK/bin/xdg-open"
before=$(cat "$TOKENS")
start -o "$WORK/out5" -r 5 "cd '$BOOKS' && env $ENV DISPLAY=:99 PATH='$WORK/bin':\$PATH '$MTD' login"
check_status 5 0 "torvmtd login on a desktop"
poll screen_has "Signed in to HMRC (sandbox)." || fail "login on a desktop did not end signed in"
grep -q "^$BASE/oauth/authorize?" "$WORK/bin/opened" || fail "xdg-open was not given the sign-in page"
[ "$(cat "$TOKENS")" != "$before" ] || fail "the second sign-in kept no new tokens"

left=$(ls -A "$BOOKS")
[ -z "$left" ] || fail "files were written to the books directory: $left"
for secret in torv-test-secret-0f3c9a $(python3 -c "import json,sys; t=json.load(open(sys.argv[1])); print(t['access_token'], t['refresh_token'])" "$TOKENS"); do
  if cat "$WORK"/out? | grep -qF "$secret"; then fail "a secret reached the terminal"; fi
done
echo "mtd_login: ok"
