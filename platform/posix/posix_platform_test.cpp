// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal platform driven through a pseudo-terminal: modes in and out,
// keys as the terminal sends them, the lone Escape wait, the bell for text
// without a PC character, the size notice; plus the printer seam and the
// terminal kind.
#include "platform/posix/posix_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace torv {
namespace {

// The test plays the terminal on master_ while the platform runs on slave_. The fixture keeps its
// own slave_ open, so the modes can still be read after the platform is gone.
class Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TERM", "xterm-256color", 1);  // the colour rendering the tests expect
    ::unsetenv("NO_COLOR");
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    // Access has to be granted and the pair unlocked before the slave side can be opened.
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    // A new pseudo-terminal reports 0 by 0, so it gets the size the picture needs before a
    // platform reads it.
    resize(25, 80);
  }
  void TearDown() override {
    ::close(slave_);
    ::close(master_);
  }
  void resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the platform has sent to the terminal so far.
  std::string output() {
    // Collects until 50 ms pass in silence. Reading also empties the queue, so tests call this and
    // drop the result to get rid of earlier output.
    std::string out;
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
      char buf[8192];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // The next key, waiting up to two seconds.
  static std::string next_key(PosixPlatform& p) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::string k;
    while (std::chrono::steady_clock::now() < end) {
      // read_key() does not wait, so it alternates with wait_input(). A lone ESC needs at least
      // two rounds: the first starts its timer, a later one delivers it.
      if (p.read_key(k)) return k;
      p.wait_input(0.1);
    }
    return "(none)";
  }
  int master_ = -1, slave_ = -1;
};

// Built from a count because a "\0" literal would be taken as an empty string.
std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST_F(Pty, RawModeWhileRunningAndTheUsersModesAfter) {
  termios before{};
  ASSERT_EQ(::tcgetattr(slave_, &before), 0);
  // The test needs line editing on at the start; otherwise start() would keep sane_modes() of what
  // it found and the comparison at the end could fail.
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    // The inner scope destroys the platform before the modes and the leftover output are checked.
    PosixPlatform p;
    ASSERT_TRUE(p.start(slave_).ok());
    termios during{};
    ::tcgetattr(slave_, &during);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_FALSE(during.c_iflag & (ICRNL | IXON | INLCR));
    EXPECT_FALSE(during.c_oflag & OPOST);
    // Position 0: switching to the alternate screen is the very first thing sent, so nothing is
    // drawn over the user's main screen.
    EXPECT_EQ(output().find("\x1b[?1049h"), 0u);
    p.restore_terminal();
    std::string out = output();
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos);
  }
  termios after{};
  ::tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(output(), "");  // restored once, not again on destruction
}

TEST_F(Pty, FoundRawWithoutHandedOverModesEndsCooked) {
  termios t{};
  ::tcgetattr(slave_, &t);
  // Stands for a terminal that an earlier program left raw. With no envelope, start() sees ICANON
  // off and keeps repaired modes, so single flags are checked rather than equality with what was
  // found.
  termios raw = raw_modes(t);
  ::tcsetattr(slave_, TCSANOW, &raw);
  {
    PosixPlatform p;
    ASSERT_TRUE(p.start(slave_).ok());
    p.restore_terminal();
  }
  termios after{};
  ::tcgetattr(slave_, &after);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_TRUE(after.c_lflag & ISIG);
  EXPECT_TRUE(after.c_oflag & OPOST);
}

TEST_F(Pty, KeysArriveAsPcKeys) {
  PosixPlatform p;
  ASSERT_TRUE(p.start(slave_).ok());
  // Everything arrives in one write, so the keys must be cut apart in the buffer: ESC O P becomes
  // F1, scan code 59, and ESC [1;5D becomes Ctrl+Left, 115.
  type("\x1bOPa\x7f\x08\r\n\x03\x1b[1;5D");
  EXPECT_EQ(next_key(p), ext(59));
  EXPECT_EQ(next_key(p), "a");
  // The pseudo-terminal's erase byte is 0x7f, so the two codes come out swapped: 0x7f typed gives
  // 0x08, and 0x08 typed gives 0x7f.
  EXPECT_EQ(next_key(p), "\x08");    // the terminal's erase byte: Backspace
  EXPECT_EQ(next_key(p), "\x7f");    // the other one: Ctrl+Backspace
  EXPECT_EQ(next_key(p), "\r");      // no CR/LF translation
  EXPECT_EQ(next_key(p), "\n");
  EXPECT_EQ(next_key(p), "\x03");    // Ctrl+C is a key, not a signal
  EXPECT_EQ(next_key(p), ext(115));

  // Ins toggles the INSERT flag as the BIOS did.
  std::uint8_t before = p.kbd_flags;
  type("\x1b[2~");
  EXPECT_EQ(next_key(p), ext(82));
  // The exclusive or leaves just the bits that changed, so this also shows that no other flag
  // moved.
  EXPECT_EQ(p.kbd_flags ^ before, kFlagInsert);
  type("\x1b[2~");
  EXPECT_EQ(next_key(p), ext(82));
  EXPECT_EQ(p.kbd_flags, before);
}

