// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files read and written straight through the platform (no file
// table, no update unit): the copies of an archive or a backup, the new
// files and the list of a swap. Used by company/archive and services/file_swap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace torv {

// The whole content of file `name`. False (with a message naming the file
// in `failure`) when it cannot be opened or read.
bool read_whole_file(Platform& p, const std::string& name, std::vector<std::uint8_t>& bytes,
                     std::string& failure);

// Writes `bytes` as the whole content of file `name` (created or emptied),
// synced with its directory, then reads the file back: true only when its
// size and every byte match.
bool write_verified(Platform& p, const std::string& name, const std::vector<std::uint8_t>& bytes,
                    std::string& failure);

}  // namespace torv
