// SPDX-License-Identifier: GPL-3.0-or-later
// Key input on the memory platform: notation, planted keys, playback and
// record files, the one-shot time-out (also across midnight), the screen
// saver, the keyboard flags and timed waits.
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/keyhelp.h"
#include "console/savebuf.h"
#include "console/screen.h"
#include "platform/memory/memory_platform.h"

namespace torv {
namespace {

std::string make_temp_dir() {
  char tmpl[] = "/tmp/torv_keys_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

// Keeps a copy of the screen at every wait, to see what the saver shows.
class WatchingPlatform : public MemoryPlatform {
 public:
  using MemoryPlatform::MemoryPlatform;
  void wait_input(double seconds) override {
    snapshots.push_back(dump_text());
    MemoryPlatform::wait_input(seconds);
  }
  std::vector<std::string> snapshots;
};

class KeyboardTest : public ::testing::Test {
 protected:
  KeyboardTest() : dir(make_temp_dir()), p(dir), k(p) { SCR00(k); }
  ~KeyboardTest() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  std::string read_file(const std::string& name) {
    std::ifstream f(dir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  std::string dir;
  WatchingPlatform p;
  Kit k;
};

TEST_F(KeyboardTest, KeysComeBackInKeyNotation) {
  struct Case {
    const char* name;
    std::string raw;  // what the keyboard delivers
    std::string notation;
  };
  const Case cases[] = {
      {"printable", "a", "a"},
      {"pound sign (CP437 9Ch)", "\x9c", "\x9c"},
      {"Enter", "\r", std::string("^\r")},
      {"Esc", "\x1b", "^\x1b"},
      {"Ctrl+Backspace", "\x7f", "^\x7f"},
      {"Ctrl+H", "\x08", "^\x08"},
      {"F1", std::string("\0;", 2), "^;"},
      {"Up", std::string("\0H", 2), "^H"},
      {"Ctrl+Home", std::string("\0w", 2), "^w"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.raw.size() == 2)
      p.ext(static_cast<unsigned char>(c.raw[1]));
    else
      p.keys(c.raw);
    EXPECT_EQ(KEY70(k), c.notation);
  }
  EXPECT_TRUE(p.script_empty());
}

TEST_F(KeyboardTest, TimeOutIsOneShotAndStrict) {
  k.input_timeout = 10;
  p.advance(10).keys("y");  // exactly 10 seconds is not more than 10
  EXPECT_EQ(KEY70(k), "y");
  EXPECT_EQ(k.input_timeout, 0);

  // A key found in the same look as the expired time-out is dropped.
  k.input_timeout = 10;
  p.advance(11).keys("x").keys("w");
  const double t0 = p.now;
  EXPECT_EQ(KEY70(k), kKeyTimeout);
  EXPECT_NEAR(p.now - t0, 11, 1e-6);
  EXPECT_EQ(k.input_timeout, 0);
  EXPECT_EQ(KEY70(k), "w");
}

TEST_F(KeyboardTest, TimeOutCountsAcrossMidnight) {
  p.now = 86400 - 3;
  k.input_timeout = 5;
  p.advance(7).keys("x");
  EXPECT_EQ(KEY70(k), kKeyTimeout);
}

TEST_F(KeyboardTest, PendingKeysComeFirstAndAreNotRecorded) {
  p.settings["TORV_KEYS_OUT"] = "REC.KEY";
  apply_keyboard_settings(k);
  ASSERT_NE(k.record_file, 0);
  k.pending_keys = "AB";
  p.keys("z");
  EXPECT_EQ(KEY70(k), "A");
  EXPECT_EQ(KEY70(k), "B");
  EXPECT_TRUE(k.pending_keys.empty());
  EXPECT_FALSE(p.script_empty());  // the keyboard was not touched
  EXPECT_EQ(KEY70(k), "z");
  close_key_files(k);
  EXPECT_EQ(read_file("REC.KEY"), "z");
}

TEST_F(KeyboardTest, PlaybackThenKeyboard) {
  write_file("PLAY.KEY", std::string("\0H", 2) + "q");
  p.settings["TORV_KEYS_IN"] = "PLAY.KEY";
  apply_keyboard_settings(k);
  ASSERT_NE(k.playback_file, 0);
  p.keys("k");
  EXPECT_EQ(KEY70(k), kKeyUp);
  EXPECT_EQ(KEY70(k), "q");
  EXPECT_EQ(k.playback_file, 0);  // closed at its end
  EXPECT_EQ(KEY70(k), "k");

  // An empty file is closed at the first call and the keyboard answers.
  write_file("EMPTY.KEY", "");
  p.settings["TORV_KEYS_IN"] = "EMPTY.KEY";
  apply_keyboard_settings(k);
  ASSERT_NE(k.playback_file, 0);
  p.keys("m");
  EXPECT_EQ(KEY70(k), "m");
  EXPECT_EQ(k.playback_file, 0);
}

TEST_F(KeyboardTest, RecordedSessionPlaysBackTheSameKeys) {
  p.settings["TORV_KEYS_OUT"] = "SESSION.KEY";
  apply_keyboard_settings(k);
  p.keys("a\r").advance(5).ext(59);
  std::vector<Text> seen;
  seen.push_back(KEY70(k));
  seen.push_back(KEY70(k));
  k.input_timeout = 2;
  seen.push_back(KEY70(k));  // time-out
  seen.push_back(KEY70(k));  // F1
  close_key_files(k);
  EXPECT_EQ(seen, (std::vector<Text>{"a", kKeyEnter, kKeyTimeout, kKeyF1}));

  SCR00(k);
  p.settings.erase("TORV_KEYS_OUT");
  p.settings["TORV_KEYS_IN"] = "SESSION.KEY";
  apply_keyboard_settings(k);
  std::vector<Text> replayed;
  for (int i = 0; i < 4; ++i) replayed.push_back(KEY70(k));
  EXPECT_EQ(replayed, seen);
  EXPECT_EQ(k.playback_file, 0);
}

TEST_F(KeyboardTest, PlaybackAndRecordCarryOnAcrossAHandOver) {
  write_file("PLAY.KEY", "xyz");
  p.settings["TORV_KEYS_IN"] = "PLAY.KEY";
  p.settings["TORV_KEYS_OUT"] = "REC.KEY";
  apply_keyboard_settings(k);
  EXPECT_EQ(KEY70(k), "x");
  keyboard_before_handover(k);
  close_key_files(k);

  SCR00(k);  // the next program
  apply_keyboard_settings(k);
  EXPECT_EQ(KEY70(k), "y");
  EXPECT_EQ(KEY70(k), "z");
  keyboard_before_handover(k);
  close_key_files(k);
  EXPECT_EQ(read_file("REC.KEY"), "xyz");

  SCR00(k);  // playback used up: the keyboard answers from the start
  apply_keyboard_settings(k);
  EXPECT_EQ(k.playback_file, 0);
  p.keys("q");
  EXPECT_EQ(KEY70(k), "q");
  close_key_files(k);
  EXPECT_EQ(read_file("REC.KEY"), "xyzq");
}

TEST_F(KeyboardTest, SaverBlanksMovesAndRestoresTheScreen) {
  p.settings["TORV_SAVER"] = "300";
  apply_keyboard_settings(k);
  EXPECT_EQ(k.saver_delay, 300);
  k.saver_move = 5;
  SCR95(k, "h");
  SCR30(k, 3, 4, "Cash book~L~  page 1");
  p.screen().row = 10;
  p.screen().col = 20;
  const std::string before = p.dump_text();
  const auto cells_before = p.screen().cells;

  p.advance(299).keys("x");  // not long enough: the key arrives normally
  EXPECT_EQ(KEY70(k), "x");
  EXPECT_TRUE(p.beeps.empty());

  p.snapshots.clear();
  p.advance(301).advance(12).keys("!").keys("n");
  EXPECT_EQ(KEY70(k), "n");  // the key that ended the saver is lost
  EXPECT_EQ(p.screen().cells, cells_before);
  EXPECT_EQ(p.dump_text(), before);
  EXPECT_EQ(p.screen().row, 10);
  EXPECT_EQ(p.screen().col, 20);
  EXPECT_EQ(SCR160(k), "h");
  EXPECT_EQ(k.attr_byte(), 0x4F);
  EXPECT_EQ(k.slot_tag[7], 'B');
  EXPECT_EQ(p.beep_count(), 2);

  // The message visits rows 1, 12 and 23, with nothing else on the screen.
  const std::string msg = "Screen has been erased to prevent burn-out";
  std::vector<int> rows;
  for (const std::string& shot : p.snapshots) {
    std::size_t at = shot.find(msg);
    if (at == std::string::npos) continue;
    int row = static_cast<int>(at / 81) + 1;
    ASSERT_EQ(at % 81, 18u);  // column 19
    ASSERT_EQ(shot.substr(row * 81 + 25, 24), "Press any key to restart");
    std::string rest = shot;
    rest.replace(at, msg.size(), std::string(msg.size(), ' '));
    rest.replace(row * 81 + 25, 24, std::string(24, ' '));
    ASSERT_EQ(rest.find_first_not_of(" \n"), std::string::npos);
    if (rows.empty() || rows.back() != row) rows.push_back(row);
  }
  EXPECT_EQ(rows, (std::vector<int>{1, 12, 23}));
}

TEST_F(KeyboardTest, Var25WaitsOrStopsAtAKey) {
  // Negative: the first key ends the wait and is consumed.
  p.keys("x").keys("y");
  double t0 = p.now;
  VAR25(k, -5);
  EXPECT_DOUBLE_EQ(p.now, t0);
  EXPECT_EQ(KEY70(k), "y");

  // Negative without a key: the full time.
  p.advance(10).keys("z");
  t0 = p.now;
  VAR25(k, -5);
  EXPECT_NEAR(p.now - t0, 5, 1e-6);
  EXPECT_EQ(KEY70(k), "z");

  // Positive: the full time whatever is typed.
  p.now = 1000.0;
  p.keys("a");
  VAR25(k, 5);
  EXPECT_NEAR(p.now, 1005.0, 1e-6);

  // A playback file ends the wait at once.
  write_file("P.KEY", "pq");
  p.settings["TORV_KEYS_IN"] = "P.KEY";
  apply_keyboard_settings(k);
  t0 = p.now;
  VAR25(k, 5);
  EXPECT_DOUBLE_EQ(p.now, t0);
}

TEST_F(KeyboardTest, NumLockAndInsertFlags) {
  p.kbd_flags = kFlagInsert;
  EXPECT_FALSE(KEY15(k));
  KEY40(k);
  EXPECT_TRUE(KEY15(k));
  EXPECT_EQ(p.kbd_flags, kFlagInsert | kFlagNumLock);
  KEY35(k);
  EXPECT_FALSE(KEY15(k));
  EXPECT_TRUE(KEY65(k));
  p.ext(82);  // Ins: the platform flips INSERT as it decodes the key
  EXPECT_EQ(KEY70(k), kKeyIns);
  EXPECT_FALSE(KEY65(k));
  EXPECT_EQ(p.kbd_flags, 0);
}


// Alt+H is served inside KEY70 while a screen names its keys: the key list
// and the key that closes it never reach the screen, and both are recorded
// so that playback shows the same. Without a list, or with no room left to
// save the screen under the box, Alt+H is an ordinary key.
TEST_F(KeyboardTest, AltHIsServedInsideKey70WhileAScreenNamesItsKeys) {
  const Text alt_h = std::string("\0#", 2);
  p.ext(35);
  EXPECT_EQ(KEY70(k), kKeyHelp);

  p.settings["TORV_KEYS_OUT"] = "REC.KEY";
  apply_keyboard_settings(k);
  {
    const KeyHelpScope help(k, kMainMenuKeys);
    p.ext(35).keys("xy");
    EXPECT_EQ(KEY70(k), "y");
    EXPECT_EQ(k.key_help, &kMainMenuKeys);
  }
  EXPECT_EQ(k.key_help, nullptr);
  close_key_files(k);
  EXPECT_EQ(read_file("REC.KEY"), alt_h + "xy");

  const KeyHelpScope help(k, kMainMenuKeys);
  while (!SCR55(k, 1, 1, 1, 1, 0).empty()) {
  }
  p.ext(35);
  EXPECT_EQ(KEY70(k), kKeyHelp);
}

}  // namespace
}  // namespace torv
