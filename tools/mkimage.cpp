// SPDX-License-Identifier: GPL-3.0-or-later
// mkimage: compiles a screen image source (data/NAME.img.txt) into a screen
// image file (FDh, segment, offset, byte count, then 4000 bytes of cells),
// the form in which the suite ships its help page and background screens.
//
//   usage: mkimage SOURCE OUTPUT
//
// Source format: UTF-8 text, one statement per line.
//
//   # words                      a comment; blank lines are ignored too
//   picture                      the lines that follow and start with "|"
//                                are screen rows 1, 2, 3 ...: every character
//                                after the "|" is one cell, columns 1 to 80,
//                                written as the glyph it shows (box lines,
//                                blocks, shades, £ ...; mapped to the PC
//                                character set). Cells past the end of a
//                                line and rows not given are blanks.
//   attributes                   the "|" lines that follow are rows 1, 2 ...
//                                of legend keys, one character per cell. A
//                                blank, a cell past the end of a line and a
//                                row not given take the default key.
//   key X = FG on BG [blink]     legend: key X means colour FG (0-15) on
//                                background BG (0-7), blinking if asked
//   key X = 0xHH                 ... or the attribute byte HH itself
//   default X                    the key for cells the grid leaves open
//                                (without one they are 7 on 0)
//   region TOP LEFT BOTTOM RIGHT X
//                                paints key X over rows TOP..BOTTOM, columns
//                                LEFT..RIGHT (inclusive), after the grid;
//                                later regions paint over earlier ones
//
// A "|" section ends at the first line that does not start with "|". Keys
// may be used before they are defined. Any mistake (a row past 25, a line
// past 80 cells, a glyph the PC character set lacks, an unknown key) stops
// the tool with the source line, and no output is written.
//
// Example:
//   picture
//   |╔══════╗
//   |║ Menu ║
//   |╚══════╝
//   attributes
//   |ffffffff
//   |ffhhhhff
//   key f = 10 on 0
//   key h = 15 on 1
//   default t
//   key t = 2 on 0
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "services/image.h"

namespace {

struct Failure {
  int line;
  std::string message;
};

[[noreturn]] void fail(int line, const std::string& message) { throw Failure{line, message}; }

// Decodes UTF-8 into code points; a malformed sequence is an error.
std::vector<char32_t> decode_utf8(const std::string& s, int line) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
      fail(line, "text is not UTF-8");
    }
    char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
    for (int j = 1; j <= extra; ++j) {
      unsigned char d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(j)]);
      if ((d & 0xC0) != 0x80) fail(line, "text is not UTF-8");
      cp = (cp << 6) | (d & 0x3F);
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

int number(const std::string& word, int line, int low, int high, const char* what) {
  try {
    std::size_t used = 0;
    int v = std::stoi(word, &used, 0);
    if (used == word.size() && v >= low && v <= high) return v;
  } catch (...) {
  }
  fail(line, std::string("bad ") + what + " \"" + word + "\"");
}

struct Region {
  int top, left, bottom, right;
  char key;
  int line;
};

struct Source {
  std::array<std::array<std::uint8_t, torv::kCols>, torv::kRows> chars{};
  std::array<std::array<char, torv::kCols>, torv::kRows> keys{};
  std::array<std::array<int, torv::kCols>, torv::kRows> key_lines{};
  std::map<char, std::uint8_t> legend;
  char default_key = 0;
  int default_line = 0;
  std::vector<Region> regions;
};

