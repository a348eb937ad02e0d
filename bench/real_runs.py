#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real programs on the bench companies, as a user meets them.

Each build's torvalen runs on a pseudo-terminal of 80x25 in a copy of a
bench company (made by `report_md5 --books`), printing to a file through
TORV_PRINTER; the script types a user's keys as soon as the screen it waits
for is up, and times each step from the key that starts it to the screen
that ends it (the programs chained as the menu chains them: the hand-over to
the report program, its run and the hand-back to the menu). The builds are
run in turn, round after round, so that a slow phase of the machine weighs
on all of them alike; the medians are given.

    bench/real_runs.py [--rounds N] [--books stress,maximal] [--md5 BUILD]
                       NAME=BUILD_DIR ...
e.g.
    bench/real_runs.py --rounds 5 before=/tmp/base/build after=build

The company is made with --md5's report_md5 (default: the last build's).
Each step's time goes with its multiple of one in-process read of the
company's files (report_bench's read_whole, run once per build) when
report_bench is built (measured once, by the build of report_md5).
"""
import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLS = 25, 80


class Screen:
    """Just enough of a terminal for the presenter's output: cursor moves,
    erases, character sets and text; colours and modes are ignored."""

    def __init__(self):
        self.cells = [[" "] * COLS for _ in range(ROWS)]
        self.row = self.col = 0
        self.pending = b""
        self.watch = None  # (row, text): noted when it shows, however briefly
        self.seen = False

    def look(self):
        if self.watch and self.watch[1] in self.row_text(self.watch[0]):
            self.seen = True

    def row_text(self, r):  # r 1-based
        return "".join(self.cells[r - 1])

    def text(self):
        return "\n".join(self.row_text(r) for r in range(1, ROWS + 1))

    def put(self, ch):
        if 0 <= self.row < ROWS and 0 <= self.col < COLS:
            self.cells[self.row][self.col] = ch
        self.col = min(self.col + 1, COLS - 1) if self.col < COLS - 1 else COLS

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        i, n = 0, len(data)
        while i < n:
            b = data[i]
            if b == 0x1B:
                if i + 1 >= n:
                    self.pending = data[i:]
                    return
                c = data[i + 1]
                if c == ord("["):
                    m = re.compile(rb"\x1b\[([0-9;?>=]*)([ -/]*)([@-~])").match(data, i)
                    if not m:
                        if n - i < 32:
                            self.pending = data[i:]
                            return
                        i += 2
                        continue
                    self.csi(m.group(1).decode(), m.group(3).decode())
                    i = m.end()
                elif c == ord("]"):  # OSC, to BEL or ST
                    end = min([x for x in (data.find(b"\x07", i), data.find(b"\x1b\\", i)) if x >= 0],
                              default=-1)
                    if end < 0:
                        self.pending = data[i:]
                        return
                    i = end + (1 if data[end] == 7 else 2)
                elif c in b"()*+":
                    if i + 2 >= n:
                        self.pending = data[i:]
                        return
                    i += 3
                else:
                    i += 2
            elif b == 0x0D:
                self.col = 0
                i += 1
            elif b == 0x0A:
                self.row = min(self.row + 1, ROWS - 1)
                i += 1
            elif b == 0x08:
                self.col = max(self.col - 1, 0)
                i += 1
            elif b < 0x20:
                i += 1
            else:
                # One UTF-8 character.
                size = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                if i + size > n:
                    self.pending = data[i:]
                    return
                self.put(data[i:i + size].decode("utf-8", "replace"))
                i += size
        self.look()

    def csi(self, params, final):
        nums = [int(p) if p.isdigit() else 0 for p in params.lstrip("?>=").split(";")] if params else []
        if params.startswith(("?", ">", "=")):
            return
        if final in "Hf":
            self.look()
            r = nums[0] if len(nums) > 0 and nums[0] else 1
            c = nums[1] if len(nums) > 1 and nums[1] else 1
            self.row, self.col = r - 1, c - 1
        elif final == "J":
            mode = nums[0] if nums else 0
            rows = range(ROWS) if mode == 2 else range(self.row + 1, ROWS) if mode == 0 else range(self.row)
            for r in rows:
                self.cells[r] = [" "] * COLS
            if mode == 0:
                self.cells[self.row][self.col:] = [" "] * (COLS - self.col)
        elif final == "K":
            mode = nums[0] if nums else 0
            if mode == 0:
                self.cells[self.row][self.col:] = [" "] * (COLS - self.col)
            elif mode == 2:
                self.cells[self.row] = [" "] * COLS
        elif final == "G":
            self.col = (nums[0] if nums and nums[0] else 1) - 1
        elif final == "C":
            self.col = min(self.col + (nums[0] if nums and nums[0] else 1), COLS - 1)
        elif final == "D":
            self.col = max(self.col - (nums[0] if nums and nums[0] else 1), 0)
        elif final == "A":
            self.row = max(self.row - (nums[0] if nums and nums[0] else 1), 0)
        elif final == "B":
            self.row = min(self.row + (nums[0] if nums and nums[0] else 1), ROWS - 1)
        elif final == "X":
            k = nums[0] if nums and nums[0] else 1
            for c in range(self.col, min(self.col + k, COLS)):
                self.cells[self.row][c] = " "


class Session:
    """torvalen of one build on a pseudo-terminal in `books`."""

    def __init__(self, build, books, printer):
        env = dict(os.environ, TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   TORV_PRINTER=printer)
        for v in ("NO_COLOR", "TMUX", "TMUX_PANE"):
            env.pop(v, None)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(books)
            os.execve(os.path.join(build, "bin", "torvalen"), ["torvalen"], env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        self.screen = Screen()
        self.ended = False

    def pump(self, timeout):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            self.ended = True
            return False
        self.screen.feed(data)
        return True

    def wait(self, row, text, seconds=120):
        """The moment `text` is on screen row `row`."""
        limit = time.monotonic() + seconds
        while text not in self.screen.row_text(row):
            if self.ended or time.monotonic() > limit:
                raise RuntimeError("waited for row %d %r; the screen:\n%s" % (row, text, self.screen.text()))
            self.pump(0.5)
        return time.monotonic()

    def keys_then(self, text, row, shown, seconds=120):
        """Types `text` and waits until `shown` has been on row `row`, if
        only between two reads (a message up while a print runs)."""
        self.screen.watch, self.screen.seen = (row, shown), False
        t = self.keys(text)
        limit = time.monotonic() + seconds
        while not self.screen.seen:
            if self.ended or time.monotonic() > limit:
                raise RuntimeError("never saw row %d %r; the screen:\n%s" % (row, shown, self.screen.text()))
            self.pump(0.5)
        self.screen.watch = None
        return t

    def keys(self, text):
        os.write(self.fd, text.encode())
        return time.monotonic()

    def close(self):
        deadline = time.monotonic() + 10
        while not self.ended and time.monotonic() < deadline:
            self.pump(0.2)
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


MENU = (4, "TORVALEN MAIN MENU")
RETAIN = (25, "Retain the current selection settings [Y/N]?")


def all_pages(s):
    """Every account of the selection screen on all its pages."""
    s.keys("R")
    s.wait(25, "Press 'A' for all")
    s.keys("A" * 10)
    s.wait(25, "(P)rint report")


# Each step runs from the menu to the menu again and gives two spans: the
# print (the key that starts it to the prompt after it) and the whole (the
# menu key to the menu shown again: program starts, hand-overs, the
# selection, the print and each Esc's wait for the rest of a key sequence).
def cash_book(s):
    t0 = s.keys("4\r")
    s.wait(4, "PRINT TORVALEN - PAGE SELECTION")
    s.keys("S")
    s.wait(25, "Press 'Y' to print")
    s.keys("YNNNNNNNNN")
    s.wait(25, "(S)elect accounts to print")
    s.keys("RA\x1b")
    s.wait(9, "All Pages")
    s.keys("P")
    s.wait(25, "Do you wish to include block banking totals [Y/N] ? N")
    tp = s.keys_then("\r", 25, "Printing")
    printed = s.wait(25, "(S)elect accounts to print") - tp
    s.keys("\x1b")
    s.wait(*RETAIN)
    s.keys("N")
    return printed, s.wait(*MENU) - t0


def nominal_report(item):
    def run(s):
        t0 = s.keys("6\r")
        s.wait(4, "NOMINAL REPORT MENU")
        s.keys(item + "\r")
        s.wait(25, "(P)rint report")
        all_pages(s)
        tp = s.keys_then("P", 25, "Printing")
        printed = s.wait(25, "(P)rint report") - tp
        s.keys("\x1b")
        s.wait(*RETAIN)
        s.keys("N")
        return printed, s.wait(*MENU) - t0
    return run


def nominal_history(s):
    t0 = s.keys("6\r")
    s.wait(4, "NOMINAL REPORT MENU")
    s.keys("4\r")
    s.wait(25, "Type the nominal number")
    s.keys("1\r500\r\r\r\r")
    s.wait(25, "(P)rint report, (C)hange selection")
    tp = s.keys_then("P", 25, "Printing")
    printed = s.wait(25, "(P)rint report, (C)hange selection") - tp
    s.keys("\x1b")
    return printed, s.wait(*MENU) - t0


def vat_report(lines):
    def run(s):
        t0 = s.keys("5\r")
        s.wait(25, "1 VAT Report   2 VAT Return")
        s.keys("1")
        s.wait(25, "Enter the date as DDMMYY")
        s.keys("010126\r310126\r")
        s.wait(25, "Y: list every line taken")
        tp = s.keys_then("Y" if lines else "\r", 25, "Printing")
        printed = s.wait(25, "Enter the date as DDMMYY") - tp
        s.keys("\x1b")
        s.wait(25, "1 VAT Report   2 VAT Return")
        s.keys("\x1b")
        return printed, s.wait(*MENU) - t0
    return run


def data_check(s):
    t0 = s.keys("8\r")
    s.wait(4, "UTILITY PROGRAMS MENU")
    s.keys("4\r")
    s.wait(25, "[P] Print - <CR> Continue")
    tp = s.keys_then("P", 25, "Printing")
    printed = s.wait(25, "[P] Print - <CR> Continue") - tp
    s.keys("\r")
    s.wait(25, "Repair the problems marked * now [Y/N]?")
    s.keys("N")
    return printed, s.wait(*MENU) - t0


def posting(s):
    """The hand-over to posting and back: torvpost's start (its chain
    check) and torvalen's again."""
    t0 = s.keys("1\r")
    t1 = s.wait(25, "Type [B] for a Bank Account")
    s.keys("\x1b")
    t2 = s.wait(*MENU)
    return t1 - t0, t2 - t1