TEST_F(Pty, LoneEscapeAfterAShortWait) {
  PosixPlatform p;
  ASSERT_TRUE(p.start(slave_).ok());
  type("\x1b");
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(next_key(p), "\x1b");
  auto waited = std::chrono::steady_clock::now() - t0;
  // The sequence wait is 50 ms; the bound sits a little lower to leave room for timing, and the
  // upper one is wide enough for a busy machine.
  EXPECT_GE(waited, std::chrono::milliseconds(40));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  // The same byte with the rest of a sequence is one key, not Escape.
  type("\x1b[B");
  EXPECT_EQ(next_key(p), ext(80));
  type("\x1b\x1b");
  EXPECT_EQ(next_key(p), "\x1b");
  EXPECT_EQ(next_key(p), "\x1b");
}

TEST_F(Pty, TextWithoutAPcCharacterBeepsAndIsDropped) {
  PosixPlatform p;
  ASSERT_TRUE(p.start(slave_).ok());
  // Clears the setup output so that the search for the bell sees only what the typed text caused.
  output();
  // The euro sign has no CP437 character and is dropped, the pound sign is 0x9C there, and ESC
  // [99~ matches no key.
  type("\xe2\x82\xac" "\xc2\xa3" "\x1b[99~b");
  EXPECT_EQ(next_key(p), "\x9c");
  EXPECT_EQ(next_key(p), "b");  // the unknown sequence left nothing behind
  EXPECT_NE(output().find('\a'), std::string::npos);
}

TEST_F(Pty, FlushShowsTheScreenMemory) {
  PosixPlatform p;
  ASSERT_TRUE(p.start(slave_).ok());
  // The first flush draws the whole screen; with that out of the way, the next one sends only the
  // changed cell.
  p.flush();
  output();
  p.screen().ch(3, 5) = 0xC9;
  p.screen().attr(3, 5) = 0x4F;
  p.screen().row = 3;
  p.screen().col = 6;
  p.flush();
  // Attribute 0x4F is bright white (97) on red (41), and 0xC9 is the double-line corner, three
  // bytes in UTF-8. Drawing it at column 5 leaves the cursor at column 6, where the test put it,
  // so no move follows.
  EXPECT_EQ(output(), "\x1b[3;5H\x1b[0;97;41m\xe2\x95\x94");  // the cursor is already after it
}

TEST_F(Pty, SmallTerminalShowsANoticeAndTakesNoKeys) {
  resize(20, 60);
  PosixPlatform p;
  ASSERT_TRUE(p.start(slave_).ok());
  p.screen().ch(1, 1) = 'Z';
  p.flush();
  std::string out = output();
  EXPECT_NE(out.find("80 x 25"), std::string::npos);
  EXPECT_EQ(out.find('Z'), std::string::npos);
  type("xyz");
  std::string k;
  p.wait_input(0.2);
  EXPECT_FALSE(p.read_key(k));
  EXPECT_NE(out.find("Esc: leave"), std::string::npos);

  // Esc asks as the main menu's leave does; N (or Esc) goes back to the
  // notice and leaves nothing (Y is tried in tests/tmux/terminal_screen.sh).
  for (const char* answer : {"n", "\x1b"}) {
    type("\x1b");
    p.wait_input(0.3);
    EXPECT_FALSE(p.read_key(k));
    p.wait_input(0.3);  // the lone Esc's time-out
    EXPECT_FALSE(p.read_key(k));
    p.flush();
    EXPECT_NE(output().find("Are you sure [Y/N]?"), std::string::npos) << answer;
    type(answer);
    p.wait_input(0.3);
    EXPECT_FALSE(p.read_key(k));
    p.wait_input(0.3);
    EXPECT_FALSE(p.read_key(k));
    p.flush();
    EXPECT_NE(output().find("Esc: leave"), std::string::npos) << answer;
  }
}

TEST_F(Pty, ToneRingsTheBell) {
  PosixPlatform p;
  ASSERT_TRUE(p.start(slave_).ok());
  output();
  auto t0 = std::chrono::steady_clock::now();
  p.tone(880, 0.05);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(45));
  EXPECT_EQ(output().find('\a') != std::string::npos, true);
}

TEST(PosixPlatform, NoTerminalIsAnError) {
  // A pipe end is a valid descriptor but no terminal, and naming it keeps start() from trying the
  // controlling terminal.
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  PosixPlatform platform;
  EXPECT_EQ(platform.start(p[0]).error, ENOTTY);
  ::close(p[0]);
  ::close(p[1]);
}

