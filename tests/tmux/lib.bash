# SPDX-License-Identifier: GPL-3.0-or-later
# Scaffolding shared by the end-to-end tests in tests/tmux/*.sh, which source
# it: build checks, a private tmux server in a temporary directory removed on
# exit, polling helpers that show the screen when a check fails, and the
# checks that a program gave the terminal back clean.
#
#   . "$(dirname "$0")/lib.bash"
#   setup "${1-}" torvdemo      # BUILD_DIR from the command line, programs needed
#   PANE=demo                   # the session the helpers look at (default: demo)
#   start -r 1 "'$BUILD/bin/torvdemo'"
#   wait_row 25 "Press keys"

set -u

PANE=demo
# How long every wait_* helper polls before it fails.
WAIT_SECONDS=10

# setup BUILD_DIR PROG...: checks that each PROG is built in BUILD_DIR/bin and
# that tmux is installed, then sets BUILD (absolute), WORK (an empty directory
# for the test's own files) and a private tmux socket directory. All of it,
# the tmux server included, goes when the script ends, also on a signal.
setup() {
  TEST_NAME=$(basename "$0" .sh)
  [ -n "${1-}" ] || { echo "FAIL: usage: $TEST_NAME.sh BUILD_DIR"; exit 1; }
  [ -d "$1" ] || { echo "FAIL: $TEST_NAME: no build directory $1"; exit 1; }
  BUILD=$(cd "$1" && pwd)
  shift
  local prog
  for prog in "$@"; do
    [ -x "$BUILD/bin/$prog" ] || { echo "FAIL: $BUILD/bin/$prog is not built"; exit 1; }
  done
  command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }

  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  # NO_COLOR would change what the programs draw, and a test run from inside
  # tmux must not reach the user's own server.
  unset NO_COLOR TMUX TMUX_PANE
  ROOT=$(mktemp -d "${TMPDIR:-/tmp}/torv.XXXXXX") || { echo "FAIL: no temporary directory"; exit 1; }
  WORK="$ROOT/work"
  # A socket directory of its own: no stale socket of an earlier, killed run
  # and no other test's server can be met there.
  export TMUX_TMPDIR="$ROOT/tmux"
  mkdir -m 700 "$WORK" "$TMUX_TMPDIR"
  SOCK=
  SERVERS=0
  trap cleanup EXIT
  trap 'exit 1' HUP INT TERM
}

# The pane's programs get a hang-up from kill-server and may still write a
# file (a shell its history) while the directory goes, so removal is retried.
cleanup() {
  [ -n "$SOCK" ] && tmux -L "$SOCK" kill-server >/dev/null 2>&1
  local i
  for i in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$ROOT" 2>/dev/null && return 0
    sleep 0.1
  done
  rm -rf "$ROOT"
}

# t ARGS...: a tmux command to the current server. -f /dev/null keeps the
# user's configuration out of any server this starts.
t() { tmux -u -f /dev/null -L "$SOCK" "$@"; }

# fail MESSAGE: reports the failure with the current screen and ends the test.
fail() {
  echo "FAIL: $TEST_NAME: $*"
  echo "--- screen ---"
  [ -n "$SOCK" ] && t capture-pane -p -t "$PANE" 2>/dev/null
  exit 1
}

