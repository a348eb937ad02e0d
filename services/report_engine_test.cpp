// SPDX-License-Identifier: GPL-3.0-or-later
// The report output engine on the memory platform: the screen preview and
// its pauses, paging and keep-together on the printer, print codes and
// centred titles, Esc to stop, and failed printer writes.
#include "services/report_engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "console/screen.h"
#include "platform/memory/memory_platform.h"
#include "services/printed_test_support.h"

namespace torv {
namespace {

const Text kOn = "\x1bW\x01";  // double width on: ESC "W" 1
const Text kOff = "\x1bW";     // ... and off (the 0 of "27,87,0" adds nothing)
// A key answering a prompt comes after a pause, so that the check for Esc
// between lines does not take it first; this pause is one wait of KEY70.
constexpr double kPause = 0.1;

// The memory platform with a printer that can be off-line or fail chosen
// writes, and a copy of the screen each time the program waits for a key.
class TestPrinterPlatform : public MemoryPlatform {
 public:
  using MemoryPlatform::MemoryPlatform;

  bool offline = false;          // opening the printer fails
  std::set<int> failing_writes;  // numbers (from 1) of printer writes that fail
  int printer_writes = 0;
  std::vector<std::string> screens;  // dump_text() at every wait
  std::vector<std::string> shown;    // dump_text() at every flush outside a wait
  // A lone Esc typed: pending until a wait lets its sequence time-out pass.
  bool lone_esc = false;
  bool lone_esc_ready = false;

  void flush() override { shown.push_back(dump_text()); }
  bool keys_pending() override { return lone_esc; }
  bool read_key(std::string& raw) override {
    if (lone_esc_ready) {
      lone_esc_ready = false;
      raw = "\x1b";
      return true;
    }
    if (lone_esc) return false;
    return MemoryPlatform::read_key(raw);
  }

  int printer_status() override { return offline ? 0 : MemoryPlatform::printer_status(); }
  Status file_open(const std::string& name, OpenMode mode, int& fd) override {
    const bool printer = name.rfind("LPT1:", 0) == 0;
    if (printer && offline) return Status::Errno(ENODEV);
    Status st = MemoryPlatform::file_open(name, mode, fd);
    if (printer && st.ok()) printer_fds_.insert(fd);
    return st;
  }
  Status file_write(int fd, const std::uint8_t* buf, std::size_t n) override {
    if (printer_fds_.count(fd) && failing_writes.count(++printer_writes)) return Status::Errno(EIO);
    return MemoryPlatform::file_write(fd, buf, n);
  }
  void wait_input(double seconds) override {
    if (lone_esc) {
      lone_esc = false;
      lone_esc_ready = true;
      return;
    }
    screens.push_back(dump_text());
    MemoryPlatform::wait_input(seconds);
  }

 private:
  std::set<int> printer_fds_;
};

// Row r (1-based) of a screen dump.
std::string dump_row(const std::string& dump, int r) { return dump.substr((r - 1) * 81, 80); }

using testing::printed_lines;
using testing::printed_sheets;

std::string numbered(const char* stem, int i) {
  char b[32];
  std::snprintf(b, sizeof b, "%s%02d", stem, i);
  return b;
}

class ReportEngineTest : public ::testing::Test {
 protected:
  ReportEngineTest() : dir(make_dir()), p(dir), k(p), e(nullptr) {
    SCR00(k);
    k.program_name = "TORVTEST";
    e = &PRN05(k);
  }
  ~ReportEngineTest() override { std::filesystem::remove_all(dir); }

  static std::string make_dir() {
    char tmpl[] = "/tmp/torv_report_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
  }
  void headings(std::initializer_list<Text> lines) {
    int i = 0;
    for (const Text& h : lines) e->heading[static_cast<std::size_t>(++i)] = h;
    e->heading_count = i;
  }
  void double_width() {
    e->printer.double_on = kOn;
    e->printer.double_off = kOff;
    e->printer.double_available = true;
  }
  // Starts a printer run (the printer test is off, so the printer is ready).
  void start_printer() {
    ASSERT_GT(select_print_output(k, true), 0);
    StartPrintRun(k);
  }
  std::string cells(int r, int c, int len) { return p.row_text(r).substr(c - 1, len); }