STEPS = [
    ("cash book", cash_book),
    ("nominal summary", nominal_report("1")),
    ("trial balance", nominal_report("3")),
    ("nominal history", nominal_history),
    ("VAT report", vat_report(False)),
    ("VAT report with its lines", vat_report(True)),
    ("data check", data_check),
]


def session(build, company_dir, work):
    """One user's session: start, posting and back, every report; the times."""
    books = os.path.join(work, "books")
    shutil.rmtree(books, ignore_errors=True)
    shutil.copytree(company_dir, books)
    for name in ("LOCK.001", "LOCK.SYS"):
        try:
            os.remove(os.path.join(books, name))
        except FileNotFoundError:
            pass
    printer = os.path.join(work, "printer.txt")
    times = {}
    t_start = time.monotonic()
    s = Session(build, books, printer)
    try:
        times["start: torvalen to its first screen"] = s.wait(25, "Press any key to continue") - t_start
        t0 = s.keys(" ")
        times["start: disclaimer to the run date (the company opened)"] = (
            s.wait(9, "Enter Run Date - [") - t0)
        t0 = s.keys("\r")
        times["start: run date to the main menu"] = s.wait(*MENU) - t0
        to_post, back = posting(s)
        times["menu to posting's first prompt (its start and chain check)"] = to_post
        times["posting left with Esc, to the menu"] = back
        for name, step in STEPS:
            before = os.path.getsize(printer) if os.path.exists(printer) else 0
            times[name + ": print"], times[name + ": menu to menu"] = step(s)
            if (os.path.getsize(printer) if os.path.exists(printer) else 0) <= before:
                raise RuntimeError(name + ": nothing was printed")
        s.keys("\x1b")
        s.wait(25, "Are you sure [Y/N]?")
        s.keys("Y")
    finally:
        s.close()
    return times


