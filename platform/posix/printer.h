// SPDX-License-Identifier: GPL-3.0-or-later
// The printer device on the host: "LPT1:" names open the TORV_PRINTER
// destination, a file to append to or "|command" to pipe into. A small seam
// the report output writes through. A command's failure is told in its own
// words: the first line of its error output, kept in a temporary file.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/platform.h"

namespace torv {

// True for names that open the printer ("LPT1:", "lpt1:BIN" ...).
bool is_printer_name(const std::string& name);

// Where printer output goes: the setting's value, else "|lp" when lp is on
// PATH; nullopt when there is no printer.
std::optional<std::string> printer_destination(const std::optional<std::string>& setting,
                                               const char* path_variable);

// True when output can be sent to the destination: a file name, or a
// "|command" whose program (its first word, when that is not a variable
// assignment) is a path that can be run or is found on PATH.
bool printer_usable(const std::optional<std::string>& destination, const char* path_variable);

// Why a destination that is set is not usable, for the message line:
// "TORV_PRINTER: printer command nosuchcmd not found" (empty when usable).
std::string printer_unusable_reason(const std::optional<std::string>& destination,
                                    const char* path_variable);

struct PrinterHandle {
  int fd = -1;
  pid_t pid = 0;      // the command fed through a pipe, 0 for a file
  int error_fd = -1;  // the command's error output, read back when it fails
  bool ended = false; // the command has ended and been waited for
  int status = 0;     // ... with this wait status
};
// Opens the destination for writing (ENODEV when there is none).
Status printer_open(const std::optional<std::string>& destination, PrinterHandle& h);
// True once the command of `h` has ended (it is waited for at most
// `seconds`); a file never ends.
bool printer_ended(PrinterHandle& h, double seconds);
// Closes it. A command that failed or died leaves `failure` its message (the
// first line it wrote to its error output, in screen characters, else how it
// ended) and still closes Ok: the file layer has nothing to retry.
Status printer_close(PrinterHandle& h, std::string& failure);

// The first line of `bytes` (UTF-8 as a command writes it) as screen
// characters: code page 437, '?' for what it lacks, no control characters,
// at most 200 characters; empty lines before it are skipped.
std::string printer_message_line(const std::string& bytes);

}  // namespace torv