  std::string dir;
  TestPrinterPlatform p;
  Kit k;
  ReportEngine* e;
};

TEST_F(ReportEngineTest, ScreenRunScrollsAfterTwentyRowsAndRestoresTheScreen) {
  SCR30(k, 10, 1, "WHAT WAS ON THE SCREEN");
  headings({"HEAD ONE", "HEAD TWO", "HEAD THREE"});
  p.advance(kPause).keys(" ");  // display more
  p.advance(kPause).keys(" ");  // the run has ended
  std::string after_more;
  RunOutcome o = p.run([&] {
    StartPrintRun(k);
    for (int i = 1; i <= 18; ++i) PrintLine(k, numbered("LINE ", i));
    after_more = p.dump_text();
    EndPrintRun(k);
  });
  ASSERT_FALSE(o.script_exhausted || o.ended);
  ASSERT_EQ(p.screens.size(), 2u);

  // Before the 18th line: headings on rows 2-4, lines 1-17 on rows 5-21.
  const std::string& full = p.screens[0];
  EXPECT_EQ(dump_row(full, 1), std::string(80, '\x04'));
  EXPECT_EQ(dump_row(full, 22), std::string(80, '\x04'));
  EXPECT_EQ(dump_row(full, 2).substr(0, 9), "HEAD ONE ");
  EXPECT_EQ(dump_row(full, 4).substr(0, 10), "HEAD THREE");
  EXPECT_EQ(dump_row(full, 5).substr(0, 8), "LINE 01 ");
  EXPECT_EQ(dump_row(full, 21).substr(0, 8), "LINE 17 ");
  EXPECT_EQ(dump_row(full, 23).substr(0, 46), "Press any key to display more (ESC - Cancel)  ");

  // After the key: ten rows scrolled away, the 18th line on row 12.
  EXPECT_EQ(dump_row(after_more, 2).substr(0, 7), "LINE 08");
  EXPECT_EQ(dump_row(after_more, 11).substr(0, 7), "LINE 17");
  EXPECT_EQ(dump_row(after_more, 12).substr(0, 7), "LINE 18");
  EXPECT_EQ(dump_row(after_more, 13), std::string(80, ' '));
  EXPECT_EQ(dump_row(after_more, 23), std::string(80, ' '));

  EXPECT_EQ(dump_row(p.screens[1], 23).substr(0, 52),
            "This print-run has ended - Press any key to continue");
  EXPECT_EQ(cells(10, 1, 22), "WHAT WAS ON THE SCREEN");
  EXPECT_EQ(cells(1, 1, 5), "     ");
  EXPECT_EQ(k.slot_tag[6], ' ');
  EXPECT_EQ(p.printed, "");
}

TEST_F(ReportEngineTest, ScreenLinesAndHeadingsHaveTheirColours) {
  headings({"HEAD"});
  p.advance(kPause).keys(" ");
  std::uint8_t bar = 0, head = 0, line = 0;
  p.run([&] {
    StartPrintRun(k);
    PrintLine(k, "LINE");
    bar = p.attr_at(1, 40);
    head = p.attr_at(2, 1);
    line = p.attr_at(3, 1);
    EndPrintRun(k);
  });
  EXPECT_EQ(bar, 0x0C);
  EXPECT_EQ(head, 0x0F);
  EXPECT_EQ(line, 0x0E);
}

TEST_F(ReportEngineTest, PrinterPageOf66WithSixHeadingsHolds57Lines) {
  const Text start = "\x1b@";
  e->printer.page_start = start;
  headings({"ONE", "COMPANY", "THREE", "FOUR", "FIVE", "SIX"});
  start_printer();
  const int file = e->output_file;
  for (int i = 1; i <= 58; ++i) PrintLine(k, numbered("L", i));
  EndPrintRun(k);

  // Each page is a sheet: its page-start codes first, its form feed last.
  std::vector<std::string> pages = printed_sheets(p.printed);
  ASSERT_EQ(pages.size(), 2u);
  for (std::string& page : pages) {
    ASSERT_EQ(page.substr(0, start.size()), start);
    page.erase(0, start.size());
  }
  std::vector<std::string> first = printed_lines(pages[0] + "\f");
  ASSERT_EQ(first.size(), 6u + 57u);
  EXPECT_EQ(first[0], "ONE");
  EXPECT_EQ(first[1], "COMPANY" + std::string(65, ' ') + "Page 001");
  EXPECT_EQ(first[6], "L01");
  EXPECT_EQ(first.back(), "L57");
  std::vector<std::string> second = printed_lines(pages[1] + "\f");
  ASSERT_EQ(second.size(), 7u);
  EXPECT_EQ(second[1].substr(72), "Page 002");
  EXPECT_EQ(second[6], "L58");

  EXPECT_EQ(e->output_file, 0);
  EXPECT_EQ(k.files[static_cast<std::size_t>(file)].mode, ' ');  // closed
}

TEST_F(ReportEngineTest, KeepTogetherMovesAGroupThatWouldBeSplit) {
  struct Case {
    int group;
    bool moved;
  };
  // One heading: 62 lines a page; after 60 lines two are left.
  for (const Case c : {Case{4, true}, Case{3, true}, Case{2, false}, Case{0, false}}) {
    SCOPED_TRACE(c.group);
    p.printed.clear();
    headings({"H"});
    start_printer();
    for (int i = 1; i <= 60; ++i) PrintLine(k, numbered("L", i));
    e->keep_together = c.group;
    PrintLine(k, "G1");
    EXPECT_EQ(e->keep_together, 0);
    PrintLine(k, "G2");
    EndPrintRun(k);

    std::vector<std::string> lines = printed_lines(p.printed);
    const std::vector<std::string> tail(lines.begin() + 61, lines.end());
    if (c.moved) {
      EXPECT_EQ(tail, (std::vector<std::string>{"", "", "Continued ...", "H", "G1", "G2"}));
    } else {
      EXPECT_EQ(tail, (std::vector<std::string>{"G1", "G2"}));
    }
  }
}

TEST_F(ReportEngineTest, BlankLineRightAfterThePrinterHeadingsIsNotSent) {
  headings({"H1", "H2"});
  start_printer();
  for (const char* line : {"", "   ", "A", "", "B"}) PrintLine(k, Text(line));
  EndPrintRun(k);
  EXPECT_EQ(p.printed, "H1\r\nH2" + std::string(70, ' ') + "Page 001\r\nA\r\n\r\nB\r\n\f");
  EXPECT_EQ(e->lines_left, 66 - 2 - 3 - 5);  // the lines not sent still count
}

TEST_F(ReportEngineTest, CentredTitles) {
  struct Case {
    Text title;
    bool wide;
    Text expected;
  };
  const Text trading = "TRADING SUMMARY (Ex-Vat)";  // 24 characters
  const Case cases[] = {
      {"~C~" + trading, true, Text(16, ' ') + kOn + trading + kOff},
      {"~C~" + trading, false, Text(28, ' ') + trading},
      {"~C~" + Text(25, 'X'), false, Text(28, ' ') + Text(25, 'X')},  // 27.5 to even
      {"~C~" + Text(27, 'X'), false, Text(26, ' ') + Text(27, 'X')},  // 26.5 to even
      {"~C~" + Text(41, 'X'), true, Text(20, ' ') + Text(41, 'X')},   // too long to widen
      {trading, true, trading},
  };
  for (const Case& c : cases) {
    e->printer.double_available = c.wide;
    e->printer.double_on = c.wide ? kOn : "";
    e->printer.double_off = c.wide ? kOff : "";
    EXPECT_EQ(CentreTitle(k, c.title), c.expected) << c.title;
  }
}

TEST_F(ReportEngineTest, CentredDoubleWidthHeadingOnPrinterAndScreen) {
  double_width();
  headings({"~C~TRADING SUMMARY (Ex-Vat)"});
  start_printer();
  PrintLine(k, "X");
  EndPrintRun(k);
  EXPECT_EQ(p.printed, Text(16, ' ') + kOn + "TRADING SUMMARY (Ex-Vat)" + kOff + "\r\nX\r\n\f");

  p.advance(kPause).keys(" ");
  std::string row;
  p.run([&] {
    select_print_output(k, false);
    StartPrintRun(k);
    PrintLine(k, "X");
    row = p.row_text(2);
    EndPrintRun(k);
  });
  EXPECT_EQ(row, Text(16, ' ') + "T R A D I N G   S U M M A R Y   ( E x - V a t ) " +
                     Text(16, ' '));
}

TEST_F(ReportEngineTest, PrintCodesInLines) {
  double_width();
  struct Case {
    Text line, printed, shown;
  };
  const Case cases[] = {
      {"~DN~GROSS PROFIT~DF~", kOn + "GROSS PROFIT" + kOff, "GROSS PROFIT"},
      {"NET~X~ PROFIT~C~", "NET PROFIT", "NET PROFIT"},  // other codes are dropped
      {"50~ OFF", "50~ OFF", "50~ OFF"},                 // no closing tilde: text
      {"~DN~~DF~", kOn + kOff, ""},
  };
  headings({});
  start_printer();
  for (const Case& c : cases) PrintLine(k, c.line);
  EndPrintRun(k);
  Text printed;
  for (const Case& c : cases) printed += c.printed + "\r\n";
  EXPECT_EQ(p.printed, printed + "\f");

  p.advance(kPause).keys(" ");
  std::vector<std::string> rows;
  p.run([&] {
    StartPrintRun(k);
    for (const Case& c : cases) PrintLine(k, c.line);
    for (int r = 2; r <= 5; ++r) rows.push_back(p.row_text(r));
    EndPrintRun(k);
  });
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i], cases[i].shown + Text(80 - cases[i].shown.size(), ' ')) << cases[i].line;
  }
}