# start [-o FILE] [-r TAG] COMMAND: ends the current tmux server and starts a
# new one with a single 80x25 session $PANE running the shell command COMMAND.
#   -o FILE  copies everything the pane's program writes into FILE, which
#            is emptied first.
#   -r TAG   after COMMAND the pane's shell writes `stty -a` to $WORK/sttyTAG,
#            then COMMAND's exit status to $WORK/exitTAG (last, so a present
#            exit file means both are complete), and keeps the pane open.
# Every start uses a socket name never used before: a server told to quit
# keeps listening for a moment while it shuts down, and a new-session sent to
# the old name then reaches the dying server and fails with "server exited
# unexpectedly". Should a start fail anyway, it is tried again.
start() {
  local out= tag= have_tag= OPTIND=1 opt
  while getopts o:r: opt; do
    case $opt in
      o) out=$OPTARG ;;
      r) tag=$OPTARG have_tag=1 ;;
      *) fail "start: bad option" ;;
    esac
  done
  shift $((OPTIND - 1))
  local cmd=$1
  if [ -n "$have_tag" ]; then
    cmd="$cmd; s=\$?; stty -a >'$WORK/stty$tag'; echo \$s >'$WORK/exit$tag'; sleep 60"
  fi
  local try err=
  for try in 1 2 3; do
    [ -n "$SOCK" ] && tmux -L "$SOCK" kill-server >/dev/null 2>&1
    SERVERS=$((SERVERS + 1))
    SOCK="torv$SERVERS"
    [ -n "$out" ] && rm -f "$out"
    if err=$(t new-session -d -s "$PANE" -x 80 -y 25 "$cmd" 2>&1) &&
      { [ -z "$out" ] || err=$(t pipe-pane -t "$PANE" -O "cat >>'$out'" 2>&1); } &&
      err=$(t has-session -t "$PANE" 2>&1); then
      return 0
    fi
    echo "note: $TEST_NAME: tmux start $try failed: $err"
    sleep 1
  done
  fail "tmux would not start a session: $err"
}

