#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every program the build installs has a manual page installed beside it,
# which man renders without a warning, names the program and says where it
# is started from (torvexport: its options).
. "$(dirname "$0")/lib.bash"
setup "${1-}" torvalen
command -v man >/dev/null || fail "man is not installed"
SCRIPT="$BUILD/cmake_install.cmake"
[ -f "$SCRIPT" ] || fail "no $SCRIPT: the build is not configured"

# What the install step puts where, from the install script itself.
programs=$(grep -o 'TYPE EXECUTABLE FILES "[^"]*"' "$SCRIPT" | sed 's|.*/||; s|"$||' | sort)
pages=$(tr -s ' ' '\n' <"$SCRIPT" | grep -o '"[^"]*/man/[a-z0-9]*\.1"' | tr -d '"' | sort -u)
[ -n "$programs" ] || fail "the install script installs no program"
for prog in $programs; do
  page=$(printf '%s\n' "$pages" | grep "/man/$prog\.1$") || fail "no manual page installed for $prog"
  groff -man -ww -z "$page" 2>"$WORK/warnings" || fail "$prog.1 does not render"
  [ -s "$WORK/warnings" ] && fail "$prog.1: $(cat "$WORK/warnings")"
  # Neither hyphenated nor justified, so that words are found across lines.
  MANWIDTH=80 man --nh --nj -l "$page" 2>/dev/null >"$WORK/$prog.txt" || fail "man -l $prog.1 failed"
  tr -s ' \n' ' ' <"$WORK/$prog.txt" >"$WORK/$prog.flat"
  sed -n '/^NAME/,/^SYNOPSIS/p' "$WORK/$prog.txt" | grep -qE "^ +$prog[ ,]" ||
    fail "$prog.1 does not name $prog: $(head -8 "$WORK/$prog.txt")"
  case $prog in
    torvalen) want="KEYS" ;;
    torvexport) want="-o, --output file" ;;
    torvmtd) want="--period-key key" ;;
    *) want="started from" ;;
  esac
  grep -qF -- "$want" "$WORK/$prog.flat" || fail "$prog.1 does not say '$want'"
done
grep -qF "type Ctrl+J: it is taken as Ctrl+Enter everywhere" "$WORK/torvalen.flat" ||
  fail "torvalen.1 does not say that Ctrl+J is Ctrl+Enter"
echo "terminal_manuals: ok"
