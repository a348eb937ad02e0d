// SPDX-License-Identifier: GPL-3.0-or-later
// The printer device on the host: "LPT1:" names open the TORV_PRINTER
// destination, a file to append to or "|command" to pipe into. A small seam
// the report output writes through; closing a pipe reports the command's
// failure.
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

struct PrinterHandle {
  int fd = -1;
  pid_t pid = 0;  // the command fed through a pipe, 0 for a file
};
// Opens the destination for writing (ENODEV when there is none).
Status printer_open(const std::optional<std::string>& destination, PrinterHandle& h);
// Closes it; a command that fails or dies gives EIO.
Status printer_close(const PrinterHandle& h);

}  // namespace torv