TEST_F(ReportEngineTest, ScreenFormSpacesOutDoubleWidthParts) {
  EXPECT_EQ(ExpandForScreen(k, "AB" + kOn + "CD" + kOff + "EF"), "AB" + kOn + "CD" + kOff + "EF");
  double_width();
  const std::pair<Text, Text> cases[] = {
      {"AB" + kOn + "CD" + kOff + "EF", "ABC D EF"},
      {kOn + "WAGES" + kOff, "W A G E S "},  // a letter of the codes stays text
      {"NO CODES", "NO CODES"},
      {kOn + "TO THE END", "T O   T H E   E N D "},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(ExpandForScreen(k, text), shown);
}

TEST_F(ReportEngineTest, IndentForHalvesOnlyWhenDoubleWidthIsPrinted) {
  double_width();
  EXPECT_EQ(IndentFor(k, 7), "       ");  // the screen
  start_printer();
  EXPECT_EQ(IndentFor(k, 7), "    ");  // 3.5 to even
  EXPECT_EQ(IndentFor(k, 5), "  ");    // 2.5 to even
  e->printer.double_available = false;
  EXPECT_EQ(IndentFor(k, 5), "     ");
  EndPrintRun(k);
}

TEST_F(ReportEngineTest, EscThenYStopsAScreenRun) {
  headings({"H"});
  RunOutcome o = p.run([&] {
    StartPrintRun(k);
    PrintLine(k, "L1");
    PrintLine(k, "L2");
    p.keys("\x1b").advance(kPause).keys("Y").advance(kPause).keys(" ");
    Text line = "L3";
    PrintLine(k, line);
    EXPECT_EQ(line, "");
    PrintLine(k, "L4");
    EndPrintRun(k);
  });
  ASSERT_FALSE(o.script_exhausted);
  ASSERT_EQ(p.screens.size(), 2u);
  EXPECT_EQ(dump_row(p.screens[0], 12).substr(27, 23), "Stop Printing [Y/N] ? Y");
  EXPECT_EQ(dump_row(p.screens[0], 4).substr(0, 2), "L2");
  EXPECT_EQ(dump_row(p.screens[0], 5).substr(0, 2), "  ");  // L3 never drawn
  EXPECT_EQ(dump_row(p.screens[1], 23).substr(0, 61),
            "This print-run has been cancelled - Press any key to continue");
  EXPECT_TRUE(e->cancelled);
}

TEST_F(ReportEngineTest, StopDialogAnswersOnAPrinterRun) {
  const std::pair<const char*, const char*> cases[] = {
      // A stopped page still leaves with its form feed.
      {"Y", "L1\r\nL2\r\n\f"},
      {"\r", "L1\r\nL2\r\n\f"},  // Enter takes the Y
      {"N", "L1\r\nL2\r\nL3\r\nL4\r\n\f"},
      {"\x1b", "L1\r\nL2\r\nL3\r\nL4\r\n\f"},
  };
  for (const auto& [answer, printed] : cases) {
    SCOPED_TRACE(static_cast<int>(answer[0]));
    p.printed.clear();
    headings({});
    RunOutcome o = p.run([&] {
      start_printer();
      PrintLine(k, "L1");
      PrintLine(k, "L2");
      p.keys("\x1b").keys(answer);
      PrintLine(k, "L3");
      PrintLine(k, "L4");
      EndPrintRun(k);
    });
    EXPECT_FALSE(o.script_exhausted);
    EXPECT_EQ(p.printed, printed);
    EXPECT_EQ(cells(12, 28, 4), "    ");  // the dialog is gone
  }
}

TEST_F(ReportEngineTest, FailedPrinterWriteAsksRetryOrQuit) {
  struct Case {
    const char* answer;
    const char* printed;
    bool cancelled;
  };
  const Case cases[] = {
      // Output goes a page at a time: the second page's write fails.
      {"R", "L1\r\n\fL2\r\n\fL3\r\n\f", false},
      {"Q", "L1\r\n\f", true},
      {"\r", "L1\r\n\f", true},  // Enter takes the Q
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    p.printed.clear();
    p.screens.clear();
    p.printer_writes = 0;
    p.failing_writes = {2};
    headings({});
    RunOutcome o = p.run([&] {
      start_printer();
      e->page_length = 4;  // one line a page
      PrintLine(k, "L1");
      p.advance(kPause).keys(c.answer);
      PrintLine(k, "L2");
      PrintLine(k, "L3");
      EndPrintRun(k);
    });
    EXPECT_FALSE(o.script_exhausted || o.ended);
    EXPECT_EQ(p.printed, c.printed);
    EXPECT_EQ(e->cancelled, c.cancelled);
    ASSERT_EQ(p.screens.size(), 1u);
    EXPECT_EQ(dump_row(p.screens[0], 12).substr(27, 22), " *** Printer Error ***");
    EXPECT_EQ(dump_row(p.screens[0], 13).substr(29, 18), "Press [R] to Retry");
    EXPECT_EQ(dump_row(p.screens[0], 14).substr(29, 17), "Press [Q] to Quit");
    EXPECT_EQ(cells(13, 30, 18), std::string(18, ' '));  // the prompt is gone
  }
  EXPECT_FALSE(p.beeps.empty());
}

TEST_F(ReportEngineTest, QuitAtAFailedHeadingIsFinalEvenIfEscFollows) {
  p.failing_writes = {1};
  headings({"H1", "H2", "H3"});
  // Quit, then Esc and N: a stop dialog now must not undo the Quit.
  p.advance(kPause).keys("Q").keys("\x1bN");
  RunOutcome o = p.run([&] {
    start_printer();
    PrintLine(k, "L1");
    PrintLine(k, "L2");
    EndPrintRun(k);
  });
  EXPECT_FALSE(o.script_exhausted || o.ended);
  EXPECT_TRUE(e->cancelled);
  EXPECT_EQ(p.printed, "");
  EXPECT_EQ(p.printer_writes, 1);
}

TEST_F(ReportEngineTest, AbortAtThePrinterErrorEndsTheProgramWithTheError) {
  for (const char* answer : {"A", "\x1b"}) {
    p.failing_writes = {1};
    p.printer_writes = 0;
    headings({"H"});
    p.advance(kPause).keys(answer);
    RunOutcome o = p.run([&] {
      start_printer();
      PrintLine(k, "L1");
      EndPrintRun(k);
    });
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.status, 57);  // device I/O error
    EXPECT_EQ(cells(1, 1, 8), "Error 57");
    k.files = {};  // the program ended with its printer open
  }
}

