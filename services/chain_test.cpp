// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-over (TORVCHAN) with its disk prompt, the error-250 stop and the
// common program start with the shared block, colours, NUM LOCK and trace.
#include "services/chain.h"

#include "services/program.h"
#include "services/services_fixture.h"
#include "services/stop.h"

namespace torv {
namespace {

using ChainTest = ServicesTest;

SharedState sample_state() {
  SharedState s;
  s.bank[2] = {"Bank Three", -12345, 'Y', 'S', 3, 40};
  s.cash[4] = {"Petty Cash", 999, 'N', 'A', 10, 10};
  s.control_file = 1;
  s.extension = {'.', '0', '0', '7'};
  s.data_drive = "D:";
  s.control_record[0] = 0x2D;
  s.control_record[511] = 0xFF;
  s.page_record[63] = 0x11;
  s.next_free_tran = 32767;
  s.started = "Y";
  s.selector = "N3";
  s.run_date = "29.02.00";
  s.auto_number_lock = "Y";
  s.printer_code = "3";
  s.screen_type = "M";
  s.printout_dest = -1;
  return s;
}

TEST_F(ChainTest, HandOverStartsTheLowerCaseProgramWithTheBlock) {
  const SharedState s = sample_state();
  RunOutcome o = p.run([&] { TORVCHAN(k, "TORVPOST", s); });
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(o.program, "torvpost");
  SharedState back;
  ASSERT_TRUE(unpack_shared_state(o.block, back));
  EXPECT_EQ(back, s);
  EXPECT_EQ(p.beep_count(), 0);  // no prompt
}

TEST_F(ChainTest, MissingProgramAsksForItsDiskUntilEsc) {
  SCR30(k, 12, 20, "text under the prompt box, kept safe");
  p.keys("x");
  RunOutcome o = p.run([&] { TORVCHAN(k, "TORV03", SharedState{}); });
  ASSERT_TRUE(o.script_exhausted);  // the second prompt is waiting
  EXPECT_EQ(p.beep_count(), 4);     // one beep per prompt
  EXPECT_EQ(cells(12, 26, 33), "Please insert PROGRAM DISK 2 into");
  EXPECT_EQ(cells(13, 26, 33), "diskette drive then press any key");
  EXPECT_EQ(cells(11, 23, 39),
            " \xda" + std::string(35, '\xc4') + "\xbf ");  // margin, frame, margin
  EXPECT_EQ(cells(14, 24, 1), "\xc0");
  EXPECT_EQ(cells(12, 61, 1), " ");
  EXPECT_EQ(cells(12, 20, 3), "tex");  // left of the box untouched
  EXPECT_EQ(p.attr_at(11, 24), 0x0C);  // light red frame
  EXPECT_EQ(p.attr_at(12, 26), 0x0F);  // bright white words
  EXPECT_FALSE(k.scr().cursor_visible);
  // Under the box: which program was looked for, and where.
  EXPECT_EQ(p.row_text(18), std::string(17, ' ') + "Program torv03 is not installed: not found in" +
                                std::string(18, ' '));
  EXPECT_EQ(p.row_text(19), std::string(31, ' ') + "/opt/torvalen/bin" + std::string(32, ' '));
  EXPECT_EQ(p.said_at_end, "");

  p.keys("\x1b");
  k.program_name = "TORVALEN";
  o = p.run([&] { TORVCHAN(k, "TORV03", SharedState{}); });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, 1);
  for (int r = 1; r <= 25; ++r) {
    ASSERT_EQ(p.row_text(r), std::string(80, ' ')) << r;
    ASSERT_EQ(p.attr_at(r, 40), 0x07) << r;
  }
  EXPECT_EQ(p.said_at_end,
            "torvalen: Program torv03 is not installed: not found in /opt/torvalen/bin\n");
}

// A program that is there but cannot be run, and a directory too long for
// the row (its end is kept).
class NoPermissionPlatform : public MemoryPlatform {
 public:
  using MemoryPlatform::MemoryPlatform;
  Status start_program(const std::string&, const std::vector<std::uint8_t>&) override {
    return Status::Errno(EACCES);
  }
};

TEST_F(ChainTest, TheReasonAndALongDirectoryFitUnderThePrompt) {
  NoPermissionPlatform np(dir);
  Kit nk(np);
  SCR00(nk);
  np.program_dir = "/" + std::string(90, 'd') + "/bin";
  np.keys("\x1b");
  RunOutcome o = np.run([&] { TORVCHAN(nk, "TORVTABS", SharedState{}); });
  EXPECT_TRUE(o.ended);
  EXPECT_NE(np.said_at_end.find("Program torvtabs cannot be run (no permission) in: /ddd"),
            std::string::npos)
      << np.said_at_end;
  EXPECT_NE(np.said_at_end.find(np.program_dir + "\n"), std::string::npos);
}

// Starts the program only at the second attempt and keeps the screen seen then.
class SecondDiskPlatform : public MemoryPlatform {
 public:
  using MemoryPlatform::MemoryPlatform;
  int attempts = 0;
  std::array<std::uint8_t, kScreenBytes> seen{};
  Status start_program(const std::string& program,
                       const std::vector<std::uint8_t>& block) override {
    if (++attempts == 1) return Status::Errno(ENOENT);
    seen = screen().cells;
    return MemoryPlatform::start_program(program, block);
  }
};

TEST_F(ChainTest, AnyKeyRetriesOnTheRestoredScreen) {
  SecondDiskPlatform disk(dir);
  Kit dk(disk);
  SCR00(dk);
  dk.colour = 0;
  SCR30(dk, 12, 30, "under the box");
  const auto under = disk.screen().cells;
  disk.keys("y");
  RunOutcome o = disk.run([&] { TORVCHAN(dk, "TORVALEN", SharedState{}); });
  EXPECT_TRUE(o.handed_over);
  EXPECT_EQ(disk.attempts, 2);
  EXPECT_TRUE(disk.seen == under);
  EXPECT_EQ(disk_label("TORVALEN"), "PROGRAM DISK 1");
  EXPECT_EQ(disk_label("TORVTABS"), "PROGRAM DISK 2");
  EXPECT_EQ(disk_label("torvalen"), "PROGRAM DISK");  // compared exactly
}

TEST_F(ChainTest, MonochromePromptUsesGreenPairs) {
  k.colour = 0;
  p.run([&] { TORVCHAN(k, "TORV04", SharedState{}); });
  EXPECT_EQ(p.attr_at(11, 24), 0x02);
  EXPECT_EQ(p.attr_at(12, 26), 0x0A);
}

TEST_F(ChainTest, ErrorStopShowsNumberAndProgramAndFails) {
  SCR30(k, 3, 3, "~a~something on the screen");
  k.program_name = "TORVPOST";
  RunOutcome o = p.run([&] { stop_error(k, 250); });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, 250);
  const std::string said = "Error 250 in TORVPOST module - program stopped";
  EXPECT_EQ(p.row_text(1), said + std::string(80 - said.size(), ' '));
  EXPECT_EQ(p.row_text(3), std::string(80, ' '));
  EXPECT_EQ(p.attr_at(3, 3), 0x07);
}

