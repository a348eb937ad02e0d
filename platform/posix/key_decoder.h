// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the bytes a terminal sends into PC keys (a character, or character 0
// plus a scan code), by table. Pure: the terminal platform feeds it what it
// has read and whether the short wait for the rest of a sequence is over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torv {

struct KeyDecode {
  enum Kind {
    kKey,        // `key` holds the PC key; `length` bytes were used
    kPartial,    // the bytes may be the start of a sequence: wait for more
    kUnknown,    // `length` bytes form something that is not a key: drop them
    kUnmapped,   // typed text with no PC character: drop `length` bytes, beep
  };
  Kind kind = kUnknown;
  std::size_t length = 0;
  std::string key;  // one character, or "\0" + scan code
};

// Decodes the first key of `bytes` (not empty). `timed_out` says no more
// bytes came within the sequence wait, so an incomplete sequence is final:
// a lone ESC is Escape, the rest is dropped. `erase` is the terminal's erase
// byte (termios VERASE): it reads as Backspace (8) and the other one of
// 08h/7Fh as Ctrl+Backspace (127). LF and the Ctrl+Enter sequences read as
// character 10.
KeyDecode decode_key(std::string_view bytes, bool timed_out, std::uint8_t erase);

}  // namespace torv
