// SPDX-License-Identifier: GPL-3.0-or-later
// The field editors on the memory platform: key sequences against the value
// written back, the exit hot key, the beeps and what the field shows.
#include "console/editors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/screen.h"
#include "platform/memory/memory_platform.h"

namespace torv {
namespace {

// An attribute byte is background times 16 plus foreground: 1 * 16 + 14 = 30, which is 0x1E. The
// two constants below are made up the same way.
constexpr std::uint8_t kAttrJ = 0x1E;  // letter j as the tests define it: 14 on 1
constexpr std::uint8_t kAttrK = 0x70;  // letter k: 0 on 7
constexpr std::uint8_t kAttrI = 0x4F;  // letter i, default: 15 on 4

// Queues keys written as plain characters with <Name> tokens for the others.
void script(MemoryPlatform& p, const std::string& s) {
  // Describes one token. A positive scan is queued with p.ext() and raw is then ignored; otherwise
  // raw is queued as a plain character.
  struct Named {
    const char* name;
    int scan;         // extended key when > 0
    const char* raw;  // else this character
  };
  static const Named kNamed[] = {
      {"Left", 75, ""},  {"Right", 77, ""}, {"Home", 71, ""}, {"End", 79, ""},
      {"CL", 115, ""},   {"CR", 116, ""},   {"Del", 83, ""},  {"Ins", 82, ""},
      {"CH", 119, ""},   {"CE", 117, ""},   {"Up", 72, ""},   {"Down", 80, ""}, {"F1", 59, ""},
      {"CBS", 0, "\x7f"}, {"BS", 0, "\x08"}, {"Esc", 0, "\x1b"}, {"Ent", 0, "\r"},
      {"Tab", 0, "\t"},
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Looked up from the current character, so an earlier token's ">" is not found again.
    std::size_t close = s.find('>', i);
    bool matched = false;
    // A "<" without a closing ">", or around a name not in the table, falls through and is queued
    // as an ordinary character.
    if (s[i] == '<' && close != std::string::npos) {
      std::string name = s.substr(i + 1, close - i - 1);
      for (const Named& n : kNamed) {
        if (name != n.name) continue;
        if (n.scan > 0) p.ext(n.scan); else p.keys(n.raw);
        // The loop's own ++i then steps past the ">".
        i = close;
        matched = true;
        break;
      }
    }
    if (!matched) p.keys(std::string(1, s[i]));
  }
}

class EditorTest : public ::testing::Test {
 protected:
  // Declared before the Kit because members are built in order and the Kit is constructed from the
  // platform.
  MemoryPlatform p{"/tmp"};
  Kit k{p};

