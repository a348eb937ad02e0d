// SPDX-License-Identifier: GPL-3.0-or-later
// The screens of a start from the operating system: the disclaimer with the
// maker's logo, and the run date entry.
#include <cstdio>

#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "menu/maker_texts.h"
#include "menu/menu_program.h"
#include "records/money_date.h"

namespace torv::menu {
namespace {

constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kDoubleHorizontal = 205;
constexpr std::uint8_t kLeftJoin = 181;   // ╡
constexpr std::uint8_t kRightJoin = 198;  // ╞

constexpr int kLogoRow = 2;
constexpr int kLogoCol = 15;

// The logo pattern with '#' as full blocks.
Text block_row(const Text& pattern) {
  Text out = pattern;
  for (char& c : out)
    if (c == '#') c = static_cast<char>(kFullBlock);
  return out;
}

// "═══╡ title ╞═══" filling `width` columns, the title centred.
Text framed_line(const Text& title, int width) {
  const int inner = static_cast<int>(title.size()) + 2;
  const int left = (width - inner) / 2;
  const int right = width - inner - left;
  Text out(static_cast<std::size_t>(left), static_cast<char>(kDoubleHorizontal));
  out += static_cast<char>(kLeftJoin);
  out += title;
  out += static_cast<char>(kRightJoin);
  out += Text(static_cast<std::size_t>(right), static_cast<char>(kDoubleHorizontal));
  return out;
}

// Prints `text` centred between two columns of a row.
void centred(Kit& k, int row, int first, int last, const Text& text) {
  const int width = last - first + 1;
  const int len = static_cast<int>(text.size());
  SCR30(k, row, first + (width - len) / 2, text);
}

// Today's date in the typed form DDMMYY.
Text today_ddmmyy(Kit& k) {
  const Date d = k.p->today();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", d.day % 100, d.month % 100, d.year % 100);
  return buf;
}

}  // namespace

void build_exit_keys(Kit& k) {
  const Text keys[13] = {"",      kKeyEsc, kKeyUp, kKeyDown, kKeyPgUp, kKeyPgDn,     kKeyHome,
                         kKeyEnd, "V",     "",     "",       "",       kKeyCtrlEnter};
  for (int i = 1; i <= 12; ++i) {
    k.hot_keys[static_cast<std::size_t>(i)].key = keys[i];
    k.hot_keys[static_cast<std::size_t>(i)].enabled = false;
  }
}

void show_disclaimer(MenuProgram& m) {
  Kit& k = m.k;
  set_colour(k, 7, 0);
  SCR05(k, 1, 1, 25, 80, 0);
  SCR15(k);

  const std::vector<Text> logo = logo_rows();
  const int logo_width = static_cast<int>(logo[0].size());
  set_colour(k, k.colour ? 14 : 15, 0);
  for (std::size_t i = 0; i < logo.size(); ++i)
    SCR30(k, kLogoRow + static_cast<int>(i), kLogoCol, block_row(logo[i]));
  set_colour(k, k.colour ? 11 : 7, 0);
  SCR30(k, kLogoRow + static_cast<int>(logo.size()), kLogoCol,
        framed_line(logo_subtitle(), logo_width));

  // The notice in a frame from row 8, column 3 to row 24, column 75, its
  // title set into the top line.
  set_colour(k, k.colour ? 3 : 7, 0);
  SCR40(k, 8, 3, 24, 75, 2, 0, 1);
  const Text title = " " + disclaimer_title() + " ";
  set_colour(k, 15, 0);
  centred(k, 8, 4, 74, title);
  set_colour(k, 7, 0);
  const std::vector<Text> lines = disclaimer_lines();
  for (std::size_t i = 0; i < lines.size() && i < 15; ++i)
    centred(k, 9 + static_cast<int>(i), 4, 74, lines[i]);

  set_colour(k, 15, 0);
  SCR30(k, 25, 27, "Press any key to continue ");
  SCR20(k);
  KEY70(k);
  SCR15(k);
}

bool run_date_entry(MenuProgram& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  set_colour(k, 7, 0);
  SCR05(k, 1, 1, 25, 80, 0);
  {
    const Date d = k.p->today();
    s.run_date = run_date_text(d.year, d.month, d.day);
  }
  SCR35(k, "Run Date Entry", s.company_name, s.heading1, s.heading2, s.run_date);
  const Text prompt = "Enter the run date in the form DDMMYY or <RETURN> for todays date";
  k.current_prompt = prompt;
  SCR50(k, prompt);

  // Box colours of this screen: the frame and its text, and the shadow.
  SCR85(k, "q", 14, 1, 0, 7);
  SCR85(k, "r", 8, 0, 7, 0);
  shadow_box(k, 14, 14, 6, 50, 2);
  const std::array<Text, 4> notice = run_date_notice();
  const int notice_rows[4] = {15, 17, 18, 20};
  SCR95(k, "q");
  for (int i = 0; i < 4; ++i)
    centred(k, notice_rows[i], 16, 65, notice[static_cast<std::size_t>(i)]);

  shadow_box(k, 8, 25, 1, 28, 2);
  SCR95(k, "q");
  SCR30(k, 9, 27, "Enter Run Date - [        ]");

  INP20(k, "YNNNNNNNNNNN");
  for (;;) {
    Text value = today_ddmmyy(k);
    INP05(k, 9, 46, 6, value, "{0}");
    if (k.exit_hot_key == kHotEsc) return false;
    const std::int32_t date = parse_date(value);
    if (date == 0) {
      SCR50(k, "Please enter a valid date of the form DDMMYY~B~");
      continue;
    }
    s.run_date = format_date(date);
    SCR95(k, "k");
    SCR30(k, 9, 45, s.run_date);
    return true;
  }
}

}  // namespace torv::menu