TEST_F(ReportEngineTest, EndOfPagePauseAndRestartedPageNumbers) {
  headings({"TITLE", ""});
  std::string page2, restarted;
  RunOutcome o = p.run([&] {
    StartPrintRun(k);
    e->page_length = 8;  // three lines a page
    p.advance(kPause).keys(" ");
    for (int i = 1; i <= 4; ++i) PrintLine(k, numbered("L", i));
    page2 = p.dump_text();
    RestartPages(k);
    p.advance(kPause).keys(" ");
    PrintLine(k, "L5");
    restarted = p.dump_text();
    p.advance(kPause).keys(" ");
    EndPrintRun(k);
  });
  ASSERT_FALSE(o.script_exhausted);
  ASSERT_EQ(p.screens.size(), 3u);
  EXPECT_EQ(dump_row(p.screens[0], 23).substr(0, 58),
            "End Of Page 1. Press any key to continue   (ESC - Cancel) ");
  EXPECT_EQ(dump_row(p.screens[0], 6).substr(0, 3), "L03");
  EXPECT_EQ(dump_row(page2, 3).substr(72), "Page 002");
  EXPECT_EQ(dump_row(page2, 4).substr(0, 3), "L04");
  EXPECT_EQ(dump_row(page2, 5), std::string(80, ' '));  // the old page is cleared
  EXPECT_EQ(dump_row(page2, 23), std::string(80, ' '));
  EXPECT_EQ(dump_row(p.screens[1], 23).substr(0, 14), "End Of Page 2.");
  EXPECT_EQ(dump_row(restarted, 3).substr(72), "Page 001");
  EXPECT_EQ(dump_row(restarted, 4).substr(0, 3), "L5 ");
}