  // The framework runs this before each test, and the table tests call it again for each row so
  // that a row starts with the same letters, pads and hot keys.
  void SetUp() override {
    SCR00(k);
    SCR85(k, "j", 14, 1, 14, 1);
    SCR85(k, "k", 0, 7, 0, 7);
    // An underscore while editing and a blank when finished, so the two drawings can be told apart
    // on the screen.
    k.pad = "_ ";
    k.hot_keys[1].key = kKeyEsc;
    k.hot_keys[2].key = kKeyUp;
    k.hot_keys[3].key = kKeyDown;
    k.hot_keys[4].key = "V";
    // Entry 3, the Down key, is left disabled on purpose of the rows that expect a beep for it;
    // entries 1, 2 and 4 can end an edit.
    INP20(k, "YYNY");
  }
  void insert_on() { p.kbd_flags |= kFlagInsert; }
  int beeps() const { return p.beep_count() / 2; }  // VAR05 sounds two tones
  // Columns count from 1 and string positions from 0, hence the col - 1.
  std::string cells(int row, int col, int n) { return p.row_text(row).substr(col - 1, n); }
  // True when every cell of the stretch has the attribute.
  bool attr_is(int row, int col, int n, std::uint8_t a) {
    for (int c = col; c < col + n; ++c)
      if (p.attr_at(row, c) != a) return false;
    return true;
  }
  // Runs an editor with the keys. True when it returned, having used every
  // key; false when it was still waiting as the keys ran out, which leaves
  // the screen as it was in the middle of the edit.
  bool run(const std::string& keys, const std::function<void()>& body) {
    script(p, keys);
    // An editor that asks for a key after the last one makes the platform end the run and report
    // the script as exhausted.
    bool returned = !p.run(body).script_exhausted;
    // Catches an editor that returned too early, for example on a hot key in the middle of the
    // script.
    EXPECT_TRUE(p.script_empty()) << "keys left over after " << keys;
    return returned;
  }
};

// ---- text field ----

struct TextCase {
  const char* what;
  // Goes into k.start_mode.
  int mode;
  // The insert state at the start of the edit; an <Ins> among the keys toggles it from there.
  bool insert;
  int width;
  const char* value;
  const char* tmpl;
  const char* keys;
  const char* result;
  // The expected k.exit_hot_key: 0 for Enter, otherwise the number of the hot-key entry that ended
  // the edit.
  int exit;
  // Counts refused keys, not tones; beeps() halves the platform's count.
  int beeps;
  // Has a default so that rows about other things can leave it out: 0 no change, 1 upper case, 2
  // lower case.
  int case_mode = 0;
};

TEST_F(EditorTest, TextFieldKeySequences) {
  // The "first key" rows work in pairs: in mode 0 X replaces "ABC", but <End>X gives "ABCX"
  // because the move used up the first key. A refused "1" does not use it up, so "1X" with
  // template "{A}" still gives "X".
  const TextCase cases[] = {
      {"mode 0 first key replaces", 0, false, 10, "ABC", "", "X<Ent>", "X", 0, 0},
      {"mode 0 End then type appends", 0, false, 10, "ABC", "", "<End>X<Ent>", "ABCX", 0, 0},
      {"mode 0 later keys edit", 0, false, 10, "ABC", "", "XY<Ent>", "XY", 0, 0},
      {"mode 1 inserts at cursor", 1, true, 10, "ABC", "", "X<Ent>", "XABC", 0, 0},
      {"mode 1 overwrites at cursor", 1, false, 10, "ABC", "", "X<Ent>", "XBC", 0, 0},
      {"full field refuses insert", 1, true, 3, "ABC", "", "X<Ent>", "ABC", 0, 1},
      {"full field allows overwrite", 1, false, 3, "ABC", "", "X<Ent>", "XBC", 0, 0},
      {"no typing past the width", 1, false, 3, "ABC", "", "<End>X<Ent>", "ABC", 0, 1},
      {"mode 2 starts empty", 2, false, 10, "ABC", "", "XY<Ent>", "XY", 0, 0},
      {"mode 3 starts empty", 3, true, 10, "ABC", "", "<Ent>", "", 0, 0},
      {"hot key drops the edits", 1, false, 10, "ABC", "", "Q<Esc>", "ABC", 1, 0},
      {"second hot key entry", 1, false, 10, "ABC", "", "<Del><Up>", "ABC", 2, 0},
      {"one-letter hot key matches lower case", 1, false, 10, "ABC", "", "v", "ABC", 4, 0},
      {"disabled entry is an unknown key", 1, false, 10, "ABC", "", "<Down>X<Ent>", "XBC", 0, 1},
      {"digits template refuses letters", 1, true, 10, "", "{0}", "a1<Ent>", "1", 0, 1},
      {"template of single letters", 1, true, 10, "", "YN", "yNx<Ent>", "YN", 0, 1, 1},
      {"template groups and literals", 1, true, 10, "", "{0}EP", "7Ep{<Ent>", "7EP", 0, 1, 1},
      {"upper-case mode before the template", 1, true, 10, "", "{A}", "q<Ent>", "Q", 0, 0, 1},
      {"lower-case mode", 1, true, 10, "", "", "Q<Ent>", "q", 0, 0, 2},
      {"no case mode: lower case refused", 1, true, 10, "", "{A}", "q<Ent>", "", 0, 1},
      {"Ctrl+Backspace empties", 1, false, 10, "ABC", "", "<CBS><Ent>", "", 0, 0},
      {"Ctrl+Backspace twice undoes", 1, false, 10, "ABC", "", "<Right>X<CBS><CBS><Ent>", "ABC", 0, 0},
      {"after undo the next key is first", 0, false, 10, "ABC", "", "<End>X<CBS><CBS>Z<Ent>", "Z", 0, 0},
      {"unknown editing key keeps first", 0, false, 10, "ABC", "", "<Tab>X<Ent>", "X", 0, 1},
      {"refused first key keeps first", 0, false, 10, "ABC", "{A}", "1X<Ent>", "X", 0, 1},
      {"refused later key does not", 0, false, 10, "ABC", "{A}", "<End>1X<Ent>", "ABCX", 0, 1},
      {"Left beeps at the start", 1, false, 10, "ABC", "", "<Left>X<Ent>", "XBC", 0, 1},
      {"Right stops just past the end", 1, false, 10, "AB", "", "<Right><Right><Right>X<Ent>", "ABX", 0, 1},
      {"Home and End", 1, true, 10, "ABC", "", "<End>X<Home>Y<Ent>", "YABCX", 0, 0},
      {"Backspace deletes left", 1, false, 10, "ABC", "", "<End><BS><BS><Ent>", "A", 0, 0},
      {"Backspace beeps at the start", 1, false, 10, "ABC", "", "<BS><Ent>", "ABC", 0, 1},
      {"Del deletes at the cursor", 1, false, 10, "ABC", "", "<Right><Del><Ent>", "AC", 0, 0},
      {"Del beeps past the end", 1, false, 10, "ABC", "", "<End><Del><Ent>", "ABC", 0, 1},
      {"Ctrl+Home deletes left of cursor", 1, false, 10, "ABCD", "", "<Right><Right><CH>X<Ent>", "XD", 0, 0},
      {"Ctrl+End deletes to the end", 1, false, 10, "ABCD", "", "<Right><CE>X<Ent>", "AX", 0, 0},
      {"Ins switches to insert", 1, false, 10, "ABC", "", "<Ins>X<Ent>", "XABC", 0, 0},
      {"Ins switches to overwrite", 1, true, 10, "ABC", "", "<Ins>X<Ent>", "XBC", 0, 0},
      {"Ctrl+Right to next words", 1, false, 20, "ONE TWO  THREE", "", "<CR>X<CR>Y<Ent>", "ONE XWO  YHREE", 0, 0},
      {"Ctrl+Right stops past the end", 1, false, 20, "ONE TWO", "", "<CR><CR>X<CR><Ent>", "ONE TWOX", 0, 1},
      {"Ctrl+Left within a word", 1, false, 20, "ONE TWO  THREE", "", "<End><CL>X<Ent>", "ONE TWO  XHREE", 0, 0},
      {"Ctrl+Left over blanks", 1, false, 20, "ONE TWO  THREE", "", "<End><CL><CL>X<Ent>", "ONE XWO  THREE", 0, 0},
      {"Ctrl+Left to the first word", 1, false, 20, "ONE TWO", "", "<Right><Right><CL>X<Ent>", "XNE TWO", 0, 0},
      {"Ctrl+Left with only blanks left", 1, false, 20, "  AB", "", "<Right><Right><CL>X<Ent>", "X AB", 0, 0},
      {"Ctrl+Left beeps at the start", 1, false, 20, "AB", "", "<CL><Ent>", "AB", 0, 1},
      {"long value: overwrite inside the field", 1, false, 3, "ABCDEF", "", "X<Ent>", "XBCDEF", 0, 0},
      {"long value: Del shortens it", 1, true, 3, "ABCDEF", "", "<Del><Del><Del>X<Ent>", "DEF", 0, 1},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // The platform collects tones over the whole test, so without this a row would also count the
    // beeps of the rows before it.
    p.beeps.clear();
    // Sets the whole flag word, so an <Ins> pressed in an earlier row does not carry over.
    p.kbd_flags = c.insert ? kFlagInsert : 0;
    k.start_mode = static_cast<std::int16_t>(c.mode);
    k.case_mode = static_cast<std::int16_t>(c.case_mode);
    Text value = c.value;
    // Fatal on failure, since the value and beeps of an editor still waiting for a key say nothing
    // about the finished edit.
    ASSERT_TRUE(run(c.keys, [&] { INP05(k, 5, 10, c.width, value, c.tmpl); }));
    EXPECT_EQ(value, c.result);
    EXPECT_EQ(k.exit_hot_key, c.exit);
    EXPECT_EQ(beeps(), c.beeps);
  }
}

TEST_F(EditorTest, TextFieldDrawsWithEditingPadThenFinalPad) {
  k.start_mode = 0;
  Text value = "ABC";
  // With no keys queued the editor stops at its first wait, which leaves the opening picture on
  // the screen.
  EXPECT_FALSE(run("", [&] { INP05(k, 5, 10, 10, value, ""); }));
  EXPECT_EQ(cells(5, 10, 10), "ABC_______");
  EXPECT_TRUE(attr_is(5, 10, 10, kAttrJ));
  // The interrupted run above changed nothing, so the value is still "ABC"; here X replaces it and
  // the two freed cells must turn into pads.
  EXPECT_FALSE(run("X", [&] { INP05(k, 5, 10, 10, value, ""); }));
  EXPECT_EQ(cells(5, 10, 10), "X_________");
  // A row of dots makes a cell drawn outside the field show up as a missing dot.
  SCR30(k, 5, 1, std::string(30, '.'));
  ASSERT_TRUE(run("X<Ent>", [&] { INP05(k, 5, 10, 10, value, ""); }));
  EXPECT_EQ(value, "X");
  // Twelve cells from column 9 take in the ten of the field and one neighbour on each side.
  EXPECT_EQ(cells(5, 9, 12), ".X         .");  // neighbours untouched
  EXPECT_TRUE(attr_is(5, 10, 10, kAttrK));
  EXPECT_FALSE(p.screen().cursor_visible);
  // The remembered letter is left at k after the edit, so later output uses it until another is
  // chosen.
  EXPECT_EQ(SCR160(k), "k");
}

// Both modes drop the passed value; what differs is whether the empty field is drawn at the start.
// The text already on the screen makes that visible.
TEST_F(EditorTest, TextFieldStartModesTwoAndThreeDiffer) {
  SCR30(k, 5, 10, "OLDSCREEN");
  k.start_mode = 2;  // nothing drawn: the old screen stays until typed over
  Text value = "ABC";
  EXPECT_FALSE(run("X", [&] { INP05(k, 5, 10, 10, value, ""); }));
  // One cell was drawn, the typed X over the O; the other letters are the old screen, not part of
  // the value.
  EXPECT_EQ(cells(5, 10, 10), "XLDSCREEN ");
  k.start_mode = 3;
  value = "ABC";
  EXPECT_FALSE(run("X", [&] { INP05(k, 5, 10, 10, value, ""); }));
  // The same cells again, now cleared by the drawing at the start: one X and nine pads.
  EXPECT_EQ(cells(5, 10, 10), "X_________");
}

TEST_F(EditorTest, TextFieldRedrawsAfterEachEdit) {
  struct Case {
    const char* keys;
    const char* shown;
  };
  // Each row stops in mid-edit, so the picture is the one left by the key's own redraw and not by
  // the full redraw at exit. For <Right><Right><CH> the cursor is at 3, "AB" goes, and "C" moves
  // to the first cell with pads behind it.
  const Case cases[] = {
      {"<Right><Del>", "AC________"},
      {"<End><BS>", "AB________"},
      {"<Right><Right><CH>", "C_________"},
      {"<Right><CE>", "A_________"},
      {"<CBS>", "__________"},
      {"<CBS><CBS>", "ABC_______"},
      {"<Ins>Z", "ZABC______"},
  };
  k.start_mode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The last row presses <Ins>; each row has to begin in overwrite mode for that to switch
    // insert on.
    p.kbd_flags = 0;
    Text value = "ABC";
    EXPECT_FALSE(run(c.keys, [&] { INP05(k, 5, 10, 10, value, ""); }));
    EXPECT_EQ(cells(5, 10, 10), c.shown);
    EXPECT_TRUE(attr_is(5, 10, 10, kAttrJ));
  }
}

TEST_F(EditorTest, TextFieldCursorFollowsPositionWithinField) {
  struct Case {
    const char* keys;
    bool past_end;
    int col;
  };
  // The field starts at column 10, so position p shows at column 9 + p. <End> puts p at 4, just
  // outside the width of 3: column 13 is allowed with past_end, and column 12 is used without it.
  const Case cases[] = {
      {"", false, 10},
      {"<Right>", false, 11},
      {"<End>", false, 12},      // value "ABC" fills the width 3
      {"<End>", true, 13},
      {"<End><CL>", false, 10},
  };
  k.start_mode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    k.cursor_past_end = c.past_end;
    Text value = "ABC";
    EXPECT_FALSE(run(c.keys, [&] { INP05(k, 5, 10, 3, value, ""); }));
    EXPECT_EQ(p.screen().row, 5);
    EXPECT_EQ(p.screen().col, c.col);
    EXPECT_TRUE(p.screen().cursor_visible);
  }
}

