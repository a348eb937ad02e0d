#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every program of the suite from the command line: -h/--help and -V/--version
# answer and exit 0 (1 when the text cannot be written), an unknown option is
# refused with status 2, a program other than torvalen started by hand says
# where it is started from, and TERM=dumb is refused; none of these touches a
# file of the directory it runs in.
. "$(dirname "$0")/lib.bash"
PROGRAMS="torvalen torvinit torvpost torv01 torvtabs torvchck torv02 torv03 torv04"
# shellcheck disable=SC2086
setup "${1-}" $PROGRAMS
cd "$WORK" || fail "no work directory"

for p in $PROGRAMS; do
  for opt in -h --help; do
    out=$("$BUILD/bin/$p" "$opt") || fail "$p $opt exited $?"
    grep -q "^Usage: $p\$" <<<"$out" || fail "$p $opt: no usage line: $out"
  done
  for opt in -V --version; do
    out=$("$BUILD/bin/$p" "$opt") || fail "$p $opt exited $?"
    [[ $out =~ ^$p\ [0-9]+\.[0-9]+$ ]] || fail "$p $opt printed '$out'"
  done
  "$BUILD/bin/$p" --help >/dev/full 2>/dev/null && fail "$p --help to a full disk exited 0"
  "$BUILD/bin/$p" --bogus >/dev/null 2>&1
  [ $? = 2 ] || fail "$p --bogus did not exit 2"
  TERM=dumb "$BUILD/bin/$p" </dev/null >/dev/null 2>"$WORK/err"
  [ $? = 1 ] || fail "$p under TERM=dumb did not exit 1"
  grep -q "cannot place the cursor" "$WORK/err" || fail "$p under TERM=dumb: $(cat "$WORK/err")"
  if [ "$p" != torvalen ]; then
    TERM=xterm "$BUILD/bin/$p" </dev/null >/dev/null 2>"$WORK/err"
    [ $? = 2 ] || fail "$p started by hand did not exit 2"
    grep -q "started from the torvalen main menu" "$WORK/err" || fail "$p by hand: $(cat "$WORK/err")"
  fi
done
left=$(ls -A "$WORK" | grep -v '^err$')
[ -z "$left" ] || fail "files were made: $left"
echo "command_line: ok"
