// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-over envelope: every byte of the block, the screen, the user's
// tty modes and what the terminal shows arrive unchanged; anything that is
// not a whole envelope is refused.
#include "platform/posix/handover.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <cstdlib>

namespace torv {
namespace {

// Builds one envelope with distinctive values, and the tests push it through the code that packs,
// carries and unpacks it. The first two tests stay in memory: one compares a packed and unpacked
// copy field by field, the other damages the packed bytes and expects a refusal. The next ones
// send those bytes through a real descriptor named in the environment, once inside a forked child
// under a file size limit. They set process-wide environment variables, which the reading call is
// expected to remove. The last test covers the text form of the lock descriptors.
Envelope sample() {
  Envelope e;
  // Since 7 and 256 share no factor, the first 256 steps already produce each byte value once, so
  // a byte that packing mangles shows up.
  for (int i = 0; i < 300; ++i) e.block.push_back(static_cast<std::uint8_t>(i * 7));
  e.block.push_back(0);  // zero bytes and 0xFF survive too
  e.block.push_back(0xFF);
  for (std::size_t i = 0; i < e.screen.cells.size(); ++i)
    e.screen.cells[i] = static_cast<std::uint8_t>(i * 13 + 1);
  e.screen.row = 25;
  e.screen.col = 80;
  e.screen.cursor_visible = false;
  e.screen.shape_start = 3;
  e.screen.shape_end = 6;
  e.kbd_flags = 0xA0;
  e.terminal_set_up = true;
  e.extended_keys = true;
  e.has_modes = true;
  e.modes.c_iflag = ICRNL | IXON;
  e.modes.c_oflag = OPOST | ONLCR;
  e.modes.c_cflag = CS8 | CREAD;
  e.modes.c_lflag = ICANON | ECHO | ISIG;
  e.modes.c_cc[VERASE] = 0x7F;
  e.modes.c_cc[VINTR] = 0x03;
  // The speeds are set after c_cflag because some systems keep them in bits of that field, where
  // the plain assignment above would wipe them.
  cfsetispeed(&e.modes, B38400);
  cfsetospeed(&e.modes, B38400);
  e.shown.forget();
  // The character sits in the low byte and the attribute in the high one, giving 0x1F41 here.
  // Index 1999 below is the last cell of 25 rows by 80 columns.
  e.shown.cells[0] = 'A' | (0x1F << 8);
  e.shown.cells[1999] = ' ' | (0x07 << 8);
  e.shown.sgr_attr = 0x1F;
  e.shown.row = 12;
  e.shown.col = 34;
  e.shown.visible = 0;
  e.shown.shape = 3;
  e.shown.clear_first = false;
  // Four raw bytes, an Up sequence and Enter, which must arrive still undecoded.
  e.pending_input = "\x1b[A\r";
  return e;
}

// Uses EXPECT rather than ASSERT, so one run reports each field that differs.
void expect_same(const Envelope& a, const Envelope& b) {
  EXPECT_EQ(a.block, b.block);
  EXPECT_EQ(a.screen.cells, b.screen.cells);
  EXPECT_EQ(a.screen.row, b.screen.row);
  EXPECT_EQ(a.screen.col, b.screen.col);
  EXPECT_EQ(a.screen.cursor_visible, b.screen.cursor_visible);
  EXPECT_EQ(a.screen.shape_start, b.screen.shape_start);
  EXPECT_EQ(a.screen.shape_end, b.screen.shape_end);
  EXPECT_EQ(a.kbd_flags, b.kbd_flags);
  EXPECT_EQ(a.terminal_set_up, b.terminal_set_up);
  EXPECT_EQ(a.extended_keys, b.extended_keys);
  EXPECT_EQ(a.has_modes, b.has_modes);
  EXPECT_EQ(a.modes.c_iflag, b.modes.c_iflag);
  EXPECT_EQ(a.modes.c_oflag, b.modes.c_oflag);
  EXPECT_EQ(a.modes.c_cflag, b.modes.c_cflag);
  EXPECT_EQ(a.modes.c_lflag, b.modes.c_lflag);
  for (int i = 0; i < NCCS; ++i) EXPECT_EQ(a.modes.c_cc[i], b.modes.c_cc[i]) << i;
  EXPECT_EQ(cfgetospeed(&a.modes), cfgetospeed(&b.modes));
  EXPECT_EQ(a.shown.cells, b.shown.cells);
  EXPECT_EQ(a.shown.sgr_attr, b.shown.sgr_attr);
  EXPECT_EQ(a.shown.row, b.shown.row);
  EXPECT_EQ(a.shown.col, b.shown.col);
  EXPECT_EQ(a.shown.visible, b.shown.visible);
  EXPECT_EQ(a.shown.shape, b.shown.shape);
  EXPECT_EQ(a.shown.clear_first, b.shown.clear_first);
  EXPECT_EQ(a.pending_input, b.pending_input);
}

TEST(Handover, EnvelopeRoundTrip) {
  Envelope in = sample();
  Envelope out;
  ASSERT_TRUE(unpack_envelope(pack_envelope(in), out));
  expect_same(in, out);

  // A program started with an empty block gets an empty block.
  Envelope empty;
  // `out` still holds the 302-byte block from above, so this also shows that unpacking replaces
  // old contents instead of adding to them.
  ASSERT_TRUE(unpack_envelope(pack_envelope(empty), out));
  EXPECT_TRUE(out.block.empty());
}

TEST(Handover, RefusesWhatIsNotAWholeEnvelope) {
  std::vector<std::uint8_t> bytes = pack_envelope(sample());
  Envelope out;
  for (std::size_t cut : {std::size_t{0}, std::size_t{5}, std::size_t{12}, bytes.size() / 2,
                          bytes.size() - 1}) {
    std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(unpack_envelope(part, out)) << cut;
  }
  // One surplus byte is enough for refusal: the length must match exactly, not merely suffice.
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(unpack_envelope(longer, out));
  std::vector<std::uint8_t> bad_magic = bytes;
  bad_magic[0] ^= 1;
  EXPECT_FALSE(unpack_envelope(bad_magic, out));
  std::vector<std::uint8_t> huge_block = bytes;
  huge_block[11] = 0x7F;  // block length far beyond the data
  EXPECT_FALSE(unpack_envelope(huge_block, out));
}

TEST(Handover, TravelsThroughADescriptorNamedInTheEnvironment) {
  std::vector<std::uint8_t> bytes = pack_envelope(sample());
  int fd = -1;
  ASSERT_TRUE(envelope_to_fd(bytes, fd).ok());
  ::setenv(kHandoverVariable, std::to_string(fd).c_str(), 1);
  auto got = envelope_from_environment();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, bytes);
  EXPECT_EQ(std::getenv(kHandoverVariable), nullptr);  // taken once
  // F_GETFD fails on a closed descriptor, which makes it a cheap probe.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);                  // and closed: nothing left behind
  EXPECT_FALSE(envelope_from_environment().has_value());
}

TEST(Handover, AFileSizeLimitDoesNotStopTheHandOver) {
  // In a child, so the limit stays there: a program run under ulimit -f must
  // still reach the next one.
  std::vector<std::uint8_t> bytes = pack_envelope(sample());
  // Keeps the envelope well above the 1024-byte limit set below; a smaller one would pass without
  // proving anything.
  ASSERT_GT(bytes.size(), 4096u);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit, so it neither runs the parent's exit handlers nor flushes
  // copied stdio buffers. Status 2 means the write failed, 3 that the bytes came back missing or
  // changed.
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    int fd = -1;
    if (!envelope_to_fd(bytes, fd).ok()) ::_exit(2);
    ::setenv(kHandoverVariable, std::to_string(fd).c_str(), 1);
    auto got = envelope_from_environment();
    ::_exit(got && *got == bytes ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // WEXITSTATUS means something only after a normal exit, so death by a signal is ruled out first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Handover, IgnoresAVariableThatNamesNoEnvelopeFile) {
  int p[2];
  // Both ends stay open during the loop, because closing the writer would remove the very
  // condition being tested.
  ASSERT_EQ(::pipe(p), 0);
  // A pipe whose writer is still there, a regular file, and no descriptor.
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  for (std::string v : {std::to_string(p[0]), std::to_string(::fileno(file)), std::string("0"),
                        std::string("x12"), std::string("")}) {
    ::setenv(kHandoverVariable, v.c_str(), 1);
    EXPECT_FALSE(envelope_from_environment().has_value()) << v;
    // The variable goes even when its value is refused, so it is not passed on to later programs.
    EXPECT_EQ(std::getenv(kHandoverVariable), nullptr) << v;
  }
  ::close(p[0]);
  ::close(p[1]);
  std::fclose(file);
}

// In the mixed list below, 0 and 2 fall under 3, "9y" is dropped whole rather than read as 9, and
// the empty field yields nothing, leaving 12.
TEST(Handover, LockDescriptorsTravelAsAList) {
  EXPECT_EQ(lock_fds_text({5, 17}), "5,17");
  EXPECT_EQ(lock_fds_from_text("5,17"), (std::vector<int>{5, 17}));
  EXPECT_EQ(lock_fds_from_text(lock_fds_text({})), std::vector<int>{});
  // The standard descriptors and anything not a number are never locks.
  EXPECT_EQ(lock_fds_from_text("0,2,x,9y,,12"), std::vector<int>{12});
}

}  // namespace
}  // namespace torv