TEST_F(EditorTest, IndicatorShowsInsertStateAndCursorShape) {
  k.start_mode = 1;
  Text value = "AB";
  // The indicator is drawn before the first key is read, so an empty script is enough to see it.
  EXPECT_FALSE(run("", [&] { INP05(k, 5, 10, 10, value, ""); }));
  EXPECT_EQ(cells(25, 76, 5), " OVR ");
  EXPECT_TRUE(attr_is(25, 76, 5, kAttrI));
  EXPECT_EQ(p.screen().shape_start, 0);
  EXPECT_EQ(p.screen().shape_end, 6);
  // The toggled state outlasts the interrupted run, so this edit ends in insert mode and the next
  // <Ins> below goes back to overwrite.
  EXPECT_FALSE(run("<Ins>", [&] { INP05(k, 5, 10, 10, value, ""); }));
  EXPECT_EQ(cells(25, 76, 5), " INS ");
  // A shape starting at 3 is shorter than the overwrite shape, which starts at 0; both end at 6.
  EXPECT_EQ(p.screen().shape_start, 3);
  EXPECT_EQ(p.screen().shape_end, 6);
  EXPECT_EQ(p.screen().col, 10);  // the indicator puts the cursor back
  EXPECT_EQ(SCR160(k), "j");       // ... and the remembered letter

  k.colour = 0;  // monochrome cells are twice as tall
  EXPECT_FALSE(run("<Ins>", [&] { INP05(k, 5, 10, 10, value, ""); }));
  EXPECT_EQ(cells(25, 76, 5), " OVR ");
  EXPECT_EQ(p.screen().shape_start, 0);
  // The editor asks for the same 0 to 6 as before; the end is doubled to 12 for monochrome.
  EXPECT_EQ(p.screen().shape_end, 12);
}

