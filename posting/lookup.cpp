// SPDX-License-Identifier: GPL-3.0-or-later
// Nominal and VAT code look-up: the nominal code field with its checks, the
// pop-up lists of nominal accounts and VAT codes, and the VAT code field.
#include <cctype>
#include <functional>
#include <string>

#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/list.h"
#include "console/savebuf.h"
#include "console/screen.h"
#include "console/text.h"
#include "posting/post.h"
#include "records/money_date.h"

namespace torv::post {
namespace {

// These columns must match the nominal and VAT code cells that draw_row fills, so that the fields
// are edited in place over the grid line.
constexpr int kNominalCol = 39;
constexpr int kVatCodeCol = 65;
constexpr int kListRows = 7;

bool is_digit19(const Text& key) { return key.size() == 1 && key[0] >= '1' && key[0] <= '9'; }
bool is_letter(const Text& key) { return key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z'; }

// The value of a text's leading digits (0 when it starts otherwise).
long leading_value(const Text& t) {
  long v = 0;
  for (char c : trimmed(t)) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    if (v > 100000) break;
  }
  return v;
}

void show_code(Kit& k, int row, int col, const Text& code, const char* letter) {
  SCR95(k, letter);
  SCR30(k, row, col, code);
}

bool created(const Post& m, int n) { return !m.nominals[static_cast<std::size_t>(n)].empty(); }

// A code usable by the list's Up and Down: not below "A".
bool listed(const Post& m, int n) {
  const Text& c = m.nominals[static_cast<std::size_t>(n)].code;
  return c >= Text("A");
}

Text clean(const Text& t) {
  Text r = t;
  for (char& c : r) c = (c == '\0' || c == '~') ? ' ' : c;
  return r;
}

}  // namespace

// An empty result means the account may be used. n indexes the table directly, so callers check
// its range first.
Text nominal_refusal(const Post& m, int n) {
  if (!created(m, n)) return "THAT NOMINAL ACCOUNT HAS NOT YET BEEN CREATED~B~";
  const Text& group = m.nominals[static_cast<std::size_t>(n)].group;
  if (m.allowed_groups.find(group) == Text::npos)
    return Text("THAT NOMINAL ACCOUNT MAY ONLY BE USED FOR ") +
           (m.side == 'R' ? "PAYMENTS~B~" : "RECEIPTS~B~");
  return "";
}

namespace {

// One pick list: a box of seven rows in the save buffer over the grid, the
// highlight kept on the middle row. Returns the entry taken (1-based), 0 on
// Esc, or minus the code of a key handed back to the field: a digit or
// letter (queued again for the field's editor), or "*" where it splits.
struct PickList {
  const KeyHelp& keys;
  int top, left;
  int width;          // of the box
  const char* title;  // on its top line
  int size, start;    // entries; the one highlighted first
  ListRules rules;
  bool split;    // "*" is handed back
  int text_col;  // of the rows, from the box's left
  std::function<Text(int n)> text;  // entry n's row
};

int pick(Kit& k, const PickList& p) {
  const KeyHelpScope key_help(k, p.keys);
  const Text handle = SCR55(k, p.top, p.left - 3, 9, p.width + 6, 0);
  SCR95(k, "g");
  int box_left = p.left;
  int style = -2;
  SCR40(k, p.top, box_left, kListRows, p.width, style, 1, 0);
  SCR30(k, p.top, box_left + 3, p.title);
  ListWindow w{p.size, kListRows, 0, p.start < 1 || p.start > p.size ? 0 : p.start - 1};
  ListView view;
  view.top = p.top + 1;
  view.upper_keys = true;
  view.row = [&](int i, int row, bool highlighted) {
    SCR95(k, highlighted ? "q" : "g");
    SCR30(k, row, box_left + p.text_col, p.text(i + 1));
  };
  int result = 0;
  for (;;) {
    const Text key = run_list(k, w, p.rules, view);
    if (is_digit19(key) || is_letter(key)) {
      k.pending_keys.insert(0, key);
      result = -static_cast<int>(key[0]);
      break;
    }
    if (key == "*" && p.split) {
      result = -static_cast<int>('*');
      break;
    } else if (key == kKeyEnter) {
      result = w.current + 1;
      break;
    } else if (key == kKeyEsc) {
      result = 0;
      break;
    }
  }
  SCR110(k, "-" + handle);
  return result;
}

}  // namespace

int pick_nominal(Post& m, int top, int left, int start) {
  return pick(m.k, {kNominalListKeys, top, left, 31, " N O M I N A L   C O D E S ", kNominals, start,
                    // PgUp and PgDn by tens; Up and Down pass over codes below "A".
                    {.keys = list_moves(true),
                     .scroll = ListScroll::kCentre,
                     .page = ListPage::kTens,
                     .stops = [&](int i) { return listed(m, i + 1); }},
                    true, 3, [&](int n) {
                      const NominalRecord& r = m.nominals[static_cast<std::size_t>(n)];
                      return clean(r.code) + " " + clean(r.group) + " " +
                             clean(r.description).substr(0, 22);
                    }});
}

int pick_vat_code(Post& m, int top, int left, int current_in) {
  return pick(m.k, {kVatCodeListKeys, top, left, 20, " V A T  C O D E S ", kVatCodes, current_in,
                    {.keys = list_moves(false), .scroll = ListScroll::kCentre}, false, 5, [&](int n) {
                      const VatRateRecord& r = m.vats[static_cast<std::size_t>(n)];
                      return clean(r.code) + " " + clean(r.description) + " ";
                    }});
}

bool edit_nominal(Post& m, int row, std::int16_t& nominal, bool analysis_allowed,
                  const TranRecord* line) {
  Kit& k = m.k;
  if (nominal == -1 && analysis_allowed && line != nullptr) {
    // A saved split comes from its records; one typed for a line that could
    // not be saved is still in the buffers.
    if (line->analysis_rec > 0) read_analysis(k, m.s, line->analysis_rec, m.analysis);
    k.pending_keys.insert(0, "*");
  } else if (analysis_allowed) {
    m.analysis = {};
    if (nominal == -1) nominal = 0;
  }
  int timeout = 10;
  Text pending;         // a key handed back by the nominal list
  bool queued = false;  // ... already queued for the next field editor
  const int list_start =
      m.unpresented ? (m.side == 'R' ? (nominal_code(m, 498) == "BIT" ? 498 : 98)
                                     : (nominal_code(m, 499) == "UNP" ? 499 : 99))
                    : (m.side == 'R' ? m.s.receipts_nominal : m.s.payments_nominal);

  // The account chosen or typed: true when it may be used here.
  auto validate = [&](int n) {
    const Text refusal = nominal_refusal(m, n);
    if (!refusal.empty()) {
      SCR50(k, refusal);
      return false;
    }
    nominal = static_cast<std::int16_t>(n);
    show_code(k, row, kNominalCol, nominal_code(m, n), "j");
    return true;
  };
  auto number_check = [&](long n) {
    if (n < 1 || n > kNominals) {
      SCR50(k, "VALID NOMINAL ACCOUNT NUMBERS ARE 1 TO 500~B~");
      return false;
    }
    return validate(static_cast<int>(n));
  };

  for (;;) {
    show_code(k, row, kNominalCol, nominal_code(m, nominal), "j");
    k.scr().row = row;
    k.scr().col = kNominalCol;
    SCR20(k);
    Text key;
    if (!pending.empty()) {
      key = pending;
      pending.clear();
    } else {
      k.input_timeout = static_cast<std::int16_t>(timeout);
      key = upper(KEY70(k));
      queued = false;
    }
    timeout = 10;
    if (key == kKeyF6 && m.memory.offered) {  // the account of the last line of these details
      m.memory.offered = false;
      m.memory.taken = true;
      nominal = m.memory.nominal;
      if (number_check(nominal)) return true;
      m.memory.taken = false;
      continue;
    }
    if (key == kKeyF7 && m.above != nullptr && line != nullptr) {  // the account of the line above
      if (m.above->nominal >= 1 && m.above->nominal <= kNominals)
        nominal = m.above->nominal;
      else
        VAR05(k);
      continue;
    }
    if (key == kKeyEnter && nominal > 0) {
      if (number_check(nominal)) return true;
      continue;
    }
    if (key == kKeyEnter || key == kKeyF1 || key == kKeyTimeout) {
      const int start = nominal > 0 ? nominal : list_start;
      const int r = pick_nominal(m, 10, 44, start);
      if (r > 0) {
        if (validate(r)) return true;
      } else if (r < 0) {
        pending = Text(1, static_cast<char>(-r));
        queued = pending != "*";
      }
      continue;
    }
    if (key == kKeyEsc) return false;
    if (is_digit19(key)) {
      if (!queued) k.pending_keys.insert(0, key);
      Text value;
      INP20(k, "YNNNNNNNNNNN");
      INP25(k, row, kNominalCol, 3, value, false);
      if (k.exit_hot_key != 0) continue;
      if (number_check(leading_value(value))) return true;
      continue;
    }
    if (is_letter(key)) {
      if (!queued) k.pending_keys.insert(0, key);
      Text value;
      INP20(k, "YNNNNNNNNNNN");
      k.case_mode = 1;
      INP05(k, row, kNominalCol, 3, value, "");
      k.case_mode = 0;
      if (k.exit_hot_key != 0) continue;
      const long v = leading_value(value);
      if (v >= 1 && v <= kNominals) {
        if (number_check(v)) return true;
        continue;
      }
      Text code = upper(value).substr(0, 3);
      code.resize(3, ' ');
      int found = 0;
      for (int n = 1; n <= kNominals && found == 0; ++n)
        if (m.nominals[static_cast<std::size_t>(n)].code == code) found = n;
      if (found == 0) {
        SCR50(k, "THAT NOMINAL ACCOUNT HAS NOT YET BEEN CREATED~B~");
        continue;
      }
      if (validate(found)) return true;
      continue;
    }
    if (key == "*" && analysis_allowed) {
      // Records for the split (and for the line itself when it is new).
      const bool is_new = m.insertion || m.cur_line > m.lines.count;
      const bool has_block = line != nullptr && line->analysis_rec > 0;
      if (!has_block && !tran_room(m.s, kAnalysisRecords + (is_new ? 1 : 0))) {
        SCR50(k, kTranFullMessage);
        continue;
      }
      show_code(k, row, kNominalCol, "***", "j");
      const int top = (row >= 8 && row <= 12) ? row + 2 : row - 12;
      std::int32_t total = 0, vat = 0;
      bool ctrl_enter = false;
      if (run_analysis_window(m, top, 15, total, vat, ctrl_enter)) {
        nominal = -1;
        Text ahead = trimmed(format_money(total, 10)) + "\r" + trimmed(format_money(vat, 10)) + "\r";
        if (ctrl_enter) ahead += "\r\r";
        k.pending_keys.insert(0, ahead);
        return true;
      }
      continue;
    }
    VAR05(k);
    timeout = 5;
  }
}

// A split line takes -1, and an account whose default is kVatCodeTen takes that code without a
// choice. When false is returned, code still has the value it came in with.
bool edit_vat_code(Post& m, int row, std::int16_t& code, int nominal) {
  Kit& k = m.k;
  if (nominal == -1) {
    code = -1;
    show_code(k, row, kVatCodeCol, "***", "k");
    return true;
  }
  if (default_vat_of(m, nominal) == kVatCodeTen) {
    code = kVatCodeTen;
    show_code(k, row, kVatCodeCol, vat_code_text(m, code), "k");
    return true;
  }
  for (;;) {
    show_code(k, row, kVatCodeCol, "   ", "j");
    const int r = pick_vat_code(m, 10, 32, code);
    if (r == 0) return false;
    if (r > 0) {
      code = static_cast<std::int16_t>(r);
      break;
    }
    Text value;
    INP20(k, "YNNNNNNNNNNN");
    // A negative result means the typed key is already in the queue, so this editor receives it as
    // its first character. A value outside 1 to kVatCodes goes round again to the list.
    INP25(k, row, kVatCodeCol, 3, value, false);
    if (k.exit_hot_key != 0) return false;
    const long v = leading_value(value);
    if (v >= 1 && v <= kVatCodes) {
      code = static_cast<std::int16_t>(v);
      break;
    }
  }
  show_code(k, row, kVatCodeCol, vat_code_text(m, code), "k");
  return true;
}

}  // namespace torv::post
