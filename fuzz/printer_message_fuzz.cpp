// SPDX-License-Identifier: GPL-3.0-or-later
// What a printer command writes to its error output, made into the message
// line's text (printer_message_line): any bytes, UTF-8 or not.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/posix/printer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string line = torv::printer_message_line(bytes);
  // One line of at most 200 screen characters, no control characters, no
  // blank at either end; taken again it stays as it is when it is ASCII.
  if (line.size() > 200) std::abort();
  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) std::abort();
  }
  if (!line.empty() && (line.front() == ' ' || line.back() == ' ')) std::abort();
  bool ascii = true;
  for (const char c : line) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii && torv::printer_message_line(line) != line) std::abort();
  return 0;
}