TEST_F(EditorTest, TextFieldMaskHidesTheContents) {
  k.start_mode = 1;
  k.mask = "*";
  // Inserting makes the value longer, so the count of mask characters has to grow from two to
  // three.
  insert_on();
  Text value = "AB";
  EXPECT_FALSE(run("X", [&] { INP05(k, 5, 10, 6, value, ""); }));
  EXPECT_EQ(cells(5, 10, 6), "***___");
  // The interrupted run had already edited the string in place, so it is set back before the full
  // edit.
  value = "AB";
  ASSERT_TRUE(run("X<Ent>", [&] { INP05(k, 5, 10, 6, value, ""); }));
  EXPECT_EQ(value, "XAB");
  // The mask also applies to the final drawing; only the pads behind it change.
  EXPECT_EQ(cells(5, 10, 6), "***   ");
}

TEST_F(EditorTest, TextFieldPromptComesBackOnFirstAcceptedCharacter) {
  k.start_mode = 1;
  k.current_prompt = "Type the name";
  // Puts a different text on the message line, so the return of the current prompt can be seen.
  SCR50(k, "Name already used");
  Text value = "AB";
  // "1" is not in the template, so the character is refused before the prompt is touched.
  EXPECT_FALSE(run("1", [&] { INP05(k, 5, 10, 6, value, "{A}"); }));
  EXPECT_NE(p.row_text(25).find("Name already used"), std::string::npos);  // refused key
  EXPECT_FALSE(run("X", [&] { INP05(k, 5, 10, 6, value, "{A}"); }));
  EXPECT_NE(p.row_text(25).find("Type the name"), std::string::npos);
  // The prompt replaces the message rather than being written beside it.
  EXPECT_EQ(p.row_text(25).find("Name already used"), std::string::npos);

  SCR50(k, "Some message");  // a field on the message line leaves it alone
  // The current prompt is still set here; it is the row number 25 alone that keeps it from being
  // shown.
  EXPECT_FALSE(run("X", [&] { INP05(k, 25, 60, 6, value, ""); }));
  EXPECT_NE(p.row_text(25).find("Some message"), std::string::npos);
}