TEST_F(ChainTest, ProgramStartTakesTheBlockColoursAndNumLock) {
  SharedState s = sample_state();
  p.incoming_block = pack_shared_state(s);
  SharedState got;
  program_start(k, got, "TORVPOST");
  EXPECT_EQ(got, s);
  EXPECT_EQ(k.program_name, "TORVPOST");
  EXPECT_EQ(k.colour, 0);  // screen type "M" on a colour display
  EXPECT_TRUE(k.numlock_control);
  EXPECT_EQ(k.trace_file, 0);
  RunOutcome o = p.run([&] { require_menu_start(k, got); });
  EXPECT_FALSE(o.handed_over);  // started from the menu: carries on

  // A start by hand: empty state, detected display kept, sent to the menu.
  SharedState fresh = s;
  Kit k2(p);
  program_start(k2, fresh, "TORV01");
  EXPECT_EQ(fresh, SharedState{});
  EXPECT_EQ(k2.colour, -1);
  EXPECT_FALSE(k2.numlock_control);
  o = p.run([&] { require_menu_start(k2, fresh); });
  ASSERT_TRUE(o.handed_over);
  EXPECT_EQ(o.program, "torvalen");

  // A block that is not one is treated as a start by hand.
  p.incoming_block = {1, 2, 3};
  Kit k3(p);
  program_start(k3, fresh, "TORV01");
  EXPECT_EQ(fresh, SharedState{});
}

TEST_F(ChainTest, TraceSettingLogsEveryProgramOfTheRun) {
  p.settings["TORV_TRACE"] = path("trace.log");
  SharedState s;
  program_start(k, s, "TORVALEN");
  ASSERT_GT(k.trace_file, 0);
  int n = FIL25(k, "CONTROL", 512);
  close_all_files(k);
  Kit next(p);
  program_start(next, s, "TORVPOST");
  int m = FIL25(next, "PAGE.001", 64);
  FIL30(next, m);
  EXPECT_EQ(file_bytes("trace.log"),
            "Opened 'CONTROL' for RANDOM as #2\nCLOSED file #2\n"
            "Opened 'PAGE.001' for RANDOM as #2\nCLOSED file #2\n");
  (void)n;
  p.file_close(next.files[next.trace_file].fd);
}

}  // namespace
}  // namespace torv
