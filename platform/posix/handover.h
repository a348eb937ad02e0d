// SPDX-License-Identifier: GPL-3.0-or-later
// What one program of the suite hands the next when it replaces itself: the
// shared block, the screen memory and what the terminal shows, the user's
// own tty modes and undecoded typed-ahead bytes. Packed explicitly into an
// envelope that travels in a pipe across exec.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/presenter.h"

namespace torv {

// Environment variable that carries the envelope's file descriptor.
inline constexpr const char* kHandoverVariable = "TORV_HANDOVER_FD";
// Environment variable that carries the descriptors of the session locks
// held across exec, comma-separated.
inline constexpr const char* kLockVariable = "TORV_LOCK_FD";

struct Envelope {
  std::vector<std::uint8_t> block;
  Screen screen;
  std::uint8_t kbd_flags = 0;
  bool terminal_set_up = false;  // raw mode and alternate screen are on
  bool extended_keys = false;    // modifyOtherKeys was asked for
  bool has_modes = false;        // `modes` holds the user's tty modes
  termios modes{};
  ShownState shown;
  std::string pending_input;     // bytes read but not yet decoded
};

std::vector<std::uint8_t> pack_envelope(const Envelope& e);
// False when `bytes` is not a whole envelope (wrong magic, cut short).
bool unpack_envelope(const std::vector<std::uint8_t>& bytes, Envelope& e);

// Writes `bytes` into a new pipe whose read end stays open across exec (the
// write end is closed); the read end's descriptor goes to `fd`.
Status envelope_to_fd(const std::vector<std::uint8_t>& bytes, int& fd);
// Takes the envelope named by kHandoverVariable, if any: reads it, closes
// the descriptor and removes the variable. Only a pipe with no writer left is
// read, so a stray variable cannot make a hand-started program wait on its
// terminal or on another program's pipe.
std::optional<std::vector<std::uint8_t>> envelope_from_environment();

// The lock descriptors in kLockVariable's form ("5,7"), and back: numbers
// below 3 and anything not a number are left out.
std::string lock_fds_text(const std::vector<int>& fds);
std::vector<int> lock_fds_from_text(const std::string& text);

}  // namespace torv