TEST_F(EditorTest, TextFieldKeepsTildesAndHighBytes) {
  k.start_mode = 0;
  Text value;
  // Checks characters that a mark-up printer or a signed char index could spoil: "~" must reach
  // the value and the cells as itself, and the byte 0x9c must pass the empty template.
  ASSERT_TRUE(run("~B~\x9c<Ent>", [&] { INP05(k, 5, 10, 6, value, ""); }));
  EXPECT_EQ(value, "~B~\x9c");
  EXPECT_EQ(cells(5, 10, 6), "~B~\x9c  ");
  EXPECT_EQ(beeps(), 0);
}

TEST_F(EditorTest, TextFieldLongValueStaysInsideTheField) {
  k.start_mode = 1;
  k.cursor_past_end = true;
  SCR30(k, 5, 1, std::string(30, '.'));
  Text value = "ABCDEFGHIJ";
  // <End> moves to position 11 of a ten-character value, well beyond the four cells, yet nothing
  // may be drawn past column 13.
  EXPECT_FALSE(run("<End>", [&] { INP05(k, 5, 10, 4, value, ""); }));
  EXPECT_EQ(cells(5, 9, 6), ".ABCD.");
  // min(11, 4 + 1) is 5, and 10 + 5 - 1 gives column 14.
  EXPECT_EQ(p.screen().col, 14);  // just after the field, not at the value's end
  ASSERT_TRUE(run("<End><Ent>", [&] { INP05(k, 5, 10, 4, value, ""); }));
  // Cells cut from view are still part of the value: leaving with Enter must not shorten it.
  EXPECT_EQ(value, "ABCDEFGHIJ");
  EXPECT_EQ(cells(5, 9, 6), ".ABCD.");
}

TEST_F(EditorTest, HotKeyTableFollowsTheEnableString) {
  INP20(k, "NYyY");
  EXPECT_FALSE(k.hot_keys[1].enabled);
  EXPECT_TRUE(k.hot_keys[2].enabled);
  EXPECT_FALSE(k.hot_keys[3].enabled);  // only "Y" enables
  EXPECT_TRUE(k.hot_keys[4].enabled);
  for (int i = 5; i <= 12; ++i) EXPECT_FALSE(k.hot_keys[i].enabled);
  k.hot_keys[5].key = "P ";  // a trailing blank is ignored
  // Also switches off entries 1 to 4, which the first call had partly enabled.
  INP20(k, "NNNNY");
  k.start_mode = 1;
  Text value = "AB";
  // X edits the value, Esc is now refused with a beep, and the lower-case p matches entry 5, which
  // drops the X again.
  ASSERT_TRUE(run("X<Esc>p", [&] { INP05(k, 5, 10, 6, value, ""); }));
  EXPECT_EQ(k.exit_hot_key, 5);
  EXPECT_EQ(value, "AB");
  EXPECT_EQ(beeps(), 1);  // Esc is disabled now
}

// ---- decimal field ----

struct DecimalCase {
  // Names the row in the failure trace, as in the text-field table.
  const char* what;
  int width;
  int decimals;
  // Turned into k.pence_mode 'Y' or 'N'.
  bool pence;
  const char* value;
  const char* keys;
  const char* result;
  int exit;
  int beeps;
};

