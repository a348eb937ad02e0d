// SPDX-License-Identifier: GPL-3.0-or-later
// The I/O error dialog: the open-files listing, the error line in its two
// letters, the answers, the shell, and the help page swapped in from slot 7.
#include "services/ioerror.h"

#include <iomanip>
#include <sstream>

#include "console/savebuf.h"
#include "services/files.h"
#include "services/services_fixture.h"

namespace torv {
namespace {

class IoErrorTest : public ServicesTest {
 protected:
  // A recognisable screen for the dialog to cover and give back.
  void paint() {
    SCR30(k, 5, 10, "The caller's screen");
    k.scr().row = 7;
    k.scr().col = 33;
  }
  // Opens a missing file and leaves the dialog waiting (script exhausted).
  RunOutcome open_missing() {
    return p.run([&] { (void)FIL05(k, "C:\\BOOKS\\MISSING.DAT"); });  // run for its dialog
  }
  std::string right(long long v, int w) {
    std::ostringstream s;
    s << std::setw(w) << v;
    return s.str();
  }
  void use_shipped_help() {
    std::filesystem::create_directory(path("share"));
    std::filesystem::copy_file(std::string(TORV_SHARE) + "/IOERROR.HLP", path("share/IOERROR.HLP"));
    p.share_dir = path("share");
  }
};

TEST_F(IoErrorTest, MissingFileWithThreeOpenShowsTheListingAndTheErrorLine) {
  std::filesystem::create_directory(path("BOOKS"));
  int a = FIL25(k, "A:CONTROL.001", 512);
  int b = FIL25(k, "C:\\BOOKS\\NOMINAL.001", 64);
  int c = FIL10(k, "LPT1:BIN");
  const std::uint8_t rec[64] = {};
  (void)write_record(k, b, 3, rec, 64);  // a failure shows in what the test compares
  paint();
  RunOutcome o = open_missing();
  ASSERT_TRUE(o.script_exhausted);

  EXPECT_EQ(p.row_text(1).substr(0, 53), "Number  Mode    FileName   Handle  RecLen  FileLength");
  EXPECT_EQ(p.row_text(2).substr(0, 54), std::string(53, '-') + " ");
  // A listing row put together column by column.
  auto listing = [&](int n, const std::string& mode, const std::string& name, int handle,
                     const std::string& reclen, const std::string& length) {
    std::string row(80, ' ');
    auto at = [&](int col, const std::string& t) { row.replace(col - 1, t.size(), t); };
    at(3, right(n, 2));
    at(11, mode);
    at(15, name);
    at(30, right(handle, 2));
    at(37, reclen);
    at(46, length);
    return row;
  };
  EXPECT_EQ(p.row_text(3), listing(1, "R", "CONTROL.001", k.files[a].fd, "  512", "      0"));
  EXPECT_EQ(p.row_text(4), listing(2, "R", "NOMINAL.001", k.files[b].fd, "   64", "    192"));
  EXPECT_EQ(p.row_text(5), listing(3, "O", "\xae SPOOLER \xaf", k.files[c].fd, "*****", ""));
  EXPECT_EQ(p.row_text(6).substr(0, 54), std::string(53, '=') + " ");
  EXPECT_EQ(p.row_text(7), std::string(80, ' '));

  const std::string line =
      "Error 53 occured while opening 'C:\\BOOKS\\MISSING.DAT' for INPUT in TORVTEST module.";
  EXPECT_EQ(p.row_text(23), line.substr(0, 80));
  ASSERT_GT(line.size(), 80u);
  EXPECT_EQ(p.row_text(24), line.substr(80) + std::string(160 - line.size(), ' '));  // runs on
  EXPECT_EQ(p.row_text(25),
            "(A)bort, (R)etry, (I)gnore or (D)os Shell" + std::string(30, ' ') + "<F1> Help");
  EXPECT_EQ(k.scr().row, 25);
  EXPECT_EQ(k.scr().col, 43);
  EXPECT_EQ(p.beep_count(), 2);
  EXPECT_EQ(p.attr_at(1, 1), 0x02);  // green on black
  EXPECT_EQ(p.attr_at(8, 1), 0x00);  // the rest cleared 0 on 0
}

TEST_F(IoErrorTest, MonochromeShowsValuesInTheHighlightLetter) {
  k.colour = 0;
  open_missing();
  // "Error" in l (2 on 0), the number in m (10 on 0), words l again.
  EXPECT_EQ(p.attr_at(23, 1), 0x02);
  EXPECT_EQ(p.attr_at(23, 7), 0x0A);
  EXPECT_EQ(p.attr_at(23, 10), 0x02);  // "occured"
  EXPECT_EQ(p.attr_at(23, 24), 0x0A);  // the operation text
  EXPECT_EQ(p.attr_at(25, 2), 0x0A);   // the A of (A)bort
  EXPECT_EQ(p.attr_at(25, 3), 0x02);
}

TEST_F(IoErrorTest, IgnoreAndRetryGiveTheScreenAndCursorBack) {
  paint();
  const auto before = p.screen().cells;
  for (const char* key : {"i", "I"}) {
    p.keys(key);
    int result = 0;
    p.run([&] { result = FIL05(k, "NOPE.DAT"); });
    EXPECT_EQ(result, -53);
    EXPECT_TRUE(p.screen().cells == before);
    EXPECT_EQ(k.scr().row, 7);
    EXPECT_EQ(k.scr().col, 33);
  }
  p.keys("Q\x1b" "r");  // other keys are not answers
  RunOutcome o = p.run([&] { (void)FIL05(k, "NOPE.DAT"); });  // run for its dialog
  ASSERT_TRUE(o.script_exhausted);  // r retried: the dialog is back
  EXPECT_EQ(p.beep_count(), 2 * 2 + 2 * 2);
}

TEST_F(IoErrorTest, SlotSixKeepsWhatItHeldBeforeTheDialog) {
  // A report preview keeps its starting screen in slot 6 while it runs.
  SCR30(k, 2, 2, "menu screen under a preview");
  SCR60(k, 6);
  k.slot_tag[6] = 'P';
  const std::vector<std::uint8_t> kept(k.save_buffer.begin() + 6 * 4000,
                                       k.save_buffer.begin() + 7 * 4000);
  SCR05(k, 1, 1, 25, 80, 0);
  SCR30(k, 5, 1, "preview lines");
  const auto preview = p.screen().cells;
  p.keys("I");
  p.run([&] { (void)FIL05(k, "NOPE.DAT"); });  // run for its dialog
  EXPECT_TRUE(p.screen().cells == preview);
  EXPECT_EQ(std::vector<std::uint8_t>(k.save_buffer.begin() + 6 * 4000,
                                      k.save_buffer.begin() + 7 * 4000),
            kept);
}

TEST_F(IoErrorTest, AbortEndsTheProgramWithTheScreenBack) {
  paint();
  const auto before = p.screen().cells;
  p.keys("a");
  RunOutcome o = p.run([&] { (void)FIL05(k, "NOPE.DAT"); });  // run for its dialog
  EXPECT_TRUE(o.ended);
  EXPECT_NE(o.status, 0);
  EXPECT_TRUE(p.screen().cells == before);
}

TEST_F(IoErrorTest, ShellKeepsTheDialogScreen) {
  open_missing();
  const auto dialog = p.screen().cells;
  bool cleared_for_shell = false;
  p.on_shell = [&] { cleared_for_shell = p.row_text(1) == std::string(80, ' '); };
  p.keys("d");
  RunOutcome o = open_missing();
  ASSERT_TRUE(o.script_exhausted);  // back waiting for an answer
  EXPECT_EQ(p.shell_runs, 1);
  EXPECT_TRUE(cleared_for_shell);
  EXPECT_TRUE(p.screen().cells == dialog);
  EXPECT_EQ(k.scr().row, 25);
  EXPECT_EQ(k.scr().col, 43);
}

TEST_F(IoErrorTest, HelpPageSwapsInAndOutAndIsLoadedOnce) {
  use_shipped_help();
  open_missing();
  const auto dialog = p.screen().cells;

  p.ext(59);
  open_missing();
  EXPECT_NE(p.row_text(1).find("HELP: FILE ERRORS"), std::string::npos);
  EXPECT_NE(p.dump_text().find("Abort"), std::string::npos);
  for (int c = 1; c <= 80; ++c) {  // rows 21 to 25 stay the dialog's
    EXPECT_EQ(p.screen().ch(23, c), dialog[static_cast<std::size_t>((22 * 80 + c - 1) * 2)]);
  }
  EXPECT_EQ(k.slot_tag[7], 'H');
  SCR155(k, 7, 1, 20);  // the run stopped on the page: swap it back out

  p.ext(59).ext(59);  // F1 twice: the help, then the listing again
  open_missing();
  EXPECT_TRUE(p.screen().cells == dialog);

  // The page stays in slot 7: a later F1 needs no file.
  std::filesystem::remove(path("share/IOERROR.HLP"));
  p.keys("I");
  p.run([&] { (void)FIL05(k, "NOPE.DAT"); });  // run for its dialog
  p.ext(59);
  open_missing();
  EXPECT_NE(p.row_text(1).find("HELP: FILE ERRORS"), std::string::npos);
}

TEST_F(IoErrorTest, LetterOnTheHelpPageAnswersAtOnce) {
  use_shipped_help();
  paint();
  const auto before = p.screen().cells;
  p.ext(59).keys("i");
  int result = 0;
  RunOutcome o = p.run([&] { result = FIL05(k, "NOPE.DAT"); });
  EXPECT_FALSE(o.script_exhausted);
  EXPECT_EQ(result, -53);
  EXPECT_TRUE(p.screen().cells == before);
  // Slot 7's tag changed by someone else: the page is read again.
  k.slot_tag[7] = 'P';
  p.ext(59);
  open_missing();
  EXPECT_NE(p.row_text(1).find("HELP: FILE ERRORS"), std::string::npos);
}

TEST_F(IoErrorTest, WithoutAHelpFileF1OnlyBeeps) {
  open_missing();
  const auto dialog = p.screen().cells;
  p.ext(59);
  open_missing();
  EXPECT_TRUE(p.screen().cells == dialog);
  EXPECT_EQ(p.beep_count(), 2 + 2 + 2);  // two dialogs and the help key's beep
  EXPECT_NE(k.slot_tag[7], 'H');
}

}  // namespace
}  // namespace torv
