// SPDX-License-Identifier: GPL-3.0-or-later
#include "menu/maker_texts.h"

#include "company/company.h"

namespace torv::menu {
namespace {

// Every constant below is scrambled while compiling; only the scrambled
// bytes are in the program.
constexpr auto kLogo1 = scramble("#####  ###  ####  #   #  ###  #     ##### #   #");
// The five logo rows are each 47 characters wide so that the strokes line up; a change to one row
// must keep that width.
constexpr auto kLogo2 = scramble("  #   #   # #   # #   # #   # #     #     ##  #");
constexpr auto kLogo3 = scramble("  #   #   # ####  #   # ##### #     ####  # # #");
constexpr auto kLogo4 = scramble("  #   #   # #  #   # #  #   # #     #     #  ##");
constexpr auto kLogo5 = scramble("  #    ###  #   #   #   #   # ##### ##### #   #");
constexpr auto kSubtitle = scramble(" S O F T W A R E ");

// The title is handed out on its own; the body starts at kTerms02.
constexpr auto kTerms01 = scramble("TERMS OF USE");
constexpr auto kTerms02 = scramble("This program and its documentation are supplied as they are,");
constexpr auto kTerms03 = scramble("without warranty of any kind, expressed or implied, including");
constexpr auto kTerms04 = scramble("any warranty of fitness for a particular purpose.");
constexpr auto kTerms05 =
    scramble("The maker accepts no liability for loss of profit, loss of data");
constexpr auto kTerms06 =
    scramble("or any other consequential damage arising from the use of this");
constexpr auto kTerms07 = scramble("program, even when advised of the possibility of such damage.");
constexpr auto kTerms08 =
    scramble("Use of the program is subject to acceptance of these conditions;");
constexpr auto kTerms09 =
    scramble("if you do not accept them, do not use the program. Keep regular");
constexpr auto kTerms10 = scramble("backup copies of your books on separate disks.");
constexpr auto kAddress2 = scramble("Unit 4, Millbrook Yard, Fenwick Road, Ashby Parva");

constexpr auto kNotice1 = scramble("TORVALEN Cash Book  -  Release 4.50");
// This sentence runs on into kNotice3, so the two must be changed together.
constexpr auto kNotice2 = scramble("Every posting made in this session is dated with");
constexpr auto kNotice3 = scramble("the run date unless you type another date.");
constexpr auto kNotice4 = scramble("Licensed for use under the maker's terms");

}  // namespace

std::vector<Text> logo_rows() {
  return {unscramble(kLogo1), unscramble(kLogo2), unscramble(kLogo3), unscramble(kLogo4),
          unscramble(kLogo5)};
}

Text logo_subtitle() { return unscramble(kSubtitle); }

Text disclaimer_title() { return unscramble(kTerms01); }

// The empty entries at 0, 4, 8 and 12 give a blank row before each block. Adding or dropping an
// entry changes the height of 15 rows.
std::vector<Text> disclaimer_lines() {
  return {"", unscramble(kTerms02), unscramble(kTerms03), unscramble(kTerms04),
          "", unscramble(kTerms05), unscramble(kTerms06), unscramble(kTerms07),
          "", unscramble(kTerms08), unscramble(kTerms09), unscramble(kTerms10),
          "", maker_name(),         unscramble(kAddress2)};
}

std::array<Text, 4> run_date_notice() {
  return {unscramble(kNotice1), unscramble(kNotice2), unscramble(kNotice3), unscramble(kNotice4)};
}

}  // namespace torv::menu
