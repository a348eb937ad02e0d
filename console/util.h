// SPDX-License-Identifier: GPL-3.0-or-later
// Small text, number and disk utilities shared by the programs: the field
// splitter of code lists, character filters, min/max and three questions to
// the platform about drives and files.
#pragma once

#include <cstdint>

#include "console/kit.h"

namespace torv {

// Next field of t from position p (0 or 1: the start) up to the earliest
// delimiter; p moves past it, or becomes 0 when the rest of t was returned.
Text STR05(const Text& t, const Text& delims, int& p);
Text STR10(const Text& t, const Text& set);  // keep characters in set
Text STR15(const Text& t, const Text& set);  // drop characters in set
int NUM10(int a, int b);  // larger (b when equal)
int NUM15(int a, int b);  // smaller (b when equal)
Text DSK25(Kit& k);  // current drive, one upper-case letter
// Free bytes on drive 0 (default), 1 (A), 2 (B) ...; only the low byte of
// `drive` counts; -1 when the drive is not installed; at most 2^31-1.
std::int32_t DSK35(Kit& k, int drive);
// -1 when a normal file matches the path (wildcards allowed), 0 when none
// does, otherwise the DOS error (3: path not found).
int DSK60(Kit& k, const Text& path);

}  // namespace torv