TEST(PosixPlatform, TerminalKind) {
  struct Case {
    const char* term;
    const char* no_color;
    bool mono, linux_console;
  } cases[] = {
      {"xterm-256color", nullptr, false, false}, {"tmux-256color", nullptr, false, false},
      {"screen", nullptr, false, false},         {"linux", nullptr, false, true},
      {"xterm", "1", true, false},               {"xterm", "", false, false},
      {"dumb", nullptr, true, false},            {"vt100", nullptr, true, false},
      {"vt220", nullptr, true, false},           {"xterm-mono", nullptr, true, false},
      {nullptr, nullptr, true, false},           {"linux", "yes", true, true},
  };
  for (const auto& c : cases) {
    TerminalKind k = detect_terminal(c.term, c.no_color);
    // A null char pointer must not be streamed, hence the replacement text for an unset TERM.
    EXPECT_EQ(k.mono, c.mono) << (c.term ? c.term : "(unset)");
    EXPECT_EQ(k.linux_console, c.linux_console) << (c.term ? c.term : "(unset)");
  }
}

TEST(PosixPlatform, StartProgramFailsCleanly) {
  PosixPlatform p;
  // The first name fails at the access check, the second already for its slash. Both come before
  // the environment is touched, which the check for the variable confirms.
  EXPECT_EQ(p.start_program("no-such-torv-program", {1, 2, 3}).error, ENOENT);
  EXPECT_EQ(p.start_program("../bin/torv_tests", {}).error, ENOENT);
  EXPECT_EQ(std::getenv("TORV_HANDOVER_FD"), nullptr);
  EXPECT_TRUE(p.take_handover().empty());  // started by hand: the empty block
}

TEST(Printer, NamesAndDestination) {
  EXPECT_TRUE(is_printer_name("LPT1:BIN"));
  EXPECT_TRUE(is_printer_name("lpt1:"));
  EXPECT_FALSE(is_printer_name("LPT1"));
  EXPECT_FALSE(is_printer_name("C:LPT1:"));
  EXPECT_EQ(printer_destination(std::string("/tmp/x"), "/usr/bin"), "/tmp/x");
  EXPECT_EQ(printer_destination(std::nullopt, "/nonexistent-dir"), std::nullopt);
  std::string dir = ::testing::TempDir() + "/torv_lp_path";
  ::mkdir(dir.c_str(), 0755);
  // An lp in a directory of its own keeps the PATH search independent of what the machine has
  // installed.
  std::string lp = dir + "/lp";
  { std::ofstream(lp) << "#!/bin/sh\n"; }
  ::chmod(lp.c_str(), 0755);
  EXPECT_EQ(printer_destination(std::nullopt, ("/nonexistent:" + dir).c_str()), "|lp");

  // Whether output can go there: a pipe needs its program.
  const std::string path = "/nonexistent:" + dir;
  // After a bar comes a command, whose program must be found in this path or at the place it
  // names: lp is there, lpr is not.
  const std::pair<std::optional<std::string>, bool> usable[] = {
      {std::nullopt, false},
      {std::string(""), false},
      {std::string("/tmp/printer.out"), true},  // a file is made when written
      {std::string("|lp"), true},
      {std::string("| lp -d office"), true},
      {std::string("|lpr"), false},
      {std::string("|" + lp + " -d x"), true},
      {std::string("|/nonexistent/lp"), false},
      {std::string("|LANG=C lp"), true},  // the shell's to judge
      {std::string("|  "), false},
  };
  for (const auto& [destination, ok] : usable)
    EXPECT_EQ(printer_usable(destination, path.c_str()), ok) << destination.value_or("(none)");
  ::unlink(lp.c_str());
  EXPECT_FALSE(printer_usable(std::string("|lp"), path.c_str()));
}