TEST_F(ReportEngineTest, ScreenRunsEmptyTheCondensedCodesUntilTheEnd) {
  e->printer.condensed_on = "\x0f";
  e->printer.condensed_off = "\x12";
  p.advance(kPause).keys(" ");
  Text during_first, during_second;
  p.run([&] {
    StartPrintRun(k);
    during_first = e->printer.condensed_on;
    StartPrintRun(k);  // a second run inside the same preview
    during_second = e->printer.condensed_on;
    EndPrintRun(k);
  });
  EXPECT_EQ(during_first, "");
  EXPECT_EQ(during_second, "");
  EXPECT_EQ(e->printer.condensed_on, "\x0f");
  EXPECT_EQ(e->printer.condensed_off, "\x12");

  start_printer();
  EXPECT_EQ(e->printer.condensed_on, "\x0f");
  EndPrintRun(k);
}

TEST_F(ReportEngineTest, PrinterReadyAndTheOutputChoice) {
  struct Case {
    bool test, offline, ready;
  };
  for (const Case c : {Case{false, true, true}, Case{true, true, false}, Case{true, false, true}}) {
    k.auto_printer_test = c.test;
    p.offline = c.offline;
    EXPECT_EQ(PrinterReady(k), c.ready) << c.test << c.offline;
  }
  // Off-line with the test on: the print goes to the screen, no file opened.
  k.auto_printer_test = true;
  p.offline = true;
  EXPECT_EQ(select_print_output(k, true), 0);
  EXPECT_EQ(k.files[1].mode, ' ');
  p.offline = false;
  EXPECT_EQ(select_print_output(k, false), 0);
  const int n = select_print_output(k, true);
  ASSERT_GT(n, 0);
  EXPECT_EQ(k.files[static_cast<std::size_t>(n)].mode, 'O');
  EndPrintRun(k);
  EXPECT_EQ(k.files[static_cast<std::size_t>(n)].mode, ' ');
  EXPECT_EQ(e->output_file, 0);  // the closed number is not kept as the output
}

TEST_F(ReportEngineTest, PageNumbersKeepTheirEightColumns) {
  const std::pair<int, const char*> cases[] = {
      {1, "Page 001"},     {999, "Page 999"},   {1000, "Page1000"}, {2653, "Page2653"},
      {9999, "Page9999"},  {10000, "Pg 10000"}, {99999, "Pg 99999"}, {100000, "P0100000"},
      {12345678, "P2345678"}, {0, "Page 000"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(page_number_text(n), text) << n;

  // Heading line 2 keeps its 80 characters on every page of a long run.
  headings({"H", "COMPANY" + Text(73, ' ')});
  start_printer();
  e->page_length = 6;  // one line a page
  for (int i = 1; i <= 1002; ++i) PrintLine(k, "L");
  EndPrintRun(k);
  const std::vector<std::string> lines = printed_lines(p.printed);
  ASSERT_EQ(lines.size(), 3u * 1002);
  for (std::size_t i = 1; i < lines.size(); i += 3) ASSERT_EQ(lines[i].size(), 80u) << lines[i];
  EXPECT_EQ(lines[3 * 998 + 1].substr(72), "Page 999");
  EXPECT_EQ(lines[3 * 1001 + 1].substr(72), "Page1002");
}

// Headings kept from page to page print exactly as if composed afresh on
// every page: texts that change in place, in length, in centring, lines
// that come and go, with and without double width, given in heading[] or
// kept by the caller (UseHeadings).
TEST_F(ReportEngineTest, HeadingsPrintAsComposedAfreshWhateverChangesBetweenPages) {
  const std::vector<std::vector<Text>> pool = {
      {},
      {"~C~ACME LTD", "~C~ACME LTX", "~C~ACME", "COMPANY  ", ""},
      {"20.12.26" + Text(72, ' '), "~C~CENTRED TWO", "SHORT", "21.12.26" + Text(72, ' ')},
      {"~C~BANK ACCOUNT 1.", "~C~BANK ACCOUNT 2.", "~C~CASH ACCOUNT 1.  ", "BANK ACCOUNT 1."},
      {"~C~RECEIPTS FOR PAGE 9", "~C~RECEIPTS FOR PAGE 10", "~C~PAYMENTS FOR PAGE 10",
       "~C~" + Text(41, 'W'), "~C~" + Text(40, 'V'), "~C~" + Text(40, 'U')},
      {Text(80, '-'), "", "~C~", "~C~ "},
      {"TRAN      DATE     SOURCE", "TRAN      DATE     PAYEE ", "", "~C~X"},
      {"       (COMMENTS)   (REFERENCE)", "       (COMMENTS)   (CHEQUE NO)", Text(80, '-')},
      {Text(80, '-'), "~C~Y", ""},
  };
  auto rtrim = [](Text t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  // Kept by the caller from run to run: made again for the printer's codes.
  PageHeadings caller_kept;
  for (const auto& [wide, kept] : {std::pair{false, false}, {false, true}, {true, false}, {true, true}}) {
    SCOPED_TRACE(::testing::Message() << "wide " << wide << " kept " << kept);
    p.printed.clear();
    if (wide) double_width();
    std::uint32_t seed = 12345;
    auto next = [&seed](std::size_t n) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<std::size_t>((seed >> 16) % n);
    };
    start_printer();
    std::vector<std::vector<std::string>> expected;
    for (int page = 0; page < 300; ++page) {
      const int count = 3 + static_cast<int>(next(6));
      e->heading_count = count;
      caller_kept.count = count;
      // Most pages change a heading or two, as reports do.
      for (std::size_t i = 1; i <= 8; ++i) {
        if (page != 0 && next(3) != 0) continue;
        const Text& h = pool[i][next(pool[i].size())];
        if (kept)
          caller_kept.set(static_cast<int>(i), h);
        else
          e->heading[i] = h;
      }
      // The caller's headings are taken up anew now and then, as a report
      // with several kinds of page does.
      if (kept && (page == 0 || next(4) == 0)) UseHeadings(k, &caller_kept);
      e->page_length = count + 4;
      NewPage(k);
      PrintLine(k, "L" + std::to_string(page));
      std::vector<std::string> lines;
      for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i)
        lines.push_back(CentreTitle(k, rtrim(kept ? caller_kept.text[i] : e->heading[i])));
      lines.push_back("L" + std::to_string(page));
      expected.push_back(lines);
    }
    EndPrintRun(k);
    const std::vector<std::string> sheets = printed_sheets(p.printed);
    ASSERT_EQ(sheets.size(), expected.size());
    for (std::size_t s = 0; s < sheets.size(); ++s)
      ASSERT_EQ(printed_lines(sheets[s] + "\f"), expected[s]) << "page " << s + 1;
  }
}

// Headings kept by the caller from one run to the next print for the
// printer of each run: in double width once the printer has it.
TEST_F(ReportEngineTest, HeadingsKeptByTheCallerAreMadeForEachRunsPrinter) {
  PageHeadings kept;
  kept.count = 2;
  kept.set(1, "~C~TITLE");
  kept.set(2, "DATE");
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    p.printed.clear();
    if (wide) double_width();
    start_printer();
    UseHeadings(k, &kept);
    PrintLine(k, "L");
    EndPrintRun(k);
    EXPECT_EQ(printed_lines(p.printed),
              (std::vector<std::string>{CentreTitle(k, "~C~TITLE"), "DATE" + Text(68, ' ') + "Page 001", "L"}));
  }
}

