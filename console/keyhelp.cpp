// SPDX-License-Identifier: GPL-3.0-or-later
// The key help overlay and the key lists of the suite's screens. The lists
// say what each screen's key loop does; README.md shows the same per screen.
#include "console/keyhelp.h"

#include <algorithm>
#include <cstring>

#include "console/boxes.h"
#include "console/keyboard.h"
#include "console/savebuf.h"
#include "console/screen.h"

namespace torv {
namespace {

// Draws the key list named in k.key_help as a framed box over the current screen, waits for one
// key and puts the screen back. show_key_help sizes the box from the list, saves the cells beneath
// it through SCR55 and keeps the cursor, colours and timeout in locals, since the drawing and the
// key wait work on the same Kit. SCR110 then restores the cells before the cursor and colours go
// back. The tables further down are plain data: the box prints their lines in order, and nothing
// here matches a key against them.
constexpr const char* kCloseHint = "Press any key to go back";

// "POSTING GRID" -> " P O S T I N G   G R I D   K E Y S ", the suite's box titles.
Text spaced_title(const char* screen) {
  // A blank follows each character, so a blank inside the name comes out as three in a row. "VAT"
  // makes 7 characters here and 17 with the ending.
  Text t = " ";
  for (const char* c = screen; *c != '\0'; ++c) {
    t.push_back(*c);
    t.push_back(' ');
  }
  return t + "  K E Y S ";
}

int length(const char* s) { return static_cast<int>(std::strlen(s)); }

}  // namespace

// Both false returns come before the first drawing call and before any setting of the Kit is
// changed. The list is held in a local pointer because k.key_help is cleared during the wait.
bool show_key_help(Kit& k) {
  const KeyHelp* help = k.key_help;
  if (help == nullptr) return false;
  // Starting from the hint's 24 characters keeps the box wide enough for its bottom line even when
  // the meanings are shorter.
  int key_width = 0, meaning_width = length(kCloseHint);
  for (const KeyHelpLine& l : help->lines) {
    key_width = std::max(key_width, length(l.keys));
    meaning_width = std::max(meaning_width, length(l.meaning));
  }
  const Text title = spaced_title(help->screen);
  // Inside: a blank column, the keys, two blanks, the meanings, a blank.
  const int title_width = static_cast<int>(title.size()) + 2;
  // The cap leaves room for the frame and the shadow, which bring the whole to width + 5 columns.
  // The posting grid has keys of up to 11 and meanings of up to 46 characters, so 11 + 46 + 4 =
  // 61, against 37 for its title.
  const int width = std::min(std::max(key_width + meaning_width + 4, title_width), kCols - 5);
  // Two rows beyond the list: a blank one and the hint's. On 25 rows the cap is 22, so at most 20
  // lines are shown and a longer list loses its end.
  const int rows = std::min(static_cast<int>(help->lines.size()) + 2, kRows - 3);
  // The box takes width + 4 columns and rows + 2 rows; the shadow one more of each.
  const int top = (kRows - (rows + 3)) / 2 + 1;
  // Centres the box together with its shadow; coordinates start at 1. With 80 columns and a width
  // of 61, the 14 free columns are halved to 7 and the box starts in column 8.
  const int left = (kCols - (width + 5)) / 2 + 1;
  // Must run before the first drawing call, as it copies the cells the box will cover. The
  // rectangle includes the shadow, or the restore would leave the shadow behind. An empty handle
  // means nothing was saved, so nothing may be drawn.
  const Text handle = SCR55(k, top, left, rows + 3, width + 5, 0);
  if (handle.empty()) return false;

  Screen& s = k.scr();
  const int row0 = s.row, col0 = s.col;
  const bool visible0 = s.cursor_visible;
  const std::uint8_t fg0 = k.fg, bg0 = k.bg, blink0 = k.blink;
  const int remembered0 = k.remembered;
  const std::int16_t timeout0 = k.input_timeout;

  shadow_box(k, top, left, rows, width, 2);
  SCR95(k, "-q");
  // Only a width cut by the screen limit can be smaller than the title, which is then left out
  // instead of running over the frame. Otherwise the spare columns are split evenly, an odd one
  // going to the right.
  if (static_cast<int>(title.size()) <= width)
    SCR30(k, top, left + 2 + (width - static_cast<int>(title.size())) / 2, title);
  for (int i = 0; i < rows - 2; ++i) {
    const KeyHelpLine& l = help->lines[static_cast<std::size_t>(i)];
    Text line = Text(l.keys);
    // Pads the keys to the common column plus the gap; key_width is the longest entry, so this
    // never cuts one off.
    line.resize(static_cast<std::size_t>(key_width + 2), ' ');
    line += l.meaning;
    // The text starts after the blank column at left + 2 and takes at most width - 2 columns,
    // which keeps the blank on the right when the width was capped.
    SCR30(k, top + 1 + i, left + 3, line.substr(0, static_cast<std::size_t>(width - 2)));
  }
  // top + rows is the last row inside the frame, and the list ends at top + rows - 2, so one blank
  // row separates them whether or not the list was cut.
  SCR120(k, top + rows, left + 2, left + width + 1, kCloseHint, "");
  SCR15(k);

  // Alt+H again closes the box like any other key.
  k.key_help = nullptr;
  // The screen's own time limit is set aside for this wait and put back afterwards, so that it
  // does not apply to reading the help.
  k.input_timeout = 0;
  // With no list named, KEY70 does not open a second box from inside this one. The key it returns
  // is dropped, so the screen below does not act on it.
  KEY70(k);
  k.key_help = help;
  k.input_timeout = timeout0;

  // The minus frees the saved area as well as drawing it back; without it each showing of the help
  // would use up a handle and buffer space until SCR55 refuses.
  SCR110(k, "-" + handle);
  s.row = row0;
  s.col = col0;
  s.cursor_visible = visible0;
  k.fg = fg0;
  k.bg = bg0;
  k.blink = blink0;
  k.remembered = remembered0;
  return true;
}

// ---- the key lists ----

const KeyHelp kMainMenuKeys{"MAIN MENU",
                            {{"1 to 9 Enter", "run the item of that number"},
                             {"Up Down", "move the highlight"},
                             {"Enter", "run the highlighted item"},
                             {"P Enter", "printouts to the printer or to the screen"},
                             {"E or Esc", "leave the suite (asks Y/N)"},
                             {"Alt+H", "this list"}}};

// KeyHelpScope keeps only a pointer to a list, so the lists are namespace-scope objects that
// outlive the screens naming them.
const KeyHelp kSubMenuKeys{"MENU",
                           {{"1 to 9 Enter", "run the item of that number"},
                            {"Up Down", "move the highlight"},
                            {"Enter", "run the highlighted item"},
                            {"E or Esc", "back to the main menu"},
                            {"Alt+H", "this list"}}};

const KeyHelp kSelectCompanyKeys{"SELECT COMPANY",
                                 {{"Up Down", "move through the companies"},
                                  {"Home End", "first or last company"},
                                  {"Enter", "open the highlighted company"},
                                  {"D", "delete the company from the list (asks Y/N)"},
                                  {"C", "record that its data moved to another drive"},
                                  {"Esc", "back to the menu"},
                                  {"Alt+H", "this list"}}};

const KeyHelp kAmendmentsKeys{"SETTINGS",
                              {{"Enter", "accept the field, on to the next"},
                               {"Up", "back to the field before"},
                               {"A", "amend the settings again"},
                               {"E or Esc", "end; the changes are saved"},
                               {"Alt+H", "this list"}}};

const KeyHelp kPostSelectKeys{"POSTING",
                              {{"B or C", "bank or cash account"},
                               {"1 to 5", "the account's number"},
                               {"Enter", "the last page (or type a page number)"},
                               {"R or P", "receipts or payments side"},
                               {"F5", "find lines in every account"},
                               {"Esc", "back one question; at the first, leave"},
                               {"Alt+H", "this list"}}};

const KeyHelp kPostingGridKeys{"POSTING GRID",
                               {{"Enter", "next field; after the last the line is saved"},
                                {"D Enter", "delete the line (in the first field; asks Y/N)"},
                                {"I Enter", "insert a line above this one"},
                                {"Up Down", "line above or below"},
                                {"PgUp PgDn", "ten lines up or down"},
                                {"Home End", "first line, or the empty line at the end"},
                                {"F1 or Enter", "in the nominal field: the list of accounts"},
                                {"*", "in the nominal field: split over accounts"},
                                {"V", "in the VAT amount field: choose the VAT code"},
                                {"F2", "block display and check (on or off)"},
                                {"F3 F4", "block start or end marker on the line"},
                                {"Ctrl+Enter or Ctrl+J", "mark the line presented (bank accounts)"},
                                {"F5", "in the first field: find lines in every account"},
                                {"F6", "in the nominal field: take what is remembered"},
                                {"F7", "copy the field from the line above"},
                                {"Esc", "in a field: drop the changes to the line"},
                                {"Esc Esc", "in the first field: leave the page"},
                                {"Alt+H", "this list"}}};

const KeyHelp kNominalListKeys{"NOMINAL CODES",
                               {{"Up Down", "move through the accounts"},
                                {"PgUp PgDn", "a screenful up or down"},
                                {"Home End", "first or last account"},
                                {"Enter", "take the highlighted account"},
                                {"*", "split the line over accounts"},
                                {"Esc", "close the list"},
                                {"Alt+H", "this list"}}};

const KeyHelp kVatCodeListKeys{"VAT CODES",
                               {{"Up Down", "move through the codes"},
                                {"Home End", "first or last code"},
                                {"Enter", "take the highlighted code"},
                                {"Esc", "close the list"},
                                {"Alt+H", "this list"}}};

const KeyHelp kAnalysisKeys{"ANALYSIS",
                            {{"Enter", "next field; after the last, the next slot"},
                             {"Up Down", "slot above or below (in the details)"},
                             {"Enter", "on empty details: clear the slot"},
                             {"Ctrl+Enter or Ctrl+J", "done: the totals go to the line"},
                             {"Esc", "drop the slot's edit; in the details, close"},
                             {"Alt+H", "this list"}}};

const KeyHelp kTabsKeys{"NOMINAL ACCOUNTS",
                        {{"Up Down", "move through the accounts"},
                         {"PgUp PgDn", "a screenful up or down"},
                         {"Home End", "first or last account"},
                         {"1 to 9", "go to an account number"},
                         {"A to Z", "find an account by its code"},
                         {"Enter", "create or amend the account"},
                         {"Del", "delete the account (or move its lines)"},
                         {"Tab", "all 500 numbers or the created accounts"},
                         {"F2", "the account's income-tax category"},
                         {"Up", "in the form: the field before"},
                         {"Esc", "in the form: drop it; in the list: leave"},
                         {"Alt+H", "this list"}}};

// The meaning for the rate's date, 52 characters, sets the width: 9 + 52 + 4 = 65. With 80 columns
// the cap is 75, so ten characters are left before text is cut.
const KeyHelp kVatKeys{"VAT",
                       {{"Up Down", "move through the VAT codes"},
                        {"Home End", "first or last code"},
                        {"1 to 9, 0", "go to code 1..9, 0 for code 10"},
                        {"Enter", "amend the code; in a field, next field"},
                        {"Enter", "at the rate's date: from that day (alone: all lines)"},
                        {"Up", "in a field: the field before"},
                        {"Esc", "in a field: drop the change; else leave"},
                        {"Alt+H", "this list"}}};

const KeyHelp kVatReportKeys{"VAT REPORTS",
                              {{"1", "VAT report for a period"},
                               {"2", "VAT return for the next period"},
                               {"3", "returns filed: print one again"},
                               {"4", "HMRC: sign in, obligations, send a return"},
                               {"5", "income tax: obligations, send a quarterly update"},
                               {"Enter", "accept the date typed (alone: no limit)"},
                               {"Y", "in the report: list every line too"},
                               {"P", "in the return: print it"},
                               {"D", "in the return: print it with its lines"},
                               {"F", "in the return: mark it as filed (asks Y/N)"},
                               {"Esc", "back one step; in this menu, leave"},
                               {"Alt+H", "this list"}}};

const KeyHelp kReportSelectKeys{"REPORT",
                                {{"S", "select the accounts (Y or N for each)"},
                                 {"R", "set the page range: All, Current, Specific"},
                                 {"P", "print the report"},
                                 {"Enter", "leave the answer as it is, on to the next"},
                                 {"Esc", "back (or end the selection walk)"},
                                 {"Alt+H", "this list"}}};

const KeyHelp kHistoryKeys{"NOMINAL HISTORY",
                           {{"Enter", "next field"},
                            {"Up", "the field before"},
                            {"P", "print the report"},
                            {"C", "change the selection"},
                            {"Esc", "back to the main menu"},
                            {"Alt+H", "this list"}}};

const KeyHelp kCheckKeys{"DATA CHECK",
                         {{"Enter or Esc", "go on from the findings"},
                          {"P", "print the findings"},
                          {"Y or N", "repair the problems marked *, or not"},
                          {"Alt+H", "this list"}}};

const KeyHelp kReconcileKeys{"RECONCILE",
                             {{"1 to 5", "the bank account"},
                              {"Enter", "the last page (or type a page, 0 all)"},
                              {"Up Down", "move through the entries"},
                              {"PgUp PgDn", "a screenful up or down"},
                              {"Space or Enter", "reconcile the entry, or undo it"},
                              {"B", "reconcile the whole block banking"},
                              {"S", "type the bank statement's balance"},
                              {"F", "find a line; F Enter: find in every account"},
                              {"Esc", "end"},
                              {"Alt+H", "this list"}}};

const KeyHelp kFindKeys{"FIND LINES",
                        {{"Enter", "next field; after the last, find"},
                         {"Up", "the field before"},
                         {"Up Down", "in the list: move through the lines"},
                         {"PgUp PgDn", "in the list: a screenful up or down"},
                         {"Home End", "in the list: first or last line"},
                         {"Enter", "in the list: open the line's page in posting"},
                         {"Esc", "in the list: back to the box; in the box: close"},
                         {"Alt+H", "this list"}}};

const KeyHelp kYearEndKeys{"YEAR END",
                           {{"Y", "run the year end"},
                            {"R", "restore an archived year"},
                            {"V", "report on an archived year"},
                            {"N or Esc", "back to the main menu"},
                            {"Enter", "accept the date or the number typed"},
                            {"YES Enter", "confirm the year end or the restore"},
                            {"Esc", "at a question: back, nothing changed"},
                            {"Alt+H", "this list"}}};

const KeyHelp kIoErrorKeys{"DISK ERROR",
                           {{"R", "retry the disk operation"},
                            {"I", "ignore the error and go on"},
                            {"A", "abort: end the program"},
                            {"D", "a shell; type exit to come back"},
                            {"F1", "help on the error (F1 again closes it)"},
                            {"Alt+H", "this list"}}};

// Here the title decides the width: its 47 characters plus 2 make 49, more than the 7 + 32 + 4 =
// 43 of the lines.
const KeyHelp kPreviewKeys{"PRINTOUT ON SCREEN",
                           {{"any key", "the next screenful of the report"},
                            {"Esc", "stop the print-run"},
                            {"Alt+H", "this list"}}};

}  // namespace torv