# poll COMMAND...: runs COMMAND every tenth of a second until it succeeds;
# false once WAIT_SECONDS have gone by without success.
poll() {
  local i
  for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# row N: the text of screen row N (1-based).
row() { t capture-pane -p -t "$PANE" | sed -n "${1}p"; }
row_has() { row "$1" | grep -qF -- "$2"; }
screen_has() { t capture-pane -p -t "$PANE" | grep -qF -- "$1"; }

# wait_row N TEXT: waits for row N to contain TEXT.
wait_row() {
  poll row_has "$1" "$2" || fail "row $1 never showed '$2' (it shows '$(row "$1")')"
}

# pane FORMAT: a tmux format of the pane, e.g. '#{alternate_on}'.
pane() { t display -p -t "$PANE" "$1"; }
pane_is() { [ "$(pane "$1")" = "$2" ]; }

# wait_pane FORMAT VALUE MESSAGE: waits for FORMAT to read VALUE.
wait_pane() {
  poll pane_is "$1" "$2" || fail "$3 ($1 is '$(pane "$1")', wanted '$2')"
}

# cursor_at X Y WHY: waits for the cursor to stand at 0-based column X, row Y.
cursor_at() {
  poll pane_is '#{cursor_x},#{cursor_y}' "$1,$2" ||
    fail "cursor at $(pane '#{cursor_x},#{cursor_y}'), wanted $1,$2 (0-based x,y) $3"
}

# wait_file FILE MESSAGE: waits for FILE to exist with some content.
wait_file() { poll test -s "$1" || fail "$2"; }

# wait_exit TAG WHAT: waits for the run started with -r TAG to end; its
# status is then in $WORK/exitTAG.
wait_exit() { wait_file "$WORK/exit$1" "$2: the program did not end"; }

# check_status TAG WANT WHAT: the run started with -r TAG ended with WANT.
check_status() {
  wait_exit "$1" "$3"
  local got
  got=$(cat "$WORK/exit$1")
  [ "$got" = "$2" ] || fail "$3: ended with status $got, wanted $2"
}

# check_modes FILE WHAT [MODE...]: the `stty -a` listing in FILE has each
# MODE switched on (listed bare, not as -MODE); by default the cooked modes.
check_modes() {
  local file=$1 what=$2 mode
  shift 2
  [ $# -gt 0 ] || set -- icanon echo isig icrnl opost
  [ -s "$file" ] || fail "$what: no tty modes were recorded"
  for mode in "$@"; do
    grep -qE -- "(^| )$mode( |;|\$)" "$file" ||
      fail "$what: tty left without $mode: $(grep -o -- "-$mode" "$file")"
  done
}

# check_main_screen WHAT: the pane is off the alternate screen with the
# cursor shown.
check_main_screen() {
  pane_is '#{alternate_on}' 0 || fail "$1: still on the alternate screen"
  pane_is '#{cursor_flag}' 1 || fail "$1: the cursor is hidden"
}

# check_clean TAG WANT WHAT: the run started with -r TAG ended with status
# WANT and gave the terminal back: cooked modes, main screen, cursor shown.
check_clean() {
  check_status "$1" "$2" "$3"
  check_modes "$WORK/stty$1" "$3"
  check_main_screen "$3"
}

# --- Runs of the main menu program, torvalen, in the books directory $BOOKS.

# menu_start TAG KEY: one run of torvalen in $BOOKS in the session "menu",
# started with -r TAG, everything it writes going to $WORK/outTAG; the
# disclaimer every run opens with is passed with KEY.
menu_start() {
  PANE=menu
  start -o "$WORK/out$1" -r "$1" "cd '$BOOKS' && '$BUILD/bin/torvalen'"
  wait_row 25 "Press any key to continue"
  t send-keys -t menu "$2"
}

# menu_open TAG [COMMAND]: one run of torvalen in $BOOKS (through COMMAND,
# which runs in $BOOKS and is the plain torvalen by default) past the
# disclaimer and the run date to the main menu, as menu_start records it.
menu_open() {
  PANE=menu
  start -o "$WORK/out$1" -r "$1" "cd '$BOOKS' && ${2:-'$BUILD/bin/torvalen'}"
  wait_row 25 "Press any key to continue"
  t send-keys -t menu Space
  wait_row 9 "Enter Run Date - ["
  t send-keys -t menu Enter
  wait_row 4 "TORVALEN MAIN MENU"
}

# menu_create_company NAME: on the Create Data Profiles screen, names the
# company, keeps the offered data drive and run date, and waits for the main
# menu with NAME in its frame.
menu_create_company() {
  wait_row 4 "Create Data Profiles"
  wait_row 11 "COMPANY NAME :"
  t send-keys -t menu -l "$1"
  t send-keys -t menu Enter
  wait_row 13 "DATA DRIVE   :"
  t send-keys -t menu Enter
  wait_row 4 "Run Date Entry"
  wait_row 2 "$1"
  wait_row 9 "Enter Run Date - ["
  t send-keys -t menu Enter
  wait_row 4 "TORVALEN MAIN MENU"
  wait_row 2 "$1"
  [ -n "${TODAYS_CHART:-}" ] || books_first_chart
}

# books_first_chart: the company just made in $BOOKS (the one with a
# VATHIST file) gets the first chart's VAT rates back, 15.00 % on codes 1
# and 5 and no history, and no income-tax category on its accounts (byte 43
# of each NOMINAL record): the scenarios stand for books made before a new
# company got today's rates and categories. TODAYS_CHART=1 keeps today's.
books_first_chart() {
  local f
  for f in "$BOOKS"/VATHIST.*; do
    [ -e "$f" ] || continue
    python3 - "$BOOKS/VATRATE.${f##*.}" "$BOOKS/NOMINAL.${f##*.}" <<'PY' || fail "cannot write the first chart"
import struct, sys
rates = [("STD", 1500, "Standard 1"), ("ZER", 0, "Zero     2"), ("SP3", 0, "Spare    3"),
         ("SP4", 0, "Spare    4"), ("STD", 1500, "Standard 5"), ("ZER", 0, "Zero     6"),
         ("SP7", 0, "Spare    7"), ("SP8", 0, "Spare    8"), ("EXM", 0, "Exempt    "),
         ("O/S", 0, "O/Scope   ")]
with open(sys.argv[1], "wb") as out:
    for code, rate, desc in rates:
        out.write(code.encode() + struct.pack("<h", rate) + desc.encode() + bytes(17))
chart = bytearray(open(sys.argv[2], "rb").read())
chart[43::64] = bytes(len(chart[43::64]))
open(sys.argv[2], "wb").write(chart)
PY
    rm -f "$f"
  done
}

# menu_quit TAG: leaves the main menu with Esc and Y; the run must end with
# status 0, give the terminal back clean and have sent its farewell line.
menu_quit() {
  t send-keys -t menu Escape
  wait_row 25 "Are you sure [Y/N]?"
  t send-keys -t menu Y
  check_clean "$1" 0 "run $1, after Esc and Y"
  grep -qaF "Returning To DOS - Please Wait" "$WORK/out$1" ||
    fail "run $1: 'Returning To DOS - Please Wait' never reached the terminal"
}

# menu_code_list PANE FILE: from the main menu in session PANE, nominal
# reports item 2 prints the code list; back at the main menu, FILE (the
# printer) must hold it.
menu_code_list() {
  t send-keys -t "$1" 6 Enter
  wait_row 4 "NOMINAL REPORT MENU"
  t send-keys -t "$1" 2 Enter
  wait_row 4 "TORVALEN MAIN MENU"
  grep -qF "NOMINAL CODE LISTING" "$2" || fail "the code list was not printed"
}

# --- Posting from the main menu, in session $PANE.

# post_open: main menu item 1, then the receipts side of the last page of
# bank account 1.
post_open() {
  t send-keys -t "$PANE" 1 Enter
  wait_row 9 "Which type of account (Bank or Cash) ?"
  t send-keys -t "$PANE" B 1 Enter R
  wait_row 4 "POST RECEIPTS TO"
}

# post_receipt DETAILS AMOUNT: on the grid, one receipt on nominal 1 (SRS)
# with the offered number, date, VAT and VAT code, up to its last Enter.
post_receipt() {
  t send-keys -t "$PANE" Enter Enter
  t send-keys -t "$PANE" -l "$1"
  t send-keys -t "$PANE" Enter 1 Enter
  t send-keys -t "$PANE" -l "$2"
  t send-keys -t "$PANE" Enter Enter
  wait_row 10 "V A T  C O D E S"
  t send-keys -t "$PANE" Enter Enter Enter
}

# post_dated_receipt DATE DETAILS AMOUNT: on the grid, one receipt like
# post_receipt but typed with its own date (DDMMYY).
post_dated_receipt() {
  t send-keys -t "$PANE" Enter
  t send-keys -t "$PANE" -l "$1"
  t send-keys -t "$PANE" Enter
  t send-keys -t "$PANE" -l "$2"
  t send-keys -t "$PANE" Enter 1 Enter
  t send-keys -t "$PANE" -l "$3"
  t send-keys -t "$PANE" Enter Enter
  wait_row 10 "V A T  C O D E S"
  t send-keys -t "$PANE" Enter Enter Enter
}

# post_leave: Esc twice leaves the page, Esc the posting program.
post_leave() {
  t send-keys -t "$PANE" Escape Escape
  wait_row 9 "Which type of account (Bank or Cash) ?"
  t send-keys -t "$PANE" Escape
  wait_row 4 "TORVALEN MAIN MENU"
}

# --- The VAT return (main menu item 5, torv03), in session $PANE.

# vat_return_open FROM TO: from the main menu, the VAT return for the period
# FROM to TO (DDMMYY), up to its screen.
vat_return_open() {
  t send-keys -t "$PANE" 5 Enter
  wait_row 8 "1  VAT report for a period"
  t send-keys -t "$PANE" 2
  wait_row 8 "Return period from"
  t send-keys -t "$PANE" -l "$1"
  t send-keys -t "$PANE" Enter
  t send-keys -t "$PANE" -l "$2"
  t send-keys -t "$PANE" Enter
}

# vat_return_leave: from a return's screen back to the main menu.
vat_return_leave() {
  t send-keys -t "$PANE" Escape
  wait_row 8 "Return period from"
  t send-keys -t "$PANE" Escape
  wait_row 8 "1  VAT report for a period"
  t send-keys -t "$PANE" Escape
  wait_row 4 "TORVALEN MAIN MENU"
}

# --- The year end (main menu item 7, torv04), in session $PANE.

# yearend_restore N NAME: from the main menu, R restores archive N (listed
# as NAME) with YES, back to the main menu.
yearend_restore() {
  t send-keys -t "$PANE" 7 Enter
  wait_row 19 "Run the year end, restore or report on an archive [Y/R/V/N] ?"
  t send-keys -t "$PANE" R
  wait_row $((7 + $1)) "$1  $2"
  wait_row 20 "Which archive do you want to restore (No.) :"
  t send-keys -t "$PANE" "$1" Enter
  wait_row 22 "Type YES to restore"
  t send-keys -t "$PANE" -l "yes"
  t send-keys -t "$PANE" Enter
  wait_row 25 "Restore complete - Press any key"
  t send-keys -t "$PANE" Space
  wait_row 4 "TORVALEN MAIN MENU"
}