// A count of the caller's headings outside 0 .. 8 prints as heading_count
// does: none below, all eight above.
TEST_F(ReportEngineTest, HeadingsKeptByTheCallerCountAsHeadingCountDoes) {
  for (const int count : {-1, 0, 9, 100}) {
    SCOPED_TRACE(count);
    PageHeadings kept;
    kept.count = count;
    for (int i = 1; i <= kMaxHeadings; ++i) {
      kept.set(i, "H" + std::to_string(i));
      e->heading[static_cast<std::size_t>(i)] = "H" + std::to_string(i);
    }
    std::string printed[2];
    for (const bool use_kept : {false, true}) {
      p.printed.clear();
      start_printer();
      e->heading_count = count;
      if (use_kept) UseHeadings(k, &kept);
      PrintLine(k, "L");
      EndPrintRun(k);
      printed[use_kept] = p.printed;
    }
    EXPECT_EQ(printed[1], printed[0]);
    EXPECT_EQ(printed_lines(printed[1]).size(), count > 0 ? 9u : 1u);
  }
}

TEST_F(ReportEngineTest, NewPageContinuesTheNumbersRestartPagesBeginsAgain) {
  headings({"H", ""});
  start_printer();
  NewPage(k);  // nothing printed yet: no empty first page
  PrintLine(k, "A");
  NewPage(k);
  NewPage(k);  // asked twice: still one new page
  PrintLine(k, "B");
  RestartPages(k);
  PrintLine(k, "C");
  NewPage(k);
  PrintLine(k, "D");
  EndPrintRun(k);
  const std::vector<std::string> sheets = printed_sheets(p.printed);
  ASSERT_EQ(sheets.size(), 4u) << p.printed;
  const char* numbers[] = {"Page 001", "Page 002", "Page 001", "Page 002"};
  const char* bodies[] = {"A", "B", "C", "D"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(printed_lines(sheets[i] + "\f"),
              (std::vector<std::string>{"H", Text(72, ' ') + numbers[i], bodies[i]}));
  }
}

TEST_F(ReportEngineTest, EscStopsAtTheNextLineWhenTypedEarlyAloneOrLast) {
  enum class When { BeforeTheFirstLine, LoneBetweenLines, AfterTheLastLine, DuringGathering };
  struct Case {
    When when;
    const char* printed;
  };
  const Case cases[] = {
      {When::BeforeTheFirstLine, ""},
      {When::LoneBetweenLines, "L1\r\n\f"},
      {When::AfterTheLastLine, "L1\r\nL2\r\n\f"},
      {When::DuringGathering, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.when));
    p.printed.clear();
    p.screens.clear();
    headings({});
    bool stopped_early = false;
    RunOutcome o = p.run([&] {
      start_printer();
      if (c.when == When::BeforeTheFirstLine) p.keys("\x1b").advance(kPause).keys("Y");
      if (c.when == When::DuringGathering) {
        EXPECT_FALSE(CheckStop(k));
        p.keys("\x1b").advance(kPause).keys("Y");
        stopped_early = CheckStop(k);
      }
      PrintLine(k, "L1");
      if (c.when == When::LoneBetweenLines) {
        p.lone_esc = true;
        p.advance(kPause).keys("Y");
      }
      PrintLine(k, "L2");
      if (c.when == When::AfterTheLastLine) p.keys("\x1b").advance(kPause).keys("Y");
      EndPrintRun(k);
    });
    EXPECT_FALSE(o.script_exhausted || o.ended);
    EXPECT_EQ(p.printed, c.printed);
    EXPECT_TRUE(e->cancelled);
    EXPECT_EQ(stopped_early, c.when == When::DuringGathering);
    // The stop dialog took the Esc: nothing is left for the screen after the run.
    ASSERT_EQ(p.screens.size(), 1u);
    EXPECT_EQ(dump_row(p.screens[0], 12).substr(27, 23), "Stop Printing [Y/N] ? Y");
    std::string left;
    EXPECT_FALSE(p.read_key(left)) << left;
  }
}