def read_whole_ms(build, company):
    bench = os.path.join(build, "bin", "report_bench")
    if not os.access(bench, os.X_OK):
        return None
    out = subprocess.run([bench, "--benchmark_filter=^%s/read_whole$" % company,
                          "--benchmark_min_time=0.2", "--benchmark_format=csv"],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith('"%s/read_whole"' % company):
            fields = line.split(",")
            return float(fields[3]) / 1e6 if fields[4] == "ns" else float(fields[3])
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--books", default="stress,maximal")
    ap.add_argument("--md5", help="the build whose report_md5 makes the books")
    ap.add_argument("builds", nargs="+", help="NAME=BUILD_DIR")
    a = ap.parse_args()
    builds = [(b.split("=", 1)[0], os.path.abspath(b.split("=", 1)[1])) for b in a.builds]
    maker = os.path.join(a.md5 or builds[-1][1], "bin", "report_md5")
    root = tempfile.mkdtemp(prefix="torv_real_")
    try:
        for company in a.books.split(","):
            cdir = os.path.join(root, company)
            subprocess.run([maker, "--books=%s:%s" % (company, cdir)], check=True)
            results = {name: {} for name, _ in builds}
            for _ in range(a.rounds):
                for name, build in builds:
                    work = os.path.join(root, "work-" + name)
                    os.makedirs(work, exist_ok=True)
                    for step, t in session(build, cdir, work).items():
                        results[name].setdefault(step, []).append(t * 1000)
            # The same in-process read for every build: the file layer's read whole.
            w = read_whole_ms(os.path.dirname(os.path.dirname(maker)), company)
            whole = {name: w for name, _ in builds}
            print("\n%s company, medians of %d rounds (ms; in brackets x read_whole)" % (company, a.rounds))
            print("read_whole: %s ms" % ("%.3f" % w if w else "-"))
            print("| step | " + " | ".join(n for n, _ in builds) + " |")
            print("|---|" + "---|" * len(builds))
            for step in results[builds[0][0]]:
                cells = []
                for name, _ in builds:
                    m = statistics.median(results[name][step])
                    w = whole[name]
                    cells.append("%.1f" % m + (" (%.0f x)" % (m / w) if w else ""))
                print("| %s | %s |" % (step, " | ".join(cells)))
            sys.stdout.flush()
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