TEST_F(EditorTest, DecimalFieldKeySequences) {
  // In the first row "3.4" leaves one decimal, so Enter is refused once, and the 5 completes 3.45.
  // In the undo row <BS><BS> empties the integer part, "." moves to the decimals and <CBS>
  // restores 12.50 without moving back, so 7 becomes a decimal: 0.70.
  const DecimalCase cases[] = {
      {"pence mode example", 7, 2, true, "12.5", "3.4<Ent>5<Ent>", "3.45", 0, 1},
      {"empty value, Enter at once", 7, 2, false, "", "<Ent>", "0.00", 0, 0},
      {"Enter keeps the value", 7, 2, false, " -12.5 ", "<Ent>", "-12.50", 0, 0},
      {"digits enter from the right", 7, 2, false, "", "123<Ent>", "123.00", 0, 0},
      {"integer width is the limit", 3, 2, false, "", "1234<Ent>", "123.00", 0, 1},
      {"the sign takes one place", 3, 2, false, "-12", "123<Ent>", "-12.00", 0, 1},
      {"minus on a full integer part", 3, 2, false, "123", "-<Ent>", "123.00", 0, 1},
      {"minus first clears the decimals", 7, 2, false, "12.50", "-<Ent>", "-12.00", 0, 0},
      {"minus twice", 7, 2, false, "12.50", "--<Ent>", "12.00", 0, 0},
      {"plus drops the sign", 7, 2, false, "-5", "+<Ent>", "5.00", 0, 0},
      {"no second leading zero", 7, 2, false, "", "00<Ent>", "0.00", 0, 1},
      {"a digit replaces a lone zero", 7, 2, false, "", "05<Ent>", "5.00", 0, 0},
      {"point first starts from zero", 7, 2, false, "12.50", ".5<Ent>", "0.50", 0, 0},
      {"point toggles back to the integer", 7, 2, false, "", "1.5.2<Ent>", "12.50", 0, 0},
      {"decimals are limited", 7, 2, false, "", "1.234<Ent>", "1.23", 0, 1},
      {"Backspace in both parts", 7, 2, false, "12.50", "<CE><BS><BS><Ent>", "1.00", 0, 0},
      {"Del on an empty integer part", 7, 2, false, "", "<Del><Ent>", "0.00", 0, 1},
      {"Ctrl+Home with decimals", 7, 2, false, "12.50", "<CH><Ent>", "0.50", 0, 0},
      {"Ctrl+Home without decimals", 7, 2, false, "12", "<CH>7<Ent>", "7.00", 0, 0},
      {"Ctrl+End then decimals", 7, 2, false, "12.50", "<CE>7<Ent>", "12.70", 0, 0},
      {"Ctrl+Backspace empties", 7, 2, false, "-12.50", "<CBS><Ent>", "0.00", 0, 0},
      {"Ctrl+Backspace twice undoes", 7, 2, false, "-12.50", "<CBS><CBS><Ent>", "-12.50", 0, 0},
      {"after undo the next digit replaces", 7, 2, false, "12.50", "<CBS><CBS>7<Ent>", "7.00", 0, 0},
      {"undo leaves the cursor in the decimals", 7, 2, false, "12.50", "<BS><BS>.<CBS>7<Ent>", "0.70", 0, 0},
      {"refused first key keeps first", 7, 2, false, "12.50", "x7<Ent>", "7.00", 0, 1},
      {"other editing keys beep", 7, 2, false, "12.50", "<Left><Home><Tab><Ent>", "12.50", 0, 3},
      {"hot key returns the value as passed", 7, 2, false, "12.50", "99<Esc>", "12.50", 1, 0},
      {"pence mode: odd decimals block a hot key", 7, 2, true, "12.50", ".5<Esc>0<Esc>", "12.50", 1, 1},
      {"pence mode pads a single decimal", 7, 2, true, "3.4", "<Ent>", "3.40", 0, 0},
      {"odd decimals padded on exit", 7, 2, false, "", "1.5<Ent>", "1.50", 0, 0},
      {"more digits than places are cut", 7, 2, false, "1.234", "<Ent>", "1.23", 0, 0},
      {"one decimal place", 7, 1, false, "2.5", "<Ent>", "2.5", 0, 0},
      {"value longer than the field is kept", 3, 2, false, "12345.5", "<Ent>", "12345.50", 0, 0},
  };
  for (const DecimalCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Run before the fields below are set, so the row's own decimals and pence mode are the ones
    // in force.
    SetUp();
    p.beeps.clear();
    k.decimals = static_cast<std::int16_t>(c.decimals);
    k.pence_mode = c.pence ? 'Y' : 'N';
    Text value = c.value;
    ASSERT_TRUE(run(c.keys, [&] { INP10(k, 6, 20, c.width, value); }));
    EXPECT_EQ(value, c.result);
    EXPECT_EQ(k.exit_hot_key, c.exit);
    EXPECT_EQ(beeps(), c.beeps);
  }
}

TEST_F(EditorTest, DecimalFieldShowsTheCalculatorEntry) {
  struct Step {
    const char* keys;  // typed so far
    const char* shown;
    int cursor_col;
  };
  // The integer part has seven cells from column 20, which puts the point at 27 and the first
  // decimal at 28. The cursor stays at 28 after "3.4", and a later minus changes the integer side
  // without moving it or dropping the decimals.
  const Step steps[] = {
      {"", "_____12.50", 27},
      {"3", "______3.__", 27},
      {"3.", "______3.__", 28},
      {"3.4", "______3.4_", 28},
      {"3.4-", "_____-3.4_", 28},
  };
  k.pence_mode = 'Y';
  SCR30(k, 6, 1, std::string(40, '.'));
  for (const Step& st : steps) {
    SCOPED_TRACE(st.keys);
    // One decimal in pence mode, so the opening picture shows 12.50.
    Text value = "12.5";
    EXPECT_FALSE(run(st.keys, [&] { INP10(k, 6, 20, 7, value); }));
    // The expected text has a dot on either side, which proves the ten cells were filled and their
    // neighbours left alone.
    EXPECT_EQ(cells(6, 19, 12), std::string(".") + st.shown + ".");
    EXPECT_TRUE(attr_is(6, 20, 10, kAttrJ));
    EXPECT_EQ(p.screen().col, st.cursor_col);
  }
  Text value = "12.5";
  // Minus as the first key drops the 50; an empty decimal part is even, so pence mode lets Enter
  // through and the exit fills in "00".
  ASSERT_TRUE(run("-<Ent>", [&] { INP10(k, 6, 20, 7, value); }));
  EXPECT_EQ(value, "-12.00");
  EXPECT_EQ(cells(6, 19, 12), ".    -12.00.");
  EXPECT_TRUE(attr_is(6, 20, 10, kAttrK));
}

