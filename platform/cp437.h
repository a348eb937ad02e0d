// SPDX-License-Identifier: GPL-3.0-or-later
// The PC character set (code page 437) and Unicode, both ways. The terminal
// presenter draws screen memory through it; the key decoder maps typed text
// back; the screen image compiler reads its UTF-8 sources through it.
#pragma once

#include <cstdint>
#include <string>

namespace torv {

// Code point the PC display draws for a CP437 byte: the ROM glyphs for the
// control range (01h-1Fh, 7Fh), the code page for the rest. 00h is returned
// as 0 (a blank cell), FFh as U+00A0.
char32_t cp437_to_unicode(std::uint8_t byte);

// What a terminal should be sent for a cell holding `byte`: its glyph as
// UTF-8, with 00h and FFh as a plain space. Never a control character.
const char* cp437_cell_utf8(std::uint8_t byte);

// Byte for a typed code point: U+0020-U+007E as themselves, the 128 upper
// code points to 80h-FFh. With `graphics` the ROM glyphs of 01h-1Fh and 7Fh
// are accepted too (for screen sources, never for typed keys).
// -1 when the code page has no such character.
int cp437_from_unicode(char32_t cp, bool graphics = false);

// Appends `cp` to `out` as UTF-8.
void append_utf8(std::string& out, char32_t cp);

}  // namespace torv
