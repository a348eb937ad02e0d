// SPDX-License-Identifier: GPL-3.0-or-later
// Laying text out in columns for the screens and printouts: cut or pad to a
// width, right-align, upper-case, stored texts as shown, and placing a text
// inside a line, trimming. Pure functions on CP437 bytes; every program uses them.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/kit.h"

namespace torv {

// The first `width` characters of t, blank padded to `width`.
Text cut(const Text& t, std::size_t width);
// t right-aligned in `width` columns; a longer t keeps its first `width`.
Text right(const Text& t, std::size_t width);
// A stored text as shown: zero bytes as blanks, cut or blank padded to width.
Text shown_text(const Text& stored, std::size_t width);
// t with every letter a..z in upper case.
Text upper(Text t);
// t without the characters of `around` at its start and end.
Text trimmed(const Text& t, std::string_view around = " ");
// Writes t over `line` from position `at` (0-based); what would fall past
// the end of the line is dropped, the line keeps its length.
void put_at(Text& line, std::size_t at, const Text& t);
// Writes t over `line` from column `col` (1-based), the line growing with
// blanks when t runs past its end.
void put(Text& line, int col, const Text& t);

// The record's stored form of a typed text is cut to its field: padded is cut.
inline Text padded(const Text& typed, std::size_t width) { return cut(typed, width); }

}  // namespace torv