Source parse(std::istream& in) {
  Source src;
  for (auto& row : src.chars) row.fill(' ');
  for (auto& row : src.keys) row.fill(' ');
  enum class Section { None, Picture, Attributes } section = Section::None;
  int next_row = 0;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!text.empty() && text[0] == '|') {
      if (section == Section::None) fail(line, "a \"|\" row outside picture or attributes");
      if (next_row >= torv::kRows) fail(line, "more than 25 rows");
      std::vector<char32_t> cells = decode_utf8(text.substr(1), line);
      if (cells.size() > static_cast<std::size_t>(torv::kCols)) fail(line, "more than 80 cells");
      for (std::size_t c = 0; c < cells.size(); ++c) {
        if (section == Section::Picture) {
          int b = torv::cp437_from_unicode(cells[c], true);
          if (b < 0) fail(line, "column " + std::to_string(c + 1) + ": no such PC character");
          src.chars[next_row][c] = static_cast<std::uint8_t>(b);
        } else {
          if (cells[c] > 0x7E) fail(line, "column " + std::to_string(c + 1) + ": keys are ASCII");
          src.keys[next_row][c] = static_cast<char>(cells[c]);
          src.key_lines[next_row][c] = line;
        }
      }
      ++next_row;
      continue;
    }
    section = Section::None;
    std::istringstream words(text);
    std::string word;
    if (!(words >> word) || word[0] == '#') continue;
    std::vector<std::string> rest;
    for (std::string w; words >> w;) rest.push_back(w);
    if (word == "picture" || word == "attributes") {
      if (!rest.empty()) fail(line, word + " takes nothing after it");
      section = word == "picture" ? Section::Picture : Section::Attributes;
      next_row = 0;
    } else if (word == "key") {
      // key X = FG on BG [blink]   |   key X = 0xHH
      if (rest.size() < 3 || rest[0].size() != 1 || rest[0][0] == '|' || rest[1] != "=") {
        fail(line, "expected: key X = FG on BG [blink]  or  key X = 0xHH");
      }
      std::uint8_t attr = 0;
      if (rest.size() == 3) {
        attr = static_cast<std::uint8_t>(number(rest[2], line, 0, 255, "attribute byte"));
      } else if ((rest.size() == 5 || rest.size() == 6) && rest[3] == "on" &&
                 (rest.size() == 5 || rest[5] == "blink")) {
        int fg = number(rest[2], line, 0, 15, "foreground");
        int bg = number(rest[4], line, 0, 7, "background");
        attr = static_cast<std::uint8_t>((rest.size() == 6 ? 0x80 : 0) | (bg << 4) | fg);
      } else {
        fail(line, "expected: key X = FG on BG [blink]  or  key X = 0xHH");
      }
      if (src.legend.count(rest[0][0])) fail(line, "key " + rest[0] + " defined twice");
      src.legend[rest[0][0]] = attr;
    } else if (word == "default") {
      if (rest.size() != 1 || rest[0].size() != 1) fail(line, "expected: default X");
      src.default_key = rest[0][0];
      src.default_line = line;
    } else if (word == "region") {
      if (rest.size() != 5 || rest[4].size() != 1) {
        fail(line, "expected: region TOP LEFT BOTTOM RIGHT X");
      }
      Region r{number(rest[0], line, 1, torv::kRows, "row"),
               number(rest[1], line, 1, torv::kCols, "column"),
               number(rest[2], line, 1, torv::kRows, "row"),
               number(rest[3], line, 1, torv::kCols, "column"), rest[4][0], line};
      if (r.bottom < r.top || r.right < r.left) fail(line, "region corners are the wrong way round");
      src.regions.push_back(r);
    } else {
      fail(line, "unknown statement \"" + word + "\"");
    }
  }
  return src;
}

std::uint8_t attribute_of(const Source& src, char key, int line) {
  auto it = src.legend.find(key);
  if (it == src.legend.end()) fail(line, std::string("key ") + key + " has no legend");
  return it->second;
}

std::vector<std::uint8_t> compile(const Source& src) {
  std::array<std::uint8_t, torv::kScreenBytes> cells{};
  std::uint8_t fallback = 0x07;
  if (src.default_key != 0) fallback = attribute_of(src, src.default_key, src.default_line);
  for (int r = 0; r < torv::kRows; ++r) {
    for (int c = 0; c < torv::kCols; ++c) {
      char key = src.keys[r][c];
      std::size_t at = static_cast<std::size_t>((r * torv::kCols + c) * 2);
      cells[at] = src.chars[r][c];
      cells[at + 1] = key == ' ' ? fallback : attribute_of(src, key, src.key_lines[r][c]);
    }
  }
  for (const Region& g : src.regions) {
    std::uint8_t a = attribute_of(src, g.key, g.line);
    for (int r = g.top; r <= g.bottom; ++r) {
      for (int c = g.left; c <= g.right; ++c) {
        cells[static_cast<std::size_t>(((r - 1) * torv::kCols + (c - 1)) * 2 + 1)] = a;
      }
    }
  }
  return torv::make_image(cells.data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkimage SOURCE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkimage: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::uint8_t> image;
  try {
    image = compile(parse(in));
  } catch (const Failure& f) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], f.line, f.message.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "mkimage: cannot write %s\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
