// SPDX-License-Identifier: GPL-3.0-or-later
// A small program for trying the hand-over between real processes: it shows
// the shared block it received and hands a filled one on to a program of
// another name. Used by the terminal test of the hand-over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace torv {

// Runs the program under `name` (upper case, e.g. "TORVCHAINA"). Keys:
//   n  hand over to the other of TORVCHAINA / TORVCHAINB with every field of
//      the block set (a counter in the selector goes up by one each time)
//   m  hand over to TORVCHAINC, which the test leaves missing at first
//   q  end (status 0)
void chaintest_program(Platform& p, const std::string& name);

// Digest of a block's bytes, shown so that sender and receiver can be compared.
std::string block_digest(const std::vector<std::uint8_t>& bytes);

}  // namespace torv