TEST_F(ReportEngineTest, EscAtAPreviewPauseCancels) {
  struct Case {
    int lines;
    int page_length;
    const char* prompt;
  };
  const Case cases[] = {
      {25, kPageLength, "Press any key to display more"},
      {4, 6, "End Of Page 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    p.screens.clear();
    headings({"H"});
    int drawn = 0;
    RunOutcome o = p.run([&] {
      StartPrintRun(k);
      e->page_length = c.page_length;
      // Esc twice: the first cancels, the second answers the ended message.
      p.advance(kPause).keys("\x1b").advance(kPause).keys("\x1b");
      for (int i = 1; i <= c.lines; ++i) {
        PrintLine(k, numbered("L", i));
        if (!e->cancelled) drawn = i;
      }
      EndPrintRun(k);
    });
    EXPECT_FALSE(o.script_exhausted || o.ended);
    EXPECT_TRUE(e->cancelled);
    ASSERT_EQ(p.screens.size(), 2u);
    EXPECT_EQ(dump_row(p.screens[0], 23).substr(0, std::string(c.prompt).size()), c.prompt);
    EXPECT_EQ(dump_row(p.screens[1], 23).substr(0, 34), "This print-run has been cancelled ");
    EXPECT_LT(drawn, c.lines);
  }
}

TEST_F(ReportEngineTest, PrinterRunShowsItsMessageAtOnceAndThePageItIsOn) {
  headings({"H"});
  SCR50(k, "Printing Report - Please Wait");
  start_printer();
  ASSERT_EQ(p.shown.size(), 1u);  // on show before any line is made
  EXPECT_NE(dump_row(p.shown[0], 25).find("Printing Report - Please Wait"), std::string::npos);
  e->page_length = 5;  // one line a page
  PrintLine(k, "L1");
  PrintLine(k, "L2");  // page 2 at the same moment: not redrawn
  p.now += 1;
  PrintLine(k, "L3");
  EndPrintRun(k);
  ASSERT_EQ(p.shown.size(), 4u);
  EXPECT_EQ(dump_row(p.shown[1], 25).substr(74), "     1");
  EXPECT_EQ(dump_row(p.shown[2], 25).substr(74), "     3");
  EXPECT_NE(dump_row(p.shown[2], 25).find("Printing Report - Please Wait"), std::string::npos);
  EXPECT_EQ(dump_row(p.shown[3], 25).substr(74), "      ");  // gone at the end
}

}  // namespace
}  // namespace torv

