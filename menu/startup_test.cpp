// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu program's start-up run whole on the memory platform: from an
// empty books directory through company creation to the run date and the
// menu, the cold start with the disclaimer, re-entry from another program,
// the data version check, a data drive or system control file that is not
// there, and the original company's control file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "menu/menu_test_support.h"
#include "records/records.h"

namespace torv {
namespace {

using menu_testing::MenuSuite;
using testing::read_bytes;
using testing::record;
using testing::write_bytes;

using Startup = MenuSuite;

TEST_F(Startup, EmptyBooksLeadThroughCreationAndRunDateToTheMenu) {
  p.keys("x");                          // the disclaimer's key
  p.keys("Acme Trading\r").keys("\r");  // torvinit: name, proposed drive C
  p.keys("150603\r");                   // run date
  RunOutcome o = suite();
  ASSERT_TRUE(o.script_exhausted) << p.dump_text();
  EXPECT_EQ(started, (std::vector<std::string>{"torvalen", "torvinit", "torvalen"}));
  EXPECT_TRUE(row_has(4, "TORVALEN MAIN MENU"));
  EXPECT_TRUE(row_has(2, "Acme Trading"));
  EXPECT_TRUE(row_has(2, "15.06.03"));
  EXPECT_TRUE(row_has(25, "Type number or use cursor keys to select program"));
  EXPECT_EQ(p.row_text(7).substr(25, 29), "[1] .. POST RECEIPTS/PAYMENTS");
  EXPECT_EQ(p.row_text(15).substr(25, 29), "[9] ..... BANK RECONCILIATION");
  EXPECT_EQ(p.attr_at(7, 26), menu_testing::kHighlightedItem);
  EXPECT_EQ(p.attr_at(8, 26), menu_testing::kNormalItem);
  // The background frame from MENU.SCC around the items and the field.
  EXPECT_TRUE(row_has(20, "ENTER SELECTION ....... [1]"));
  EXPECT_EQ(p.screen().ch(6, 22), 0xC9);  // ╔
}

TEST_F(Startup, MonochromeSettingUsesTheMonochromeBackgroundAndPairs) {
  create_books();
  std::vector<std::uint8_t> control = read_bytes(books.file("CONTROL"));
  control[4] = 'M';  // screen type
  write_bytes(books.file("CONTROL"), control);
  p.keys("x\r");
  RunOutcome o = suite();
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_TRUE(row_has(4, "TORVALEN MAIN MENU"));
  EXPECT_EQ(p.attr_at(7, 26), 0x0A);  // highlighted item: 10 on 0
  EXPECT_EQ(p.attr_at(8, 26), 0x70);  // normal item: black on white
  EXPECT_EQ(p.attr_at(5, 1), 0x07);   // MENU.SCM's background, not MENU.SCC's
  EXPECT_EQ(p.attr_at(6, 22), 0x70);
}

TEST_F(Startup, LeavingAsksAndEndsWithTheMessage) {
  create_books();
  p.keys("x\r");   // disclaimer, run date
  p.keys("\x1b");  // Esc at the menu
  p.keys("N");     // ... kept
  p.keys("E\r");   // E asks the same question
  p.keys("y");     // lower case answers too
  RunOutcome o = suite();
  ASSERT_TRUE(o.ended);
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(row_has(25, "Returning To DOS - Please Wait"));
  EXPECT_EQ(p.screen().row, 24);
  EXPECT_EQ(p.screen().col, 1);
}

TEST_F(Startup, ExitQuestionShowsAndNoKeepsTheMenu) {
  create_books();
  p.keys("x\r").keys("E\r");
  suite();
  EXPECT_TRUE(row_has(25, "Are you sure [Y/N]?"));
  EXPECT_EQ(p.screen().row, 25);
  EXPECT_EQ(p.screen().col, 47);
  EXPECT_TRUE(p.screen().cursor_visible);

  p.keys("x\r").keys("\x1b").keys("N");
  suite();
  EXPECT_TRUE(row_has(25, "Type number or use cursor keys to select program"));
  EXPECT_TRUE(row_has(4, "TORVALEN MAIN MENU"));
}

TEST_F(Startup, ColdStartShowsTheDisclaimerThenTheRunDate) {
  create_books();
  RunOutcome o = suite();  // no keys: stops at the disclaimer
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_TRUE(row_has(25, "Press any key to continue"));
  EXPECT_EQ(p.row_text(25).find("Press any key"), 26u);
  EXPECT_TRUE(screen_has("TERMS OF USE"));
  EXPECT_TRUE(screen_has("Torvalen Software"));
  EXPECT_EQ(p.screen().ch(2, 15), 0xDB);  // the logo's blocks from row 2, column 15

  p.keys("x");
  suite();
  EXPECT_TRUE(row_has(4, "Run Date Entry"));
  EXPECT_TRUE(row_has(9, "Enter Run Date - ["));
  EXPECT_EQ(p.row_text(9).substr(45, 6), "201226");  // today, 20 December 2026
  EXPECT_TRUE(row_has(25, "Enter the run date in the form DDMMYY or <RETURN> for todays date"));
}

// Typed run dates: accepted ones end up in the heading and in the block
// handed to the next program; rejected ones bring the message and a beep.
TEST_F(Startup, RunDateChecks) {
  create_books();
  struct Case {
    const char* typed;
    const char* run_date;  // nullptr: rejected
  } cases[] = {
      {"290200", "29.02.00"}, {"290290", nullptr},    {"310492", nullptr},
      {"000000", nullptr},    {"011390", nullptr},    {"12345", nullptr},
      {"311249", "31.12.49"}, {"010150", "01.01.50"}, {"150603", "15.06.03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    p.beeps.clear();
    p.keys("x").keys(std::string(c.typed) + "\r");
    if (c.run_date == nullptr) {
      suite();
      EXPECT_TRUE(row_has(25, "Please enter a valid date of the form DDMMYY"));
      EXPECT_EQ(p.beep_count(), 2);                      // one beep: two tones
      EXPECT_EQ(p.row_text(9).substr(45, 6), "201226");  // today's date again
      continue;
    }
    p.keys("1\r");  // post: hands over with the run date
    RunOutcome o = suite();
    ASSERT_TRUE(o.handed_over) << p.dump_text();
    EXPECT_EQ(o.program, "torvpost");
    EXPECT_EQ(state_of(o).run_date, c.run_date);
  }
}

TEST_F(Startup, EscAtTheRunDateLeavesWithoutTheMenu) {
  create_books();
  p.keys("x\x1b");
  RunOutcome o = suite();
  ASSERT_TRUE(o.ended);
  EXPECT_TRUE(row_has(25, "Returning To DOS - Please Wait"));
  EXPECT_FALSE(screen_has("MAIN MENU"));
}

TEST_F(Startup, ReturnFromAnotherProgramSkipsDisclaimerAndRunDate) {
  create_books();
  p.keys("x").keys("150603\r").keys("1\r");
  RunOutcome o = suite();
  ASSERT_EQ(o.program, "torvpost");
  SharedState back = state_of(o);
  EXPECT_EQ(back.started, "Y");
  EXPECT_EQ(back.selector, "1");
  EXPECT_EQ(back.printout_dest, -1);
  // The other program hands straight back: the menu comes up at once.
  o = suite(o.block);
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_TRUE(row_has(4, "TORVALEN MAIN MENU"));
  EXPECT_TRUE(row_has(2, "15.06.03"));
  EXPECT_TRUE(row_has(2, "Acme Trading"));
  EXPECT_EQ(started, std::vector<std::string>{"torvalen"});
}

TEST_F(Startup, DataOfAnotherVersionIsRefusedUntouched) {
  create_books();
  std::vector<std::uint8_t> control = read_bytes(books.file("CONTROL"));
  control[8] = 44;  // data version
  write_bytes(books.file("CONTROL"), control);
  p.keys("x");
  RunOutcome o = suite();
  ASSERT_TRUE(o.ended);
  EXPECT_NE(o.status, 0);
  EXPECT_TRUE(screen_has("CANNOT USE DATA CREATED WITH EARLIER VERSIONS OF TORVALEN"));
  EXPECT_EQ(read_bytes(books.file("CONTROL")), control);
}

TEST_F(Startup, DamagedStartFilesAreNamedAndNothingIsWrittenOrCreated) {
  struct Case {
    const char* what;
    const char* datapath;  // nullptr: as created
    int control_size;      // -1: as created, -2: removed
    const char* says;
  };
  const Case cases[] = {
      {"empty system control file", nullptr, 0, "THE SYSTEM CONTROL FILE C:CONTROL IS EMPTY OR DAMAGED"},
      {"system control file cut short", nullptr, 6, "THE SYSTEM CONTROL FILE C:CONTROL IS EMPTY OR DAMAGED"},
      {"data path of garbage", "\x01\xfe/etc/x\r\n", -1,
       "THE FILE DATAPATH.TRV IS DAMAGED: IT SHOULD HOLD THE DATA DRIVE, SUCH AS C:"},
      {"empty data path", "", -1, "THE FILE DATAPATH.TRV IS DAMAGED"},
  };
  create_books();
  const auto control = read_bytes(books.file("CONTROL"));
  const auto datapath = read_bytes(books.file("DATAPATH.TRV"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(books.file("DATAPATH.TRV"),
                c.datapath ? std::vector<std::uint8_t>(c.datapath, c.datapath + std::strlen(c.datapath))
                           : datapath);
    std::filesystem::remove(books.file("CONTROL"));
    if (c.control_size != -2)
      write_bytes(books.file("CONTROL"),
                  c.control_size < 0 ? control
                                     : std::vector<std::uint8_t>(control.begin(), control.begin() + c.control_size));
    const auto files = std::distance(std::filesystem::directory_iterator(books.path()),
                                     std::filesystem::directory_iterator{});
    p.keys("x");
    RunOutcome o = suite();
    ASSERT_TRUE(o.ended) << p.dump_text();
    EXPECT_NE(o.status, 0);
    EXPECT_TRUE(screen_has(c.says)) << p.dump_text();
    EXPECT_FALSE(screen_has("EARLIER VERSIONS"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(books.path()),
                            std::filesystem::directory_iterator{}),
              files)
        << "no file may be created";
    if (c.control_size >= 0) {
      EXPECT_EQ(read_bytes(books.file("CONTROL")).size(), static_cast<std::size_t>(c.control_size));
    }
  }
}

// The system control file on a drive that is not mapped, on one mapped to
// a directory that is not there yet, or missing from its drive: the I/O
// error dialog over the listing, as the file layer reports any open. Abort
// and Ignore leave every drive as it was; Retry once the directory is there
// (made from the shell here) goes on to the run date.
TEST_F(Startup, AMissingDataDriveOrFileMeetsTheIoErrorDialog) {
  constexpr int kF1 = 59;
  create_books();
  const auto control = read_bytes(books.file("CONTROL"));
  const auto datapath = read_bytes(books.file("DATAPATH.TRV"));
  auto set_datapath = [&](const std::string& text) {
    write_bytes(books.file("DATAPATH.TRV"), std::vector<std::uint8_t>(text.begin(), text.end()));
  };
  auto files_in = [](const std::string& dir) {
    return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator{});
  };
  struct Case {
    const char* what;
    const char* datapath;
    bool remove_d, remove_control;
    const char* number;  // the error's
    const char* error;   // row 23
  };
  const Case cases[] = {
      {"drive not mapped", "Q:\r\n", false, false, "71",
       "Error 71 occured while opening 'Q:CONTROL' for RANDOM in TORVALEN module."},
      {"drive mapped to a directory not there", "D:\r\n", true, false, "76",
       "Error 76 occured while opening 'D:CONTROL' for RANDOM in TORVALEN module."},
      {"file missing from its drive", nullptr, false, true, "53",
       "Error 53 occured while opening 'C:CONTROL' for RANDOM in TORVALEN module."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.datapath) set_datapath(c.datapath);
    else write_bytes(books.file("DATAPATH.TRV"), datapath);
    if (c.remove_d) std::filesystem::remove_all(d_drive.path());
    if (c.remove_control) std::filesystem::remove(books.file("CONTROL"));
    const auto files = files_in(books.path());
    p.keys("x").ext(kF1);
    ASSERT_TRUE(suite().script_exhausted);
    EXPECT_TRUE(screen_has("A file could not be opened, read or written")) << picture();
    for (const char* answer : {"", "A", "I"}) {
      SCOPED_TRACE(answer);
      p.keys("x").ext(kF1).ext(kF1).keys(answer);  // the help page, and back
      RunOutcome o = suite();
      if (*answer == '\0') {
        ASSERT_TRUE(o.script_exhausted) << picture();
        EXPECT_TRUE(row_has(1, "Number  Mode    FileName   Handle  RecLen  FileLength")) << picture();
        EXPECT_EQ(p.row_text(23).substr(0, std::strlen(c.error)), c.error) << picture();
        EXPECT_TRUE(row_has(25, "(A)bort, (R)etry, (I)gnore or (D)os Shell")) << picture();
        EXPECT_TRUE(row_has(25, "<F1> Help"));
        EXPECT_FALSE(screen_has("NOT AVAILABLE"));
        continue;
      }
      ASSERT_TRUE(o.ended) << picture();
      EXPECT_NE(o.status, 0);
      if (*answer == 'I') {
        EXPECT_TRUE(screen_has(std::string("COULD NOT BE OPENED (ERROR ") + c.number + ")"))
            << picture();
      }
      EXPECT_EQ(files_in(books.path()), files) << "no file may be created";
      EXPECT_EQ(std::filesystem::exists(d_drive.path()), !c.remove_d);
    }
    // Made meanwhile: Retry carries on to the run date and the menu.
    p.on_shell = [&] {
      std::filesystem::create_directories(d_drive.path());
      write_bytes((c.remove_d ? d_drive.path() : books.path()) + "/CONTROL", control);
    };
    if (c.datapath && c.datapath[0] == 'Q') continue;  // a letter no one maps stays unmapped
    p.keys("x").keys("DR").keys("\r");
    RunOutcome o = suite();
    ASSERT_TRUE(o.script_exhausted) << picture();
    EXPECT_EQ(p.shell_runs, 1);
    EXPECT_TRUE(row_has(4, "TORVALEN MAIN MENU")) << picture();
    EXPECT_TRUE(row_has(2, "Acme Trading"));
    p.shell_runs = 0;
    p.on_shell = nullptr;
  }
}

TEST_F(Startup, MissingControlFileOfTheOriginalCompanyIsMadeFromItsProfile) {
  create_books();
  const std::vector<std::uint8_t> profile = record(read_bytes(books.file("CONTROL")), 512, 2);
  std::filesystem::remove(books.file("CONTROL.001"));
  p.keys("x\r");
  RunOutcome o = suite();
  ASSERT_TRUE(o.script_exhausted);
  EXPECT_TRUE(row_has(4, "TORVALEN MAIN MENU"));
  EXPECT_EQ(read_bytes(books.file("CONTROL.001")), profile);
}

}  // namespace
}  // namespace torv