TEST_F(EditorTest, DecimalFieldNeverDrawsOutsideItself) {
  SCR30(k, 6, 1, std::string(40, '.'));
  k.decimals = 2;
  // Too long on both sides: six characters with the sign for three cells, and three decimals for
  // two places.
  Text value = "-12345.678";
  EXPECT_FALSE(run("", [&] { INP10(k, 6, 20, 3, value); }));
  EXPECT_EQ(cells(6, 19, 8), ".345.67.");  // the cells next to the cursor side
  ASSERT_TRUE(run("<Ent>", [&] { INP10(k, 6, 20, 3, value); }));
  // The integer part and sign come back whole although only "345" was shown; the decimals are
  // really cut to the two places.
  EXPECT_EQ(value, "-12345.67");
  EXPECT_EQ(cells(6, 19, 8), ".345.67.");

  k.decimals = 3;  // a short decimal part is filled out with the second pad
  // A visible second pad separates cells filled by the final drawing from blanks.
  k.pad = "_#";
  value = "1.5";
  ASSERT_TRUE(run("<Ent>", [&] { INP10(k, 6, 20, 3, value); }));
  // The single decimal is made even, not filled up to three places, so the value has two decimals
  // and the third cell shows the pad.
  EXPECT_EQ(value, "1.50");
  EXPECT_EQ(cells(6, 19, 9), ".##1.50#.");
}

TEST_F(EditorTest, NumericFieldsForceNumLockOnlyWhileEditing) {
  struct Case {
    bool control;
    bool was_on;
  };
  // Three combinations: control has to switch the lock on, control finds it on already, and no
  // control leaves it off.
  for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << c.control << c.was_on);
    k.numlock_control = c.control;
    p.kbd_flags = c.was_on ? kFlagNumLock : 0;
    // The lock must be on during the edit if the editor forces it or the user had it on.
    const bool during = c.control || c.was_on;
    Text value = "1";
    EXPECT_FALSE(run("", [&] { INP10(k, 6, 20, 7, value); }));
    EXPECT_EQ((p.kbd_flags & kFlagNumLock) != 0, during);
    // The interrupted run did not reach restore(), so the starting state is set up again by hand.
    p.kbd_flags = c.was_on ? kFlagNumLock : 0;
    ASSERT_TRUE(run("<Ent>", [&] { INP10(k, 6, 20, 7, value); }));
    EXPECT_EQ((p.kbd_flags & kFlagNumLock) != 0, c.was_on);
    EXPECT_FALSE(run("", [&] { INP25(k, 6, 20, 4, value, false); }));
    EXPECT_EQ((p.kbd_flags & kFlagNumLock) != 0, during);
    p.kbd_flags = c.was_on ? kFlagNumLock : 0;
    // Leaves through a hot key instead of Enter, to show that this way out also puts the lock
    // back.
    ASSERT_TRUE(run("<Esc>", [&] { INP25(k, 6, 20, 4, value, false); }));
    EXPECT_EQ((p.kbd_flags & kFlagNumLock) != 0, c.was_on);
  }
}

TEST_F(EditorTest, NumericPromptComesBackOnFirstKey) {
  k.current_prompt = "Type the amount";
  struct Case {
    const char* keys;
    // Chooses the editor: true runs INP10, false runs INP25.
    bool decimal;
    bool prompt;
  };
  // Accepted first keys bring the prompt back, while the refused "x" must leave the message
  // standing.
  const Case cases[] = {
      {".", true, true},  {"-", true, true},  {"5", true, true},
      {"x", true, false}, {"5", false, true}, {"x", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Needed in each round, because an accepted key in the round before has replaced the message.
    SCR50(k, "Amount too large");
    Text value = "12";
    EXPECT_FALSE(run(c.keys, [&] {
      if (c.decimal) INP10(k, 6, 20, 7, value); else INP25(k, 6, 20, 4, value, true);
    }));
    EXPECT_EQ(p.row_text(25).find("Type the amount") != std::string::npos, c.prompt);
  }
  SCR50(k, "Amount too large");
  Text value = "12";
  // The digit is accepted, but the field is on row 25 itself, so the message there stays.
  EXPECT_FALSE(run("5", [&] { INP25(k, 25, 60, 4, value, true); }));
  EXPECT_NE(p.row_text(25).find("Amount too large"), std::string::npos);
}

// ---- whole-number field ----

struct WholeCase {
  const char* what;
  int width;
  // Passed on as INP25's last argument, which decides whether "-" is a key and whether a passed
  // minus is kept.
  bool is_signed;
  const char* value;
  const char* keys;
  const char* result;
  int exit;
  int beeps;
};

TEST_F(EditorTest, WholeNumberFieldKeySequences) {
  // "007" beeps once: the first 0 is taken, the second refused, and the 7 replaces the lone zero.
  // With width 3, typing 123 over -5 keeps the sign, so 1 and 2 fill the field and the 3 is
  // refused.
  const WholeCase cases[] = {
      {"leading zeros are dropped", 6, false, "", "007<Ent>", "7", 0, 1},
      {"Backspace to empty gives zero", 6, false, "7", "<BS><Ent>", "0", 0, 0},
      {"Backspace on empty beeps", 6, false, "", "<BS><Ent>", "0", 0, 1},
      {"first digit replaces", 6, false, "45", "9<Ent>", "9", 0, 0},
      {"later digits append", 6, false, "45", "91<Ent>", "91", 0, 0},
      {"width is the limit", 3, false, "", "1234<Ent>", "123", 0, 1},
      {"unsigned refuses minus", 6, false, "12", "-<Ent>", "12", 0, 1},
      {"unsigned drops a passed sign", 6, false, "-12", "<Ent>", "12", 0, 0},
      {"signed minus toggles", 6, true, "12", "-<Ent>", "-12", 0, 0},
      {"signed minus twice", 6, true, "-12", "--<Ent>", "-12", 0, 0},
      {"minus on a full field", 2, true, "12", "-<Ent>", "12", 0, 1},
      {"sign counts in the width", 3, true, "-5", "123<Ent>", "-12", 0, 1},
      {"empty with a sign gives zero", 3, true, "-5", "<Del><Ent>", "0", 0, 0},
      {"Ctrl+Backspace empties", 6, true, "-45", "<CBS><Ent>", "0", 0, 0},
      {"Ctrl+Backspace twice undoes", 6, true, "-45", "<CBS><CBS><Ent>", "-45", 0, 0},
      {"after undo the next digit replaces", 6, false, "45", "<CBS><CBS>9<Ent>", "9", 0, 0},
      {"refused first key keeps first", 6, false, "45", "x7<Ent>", "7", 0, 1},
      {"other editing keys beep", 6, false, "45", "<Left><CH><Ent>", "45", 0, 2},
      {"hot key returns the value as passed", 6, false, "45", "1<Up>", "45", 2, 0},
  };
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    p.beeps.clear();
    // A fresh copy per row, as the editor writes its result back into it.
    Text value = c.value;
    ASSERT_TRUE(run(c.keys, [&] { INP25(k, 7, 30, c.width, value, c.is_signed); }));
    EXPECT_EQ(value, c.result);
    EXPECT_EQ(k.exit_hot_key, c.exit);
    EXPECT_EQ(beeps(), c.beeps);
  }
}