namespace torv {
namespace {

// ---- report files ----

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ReportFileTest : public ReportEngineTest {
 protected:
  const ReportFile acme{"Trial Balance", "ACME (Trading) Ltd", "21.12.26", "C:"};
  // One file run of two lines and, when `csv`, two CSV rows; a key ends
  // the message naming the file. Returns the message line as shown then.
  std::string run_file(const Text& key, bool csv) {
    e->printer.key = key;
    headings({"~C~ACME", "21.12.26"});
    p.advance(kPause).keys(" ");
    p.run([&] {
      EXPECT_EQ(select_print_output(k, true, acme), kFileOutput);
      StartPrintRun(k);
      PrintLine(k, "  1  SALES \x9c");
      if (csv) CsvRow(k, {"account", "description"});
      if (csv) CsvRow(k, {"1", "SALES \x9c"});
      EndPrintRun(k);
    });
    EXPECT_EQ(e->output_file, 0);
    return p.screens.empty() ? "" : dump_row(p.screens.back(), 25);
  }
};

TEST_F(ReportFileTest, EachFileKindIsWrittenUnderTheReportCompanyAndDate) {
  struct Case {
    const char* key;
    bool csv;
    const char* name;
    const char* starts;  // the file's first bytes
  };
  const Case cases[] = {
      {"P", false, "trial-balance-acme-trading-ltd-2026-12-21.pdf", "%PDF-"},
      {"T", false, "trial-balance-acme-trading-ltd-2026-12-21.txt", "                                      ACME\n"},
      {"S", true, "trial-balance-acme-trading-ltd-2026-12-21.csv", "account,description\r\n1,SALES £\r\n"},
      // A report without rows for a spreadsheet is written as text.
      {"S", false, "trial-balance-acme-trading-ltd-2026-12-21.txt", "                                      ACME\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir + "/" + c.name);
    const std::string message = run_file(c.key, c.csv);
    EXPECT_NE(message.find(std::string("Written: ") + c.name + " - Press any key"), std::string::npos)
        << message;
    EXPECT_EQ(e->written, std::string("C:") + c.name);
    const std::string got = file_text(dir + "/" + c.name);
    EXPECT_EQ(got.substr(0, std::string(c.starts).size()), c.starts) << c.key;
    if (std::string(c.name).ends_with(".txt")) {
      EXPECT_TRUE(got.ends_with(Text(64, ' ') + "Page 001\n  1  SALES £\n")) << got;
    }
  }
  // A name already taken is not overwritten.
  run_file("T", false);
  EXPECT_EQ(e->written, "C:trial-balance-acme-trading-ltd-2026-12-21-2.txt");
  // Another directory from the setting.
  const std::string other = dir + "/out";
  std::filesystem::create_directory(other);
  p.settings[kReportDirSetting] = other;
  run_file("P", false);
  EXPECT_EQ(e->written, other + "/trial-balance-acme-trading-ltd-2026-12-21.pdf");
  EXPECT_TRUE(std::filesystem::exists(e->written));
}

// A TORV_REPORTS directory that is not there: the user is asked, and Y
// makes it (with the missing directory above it), N writes nothing; one that
// cannot be made is said plainly. Never the I/O error dialog.
TEST_F(ReportFileTest, AMissingReportDirectoryIsOfferedToBeMade) {
  struct Case {
    const char* setting;  // under the test directory
    const char* answer;
    const char* last;     // the message line at the last key
    bool written;
  };
  const Case cases[] = {
      {"new/reports", "Y", "Written: ", true},
      {"gone/reports/", "N", "No file written - Press any key", false},
      {"a-file", "y", "a-file: a file has that name - Press any key", false},
  };
  std::ofstream(dir + "/a-file") << "x";
  for (const Case& c : cases) {
    const std::string target = dir + "/" + c.setting;
    p.settings[kReportDirSetting] = target;
    p.screens.clear();
    e->written.clear();
    p.advance(kPause).keys(c.answer);
    const std::string last = run_file("T", false);
    ASSERT_GE(p.screens.size(), 2u) << c.setting;
    std::string bare = target;
    if (bare.back() == '/') bare.pop_back();
    const std::string question = dump_row(p.screens[p.screens.size() - 2], 25);
    EXPECT_EQ(question.find("No directory "), 0u) << question;
    EXPECT_NE(question.find(bare.substr(bare.size() - 10) + " (TORV_REPORTS): create it [Y/N]? "),
              std::string::npos)
        << question;
    EXPECT_NE(last.find(c.last), std::string::npos) << c.setting << ": " << last;
    EXPECT_EQ(k.error_flag == 'Y', false) << c.setting;
    EXPECT_EQ(!e->written.empty(), c.written) << c.setting;
    EXPECT_EQ(std::filesystem::is_directory(bare), c.written) << c.setting;
    if (c.written) {
      EXPECT_EQ(e->written, bare + "/trial-balance-acme-trading-ltd-2026-12-21.txt");
      EXPECT_TRUE(std::filesystem::exists(e->written));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/gone"));
}

TEST_F(ReportFileTest, AStoppedFileRunWritesNothing) {
  e->printer.key = kPdfKey;
  headings({"H"});
  p.run([&] {
    select_print_output(k, true, acme);
    StartPrintRun(k);
    PrintLine(k, "L1");
    p.keys("\x1b").keys("Y").advance(kPause).keys(" ");
    PrintLine(k, "L2");
    EndPrintRun(k);
  });
  EXPECT_TRUE(e->cancelled);
  EXPECT_EQ(e->written, "");
  for (const auto& f : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(f.path().extension(), "") << f.path();
}

TEST_F(ReportFileTest, CsvRowsQuoteOnlyWhatNeedsItAndAmountsArePlain) {
  e->printer.key = kCsvKey;
  p.advance(kPause).keys(" ");
  p.run([&] {
  select_print_output(k, true, acme);
  StartPrintRun(k);
  CsvRow(k, {"  plain  ", "a,b", "say \"hi\"", "two\nlines", "", "\x9c\xc9\xcd"});
  EXPECT_EQ(e->csv, "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",,£╔═\r\n");
  const std::pair<double, const char*> amounts[] = {
      {0, "0.00"}, {5, "0.05"}, {-5, "-0.05"}, {123450, "1234.50"}, {-214748364700.0, "-2147483647.00"}};
  for (const auto& [pence, text] : amounts) EXPECT_EQ(csv_amount(pence), text) << pence;
  e->cancelled = true;  // no more rows once stopped, and nothing written
  CsvRow(k, {"late"});
  EXPECT_EQ(e->csv.find("late"), std::string::npos);
  EndPrintRun(k);
  });
  // Not a CSV run: rows are not wanted.
  e->printer.key = "1";
  EXPECT_GT(select_print_output(k, true), 0);
  EXPECT_FALSE(CsvWanted(k));
  EndPrintRun(k);
}

TEST_F(ReportEngineTest, NoPrinterIsSaidAtOnceAndThePrintGoesToTheScreen) {
  for (const bool test : {false, true}) {
    k.auto_printer_test = test;
    p.offline = true;
    SCR50(k, "Printing Report - Please Wait");
    EXPECT_EQ(select_print_output(k, true), 0) << test;
    EXPECT_NE(p.row_text(25).find(kNoPrinterMessage), std::string::npos) << p.row_text(25);
    EXPECT_EQ(k.files[1].mode, ' ');
  }
  // The screen as destination says nothing.
  SCR50(k, "Printing Report - Please Wait");
  EXPECT_EQ(select_print_output(k, false), 0);
  EXPECT_EQ(p.row_text(25).find(kNoPrinterMessage), std::string::npos);
}

}  // namespace
}  // namespace torv
