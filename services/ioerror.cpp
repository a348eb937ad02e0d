// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ioerror.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/savebuf.h"
#include "console/screen.h"
#include "console/text.h"
#include "services/image.h"

namespace torv {
namespace {

constexpr int kHelpSlot = 7;
constexpr int kDialogSlot = 6;
constexpr int kShellSlot = 0;
constexpr int kHelpRows = 20;
constexpr const char* kHelpFile = "IOERROR.HLP";
constexpr std::uint8_t kLeftGuillemet = 0xAE;   // «
constexpr std::uint8_t kRightGuillemet = 0xAF;  // »

// Writes text as plain characters (names may hold "~") at the cursor in the
// current colours; cells beyond column 80 are dropped.
void put_plain(Kit& k, int row, int col, const Text& text) {
  Screen& s = k.scr();
  s.row = row;
  s.col = col;
  for (char c : text) {
    if (s.col >= 1 && s.col <= kCols && s.row >= 1 && s.row <= kRows) {
      s.ch(s.row, s.col) = static_cast<std::uint8_t>(c);
      s.attr(s.row, s.col) = k.attr_byte();
    }
    ++s.col;
  }
}

Text right_aligned(long long v, std::size_t width) {
  Text s = std::to_string(v);
  return s.size() >= width ? s : Text(width - s.size(), ' ') + s;
}

bool is_printer_name(const Text& name) { return upper(name.substr(0, 5)) == "LPT1:"; }

// The name as the listing shows it: its last 12 characters, the printer as
// "« SPOOLER »", else without drive and leading directory.
Text shown_name(const Text& full) {
  Text name = full;
  std::size_t end = name.find_last_not_of(' ');
  name = end == Text::npos ? Text() : name.substr(0, end + 1);
  if (name.size() > 12) name = name.substr(name.size() - 12);
  if (is_printer_name(name)) {
    Text s;
    s.push_back(static_cast<char>(kLeftGuillemet));
    s += " SPOOLER ";
    s.push_back(static_cast<char>(kRightGuillemet));
    return s;
  }
  if (std::size_t colon = name.find(':'); colon != Text::npos) name = name.substr(colon + 1);
  if (std::size_t slash = name.find_first_of("\\/"); slash != Text::npos) {
    name = name.substr(slash + 1);
  }
  return name;
}

// Prints the error line from row 23: letter l for the words, m for the
// values; a message longer than the row runs on to row 24.
void print_error_line(Kit& k, int number) {
  struct Piece {
    const char* letter;
    Text text;
  };
  const Piece pieces[] = {
      {"~l~", "Error"},         {"~m~", " " + std::to_string(number)},
      {"~m~", " "},             {"~l~", "occured while "},
      {"~m~", k.op_text},       {"~l~", " in "},
      {"~m~", k.program_name},  {"~l~", " module."},
  };
  Screen& s = k.scr();
  s.row = 23;
  s.col = 1;
  for (const Piece& p : pieces) {
    SCR30(k, 0, 0, p.letter);
    for (char c : p.text) {
      if (s.col > kCols) {
        s.row += 1;
        s.col = 1;
      }
      if (s.row > 24) return;
      put_plain(k, s.row, s.col, Text(1, c));
    }
  }
}

// Makes sure slot 7 holds the help page. False when the file is missing or
// is no image; slot 7 is then left alone.
bool help_loaded(Kit& k) {
  if (k.slot_tag[kHelpSlot] == 'H') return true;
  std::string path = k.p->shipped_file(kHelpFile);
  std::array<std::uint8_t, kScreenBytes> page{};
  if (path.empty() || !read_image_quietly(*k.p, path, page.data())) return false;
  std::memcpy(k.save_buffer.data() + kHelpSlot * kScreenBytes, page.data(), kScreenBytes);
  k.slot_tag[kHelpSlot] = 'H';
  return true;
}

bool is_answer(const Text& key) {
  if (key.size() != 1) return false;
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  return c == 'A' || c == 'R' || c == 'I' || c == 'D';
}

int exit_status_for(int number) { return number >= 1 && number <= 255 ? number : 1; }

}  // namespace

void FIL50(Kit& k) {
  SCR05(k, 1, 1, kRows, kCols, 0);
  set_colour(k, 2, 0);
  put_plain(k, 1, 1, "Number  Mode    FileName   Handle  RecLen  FileLength");
  put_plain(k, 2, 1, Text(53, '-'));
  int row = 3;
  for (int n = 1; n <= kMaxFiles; ++n) {
    const FileEntry& e = k.files[n];
    if (Text("AIORB").find(e.mode) == Text::npos) continue;
    const Text& full = e.path.empty() ? e.name : e.path;
    put_plain(k, row, 3, right_aligned(n, 2));
    put_plain(k, row, 11, Text(1, e.mode));
    put_plain(k, row, 15, shown_name(full));
    put_plain(k, row, 30, right_aligned(e.handle, 2));
    put_plain(k, row, 37, e.mode == 'R' ? right_aligned(e.reclen, 5) : Text("*****"));
    std::uint64_t size = 0;
    if (!is_printer_name(full) && k.p->file_size(e.fd, size).ok()) {
      put_plain(k, row, 46, right_aligned(static_cast<long long>(size), 7));
    }
    ++row;
  }
  put_plain(k, row, 1, Text(53, '='));
}

char FIL65(Kit& k, int number) {
  Screen& s = k.scr();
  const int cursor_row = s.row, cursor_col = s.col;
  // Slot 6 may hold a report preview's starting screen: the dialog borrows
  // the slot and gives its content back.
  std::vector<std::uint8_t> slot6(k.save_buffer.begin() + kDialogSlot * kScreenBytes,
                                  k.save_buffer.begin() + (kDialogSlot + 1) * kScreenBytes);
  SCR60(k, kDialogSlot);
  VAR05(k);
  k.error_flag = 'Y';
  k.error_number = static_cast<std::int16_t>(number);

  FIL50(k);
  print_error_line(k, number);
  SCR30(k, 25, 72, "<~m~F1~l~> Help");
  SCR30(k, 25, 1, "(~m~A~l~)bort, (~m~R~l~)etry, (~m~I~l~)gnore or (~m~D~l~)os Shell ~l~");

  const KeyHelpScope key_help(k, kIoErrorKeys);
  for (;;) {
    Text key = KEY70(k);
    if (key == kKeyF1) {
      if (!help_loaded(k)) {
        VAR05(k);  // no help page to show: the key only beeps
        continue;
      }
      SCR155(k, kHelpSlot, 1, kHelpRows);
      for (;;) {
        key = KEY70(k);
        if (key == kKeyF1 || is_answer(key)) break;
      }
      SCR155(k, kHelpSlot, 1, kHelpRows);
      if (key == kKeyF1) continue;
    }
    if (!is_answer(key)) continue;
    char answer = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    if (answer == 'D') {
      SCR60(k, kShellSlot);
      SCR05(k, 1, 1, kRows, kCols, 0);
      k.p->run_shell();
      s.row = 25;
      s.col = 43;
      SCR115(k, kShellSlot);
      continue;
    }
    SCR115(k, kDialogSlot);
    std::copy(slot6.begin(), slot6.end(), k.save_buffer.begin() + kDialogSlot * kScreenBytes);
    s.row = cursor_row;
    s.col = cursor_col;
    if (answer == 'A') k.p->end_program(exit_status_for(number));
    return answer;
  }
}

}  // namespace torv