TEST_F(EditorTest, WholeNumberFieldIsRightAligned) {
  SCR30(k, 7, 1, std::string(40, '.'));
  Text value = "-123";
  EXPECT_FALSE(run("", [&] { INP25(k, 7, 30, 6, value, true); }));
  // Four characters in six cells leave two pads on the left.
  EXPECT_EQ(cells(7, 29, 8), ".__-123.");
  EXPECT_TRUE(attr_is(7, 30, 6, kAttrJ));
  // The cursor sits on the last cell, 30 + 6 - 1, however many digits there are.
  EXPECT_EQ(p.screen().col, 35);
  EXPECT_TRUE(p.screen().cursor_visible);
  // The value is still "-123", because INP25 writes back only at exit. Three presses remove the
  // digits and leave the sign showing.
  EXPECT_FALSE(run("<BS><BS><BS>", [&] { INP25(k, 7, 30, 6, value, true); }));
  EXPECT_EQ(cells(7, 29, 8), "._____-.");
  ASSERT_TRUE(run("<BS><BS><BS><Ent>", [&] { INP25(k, 7, 30, 6, value, true); }));
  // With no digits left the sign goes too, so the result is "0" and not "-0".
  EXPECT_EQ(value, "0");
  EXPECT_EQ(cells(7, 29, 8), ".     0.");
  EXPECT_TRUE(attr_is(7, 30, 6, kAttrK));

  SCR30(k, 7, 1, std::string(40, '.'));
  value = "123456789";  // more digits than the field holds
  ASSERT_TRUE(run("<Ent>", [&] { INP25(k, 7, 30, 4, value, false); }));
  // The width limits typing and display, not a value passed in: all nine digits return, and the
  // rightmost four are shown.
  EXPECT_EQ(value, "123456789");
  EXPECT_EQ(cells(7, 29, 6), ".6789.");
}

// ---- single-key answer ----

TEST_F(EditorTest, SingleKeyAnswer) {
  struct Case {
    const char* allowed;
    const char* keys;
    const char* result;
    int beeps;
  };
  // "~YN" turns Enter into Y, but with "\r" in the list Enter comes back as itself despite the
  // "~". Without either, Enter is refused with a beep. Esc is returned though no row lists it.
  const Case cases[] = {
      {"~YN", "<Ent>", "Y", 0},
      {"~YN", "n", "N", 0},
      {"~YN", "x<F1>y", "Y", 2},
      {"~YN", "<Esc>", "\x1b", 0},
      {"YN", "<Ent>N", "N", 1},
      {"~QRA~", "<Ent>", "Q", 0},
      {"~QRA~", "a", "A", 0},
      {"YN\r", "<Ent>", "\r", 0},
      {"~YN\r", "<Ent>", "\r", 0},
      {"12345", "6<Tab>3", "3", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowed);
    SCOPED_TRACE(c.keys);
    // Cleared per row for the count below; the rest of the fixture can stay, as INP30 uses neither
    // hot keys nor pads.
    p.beeps.clear();
    Text got;
    ASSERT_TRUE(run(c.keys, [&] { got = INP30(k, c.allowed); }));
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(beeps(), c.beeps);
    // Holds for lists with and without the trailing "~", since the cursor is hidden again when a
    // key is accepted.
    EXPECT_FALSE(p.screen().cursor_visible);
  }
}

TEST_F(EditorTest, SingleKeyAnswerCursorWhileWaiting) {
  Text got;
  // With no key queued the run stops inside the wait, the one moment when the two forms of the
  // list differ on the screen.
  EXPECT_FALSE(run("", [&] { got = INP30(k, "~YN"); }));
  EXPECT_TRUE(p.screen().cursor_visible);
  // The trailing "~" has to hide a cursor that the run before left visible.
  EXPECT_FALSE(run("", [&] { got = INP30(k, "~QRA~"); }));
  EXPECT_FALSE(p.screen().cursor_visible);
}

}  // namespace
}  // namespace torv
