// Small text, number and disk utilities shared by the programs.
#pragma once

#include <cstdint>

#include "console/kit.h"

namespace torv {

// Next field of t up to one of the delimiters; p is in/out (0 = last taken).
Text STR05(const Text& t, const Text& delims, int& p);
Text STR10(const Text& t, const Text& set);  // keep characters in set
Text STR15(const Text& t, const Text& set);  // drop characters in set
int NUM10(int a, int b);  // larger (b when equal)
int NUM15(int a, int b);  // smaller (b when equal)
Text DSK25(Kit& k);                         // current drive letter
std::int32_t DSK35(Kit& k, int drive);      // free bytes, -1 invalid drive
int DSK60(Kit& k, const Text& path);        // -1 found, 0 none, else DOS error

}  // namespace torv