TEST(Printer, FileAppendsAndPipeReportsTheCommandsFailure) {
  std::string file = ::testing::TempDir() + "/torv_printer_out";
  ::unlink(file.c_str());
  for (int round = 0; round < 2; ++round) {
    PrinterHandle h;
    ASSERT_TRUE(printer_open(file, h).ok());
    EXPECT_EQ(::write(h.fd, "AB", 2), 2);
    std::string failure;
    EXPECT_TRUE(printer_close(h, failure).ok());
    EXPECT_EQ(failure, "");
  }
  std::stringstream got;
  got << std::ifstream(file).rdbuf();
  EXPECT_EQ(got.str(), "ABAB");

  std::string piped = ::testing::TempDir() + "/torv_printer_pipe";
  PrinterHandle h;
  ASSERT_TRUE(printer_open("|cat > " + piped, h).ok());
  EXPECT_EQ(::write(h.fd, "line\r\n", 6), 6);
  std::string failure = "stale";
  EXPECT_TRUE(printer_close(h, failure).ok());
  EXPECT_EQ(failure, "");
  std::stringstream got2;
  got2 << std::ifstream(piped).rdbuf();
  EXPECT_EQ(got2.str(), "line\r\n");

  // A command that fails closes Ok (the file layer has nothing to retry)
  // and says why: the first line of its error output, else its status.
  const std::pair<std::string, std::string> failing[] = {
      {"|exit 3", "the printer command failed (status 3)"},
      {"|printf '\\nlp: Error - No default destination.\\nmore\\n' >&2; exit 1",
       "lp: Error - No default destination."},
      {"|kill -9 $$", "the printer command was ended by signal 9"},
  };
  for (const auto& [command, said] : failing) {
    ASSERT_TRUE(printer_open(command, h).ok());
    EXPECT_TRUE(printer_close(h, failure).ok()) << command;
    EXPECT_EQ(failure, said) << command;
  }
  EXPECT_EQ(printer_open(std::nullopt, h).error, ENODEV);
  EXPECT_NE(printer_open(std::string("/nonexistent-dir/x"), h).error, 0);
}

TEST(Printer, MessageLineIsTheFirstLineInScreenCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"lp: Error - No default destination.\nsecond\n", "lp: Error - No default destination."},
      {"\r\n\n  indented\r\n", "indented"},
      {"\t\x1b tabbed\t", "tabbed"},
      {"lp: Fehler \xe2\x80\x93 kein Ziel \xc3\xa4\t\x1b[1mx  \n", "lp: Fehler ? kein Ziel \x84 [1mx"},
      {"cut \xc3", "cut ?"},
      {"", ""},
      {std::string(300, 'x'), std::string(200, 'x')},
  };
  for (const auto& [bytes, line] : cases) EXPECT_EQ(printer_message_line(bytes), line) << bytes;
}

// The platform's printer status with a command: one that is not there, one
// that ends at once with a failure (lp without a default destination), and
// one that waits for its input, which then gets the print.
TEST(Printer, StatusStartsTheCommandAndTellsItsFailure) {
  const std::string dir = ::testing::TempDir() + "/torv_printer_status";
  ::mkdir(dir.c_str(), 0755);
  const std::string lp = dir + "/lp", out = dir + "/printed";
  const char* old_path = std::getenv("PATH");
  const std::string saved_path = old_path ? old_path : "";
  ::setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
  ::unsetenv("TORV_PRINTER");
  ::signal(SIGPIPE, SIG_IGN);  // as the programs have it (signals_install)
  PosixPlatform p;

  ::setenv("TORV_PRINTER", "|nosuchcmd -d office", 1);
  EXPECT_EQ(p.printer_status(), 0);
  EXPECT_EQ(p.take_printer_message(), "TORV_PRINTER: printer command nosuchcmd not found");
  EXPECT_EQ(p.take_printer_message(), "");
  ::unsetenv("TORV_PRINTER");

  { std::ofstream(lp) << "#!/bin/sh\necho 'lp: Error - No default destination.' >&2\nexit 1\n"; }
  ::chmod(lp.c_str(), 0755);
  EXPECT_EQ(p.printer_status(), 0x80);  // not selected: not on-line
  EXPECT_EQ(p.take_printer_message(), "lp: Error - No default destination.");
  // Printed all the same (the printer test off): the close tells, Ok.
  int fd = -1;
  ASSERT_TRUE(p.file_open("LPT1:BIN", OpenMode::Output, fd).ok());
  const std::string page(100000, 'x');  // more than a pipe holds
  EXPECT_TRUE(p.file_write(fd, reinterpret_cast<const std::uint8_t*>(page.data()), page.size()).ok());
  EXPECT_TRUE(p.file_close(fd).ok());
  EXPECT_EQ(p.take_printer_message(), "lp: Error - No default destination.");

  { std::ofstream(lp) << "#!/bin/sh\ncat > '" << out << "'\n"; }
  EXPECT_EQ(p.printer_status(), 0x90);
  EXPECT_EQ(p.printer_status(), 0x90);  // the command started stays the one
  ASSERT_TRUE(p.file_open("LPT1:BIN", OpenMode::Output, fd).ok());
  EXPECT_TRUE(p.file_write(fd, reinterpret_cast<const std::uint8_t*>("AB\r\n"), 4).ok());
  EXPECT_TRUE(p.file_close(fd).ok());
  EXPECT_EQ(p.take_printer_message(), "");
  std::stringstream got;
  got << std::ifstream(out).rdbuf();
  EXPECT_EQ(got.str(), "AB\r\n");
  ::setenv("PATH", saved_path.c_str(), 1);
}

}  // namespace
}  // namespace torv
