// SPDX-License-Identifier: GPL-3.0-or-later
// The bank rules: the rule form and the screen of the company's rules. A
// change is written at once, the whole list as one update.
#include "check/reconcile_import_rules.h"

#include <algorithm>
#include <cstdlib>

#include "check/reconcile.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/form.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/list.h"
#include "console/screen.h"
#include "console/text.h"
#include "console/util.h"
#include "records/money_date.h"

namespace torv::check {
namespace {

using statement::Rule;

constexpr const char* kTitle = "BANK RULES";

const KeyHelp kRulesKeys{"BANK RULES",
                         {{"Up Down", "move through the rules"},
                          {"PgUp PgDn", "a screenful up or down"},
                          {"Enter", "amend the rule; in the form, next field"},
                          {"N or Ins", "a new rule after this one"},
                          {"D or Del", "delete the rule (asks Y/N)"},
                          {"- +", "the rule tried earlier or later"},
                          {"Up", "in the form: the field before"},
                          {"Esc", "in the form: leave it unchanged; else leave"},
                          {"Alt+H", "this list"}}};
constexpr int kListTop = 7;
constexpr int kListRows = 13;

Text trimmed_text(const Text& t) {
  const auto b = t.find_first_not_of(std::string(" \0", 2));
  if (b == Text::npos) return "";
  const auto e = t.find_last_not_of(std::string(" \0", 2));
  return t.substr(b, e - b + 1);
}

Text pounds(std::int32_t pence) { return pence == 0 ? Text() : trimmed_text(format_money(pence, 10)); }

// Writes `text` into row `row` from column 1 in the selected letter (a
// rule's text may hold "~", which SCR30 would take for a code).
void put_cells(Kit& k, int row, int col, const Text& text) {
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= kCols; ++i) {
    k.scr().ch(row, col + static_cast<int>(i)) = static_cast<std::uint8_t>(text[i]);
    k.scr().attr(row, col + static_cast<int>(i)) = k.attr_byte();
  }
}

}  // namespace

Text nominal_code_of(const BatchTables& t, int n) {
  if (n < 1 || n > kBatchNominals) return "   ";
  const Text code = trimmed_text(t.nominals[static_cast<std::size_t>(n)].code);
  return cut(code.empty() ? std::to_string(n) : code, 3);
}

Text vat_code_of(const BatchTables& t, int code) {
  if (code < 1 || code > kBatchVatCodes) return "   ";
  const Text c = trimmed_text(t.vats[static_cast<std::size_t>(code)].code);
  return cut(c.empty() ? std::to_string(code) : c, 3);
}

int nominal_named(const BatchTables& t, const Text& typed) {
  const Text want = upper(trimmed_text(typed));
  if (want.empty()) return 0;
  if (std::all_of(want.begin(), want.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const int n = want.size() <= 3 ? std::atoi(want.c_str()) : 0;
    return n >= 1 && n <= kBatchNominals && !t.nominals[static_cast<std::size_t>(n)].empty() ? n : 0;
  }
  for (int n = 1; n <= kBatchNominals; ++n)
    if (!t.nominals[static_cast<std::size_t>(n)].empty() &&
        upper(trimmed_text(t.nominals[static_cast<std::size_t>(n)].code)) == want)
      return n;
  return 0;
}

// ---- the form ----

bool edit_rule(Run& r, const BatchTables& t, Rule& rule, const Text& title) {
  Kit& k = r.k;
  constexpr int kTop = 8;
  constexpr int kLabelCol = 8;
  constexpr int kFieldCol = 44;
  struct Field {
    const char* label;
    int width;
  };
  const Field fields[] = {
      {"Description contains", 32},        {"Receipts or payments (R, P, blank)", 1},
      {"Bank account (0 every one)", 1},   {"Least amount (blank: none)", 10},
      {"Most amount (blank: none)", 10},   {"Nominal account (code or number)", 3},
      {"VAT code (1 to 10)", 2},           {"Details (blank: the statement's)", 20},
      {"Reference (blank: the statement's)", 9},
  };
  constexpr int kFields = 9;
  Rule w = rule;
  const auto value_of = [&](int i) -> Text {
    switch (i) {
      case 0: return w.contains;
      case 1: return w.direction == '\0' ? Text() : Text(1, w.direction);
      case 2: return std::to_string(w.account);
      case 3: return pounds(w.least);
      case 4: return pounds(w.most);
      case 5: return w.nominal == 0 ? Text() : trimmed_text(nominal_code_of(t, w.nominal));
      case 6: return w.vat_code == 0 ? Text() : std::to_string(w.vat_code);
      case 7: return w.details;
      default: return w.reference;
    }
  };
  const auto hint = [&](int i) -> Text {
    if (i == 5 && w.nominal != 0)
      return trimmed_text(t.nominals[static_cast<std::size_t>(w.nominal)].description);
    if (i == 6 && w.vat_code != 0) return trimmed_text(vat_code_of(t, w.vat_code));
    return "";
  };
  shadow_box(k, kTop - 1, 4, kFields, 74, 1);
  SCR95(k, "q");
  SCR30(k, kTop - 1, 8, " " + title + " ");
  const auto draw = [&](int i) {
    SCR95(k, "q");
    put_cells(k, kTop + i, kFieldCol, cut(value_of(i), static_cast<std::size_t>(fields[i].width)));
    put_cells(k, kTop + i, kFieldCol + fields[i].width + 1,
              cut(hint(i), static_cast<std::size_t>(76 - kFieldCol - fields[i].width)));
  };
  for (int i = 0; i < kFields; ++i) {
    SCR95(k, "q");
    SCR30(k, kTop + i, kLabelCol, fields[i].label);
    draw(i);
  }
  const HotKey kept = k.hot_keys[2];
  k.hot_keys[2].key = kKeyUp;
  bool done = false;
  for (int i = 0; i < kFields;) {
    SCR50(k, "<CR> next field, [Up] the field before, [Esc] leave the rule unchanged");
    INP20(k, "YYNNNNNNNNNN");
    Text value = value_of(i);
    k.case_mode = i == 7 ? 0 : 1;
    INP05(k, kTop + i, kFieldCol, fields[i].width, value, free_text_template());
    k.case_mode = 0;
    const FieldStep step = field_step(k);
    if (step == FieldStep::Abandon) break;
    if (step == FieldStep::Back) {
      draw(i);
      walk_field(step, i);
      continue;
    }
    const Text v = trimmed_text(value);
    Text refusal;
    switch (i) {
      case 0:
        if (statement::squeezed(v).empty()) refusal = "Type the text the bank's description holds";
        else w.contains = v;
        break;
      case 1:
        if (v.empty() || v == "R" || v == "P") w.direction = v.empty() ? '\0' : v[0];
        else refusal = "R receipts only, P payments only, blank both";
        break;
      case 2: {
        const int n = v.empty() ? 0 : std::atoi(v.c_str());
        if (n >= 0 && n <= statement::kBankAccounts && (v.empty() || v.find_first_not_of("0123456789") == Text::npos))
          w.account = static_cast<std::uint8_t>(n);
        else
          refusal = "0 for every bank account, or 1 to 5";
        break;
      }
      case 3:
      case 4: {
        std::int64_t pence = 0;
        if (!v.empty() && (!statement::parse_amount(v, pence) || pence < 0 || pence > 99999999)) {
          refusal = "Type an amount such as 25.00, or leave it blank";
          break;
        }
        (i == 3 ? w.least : w.most) = static_cast<std::int32_t>(pence);
        if (i == 4 && w.most != 0 && w.most < w.least) refusal = "The most is less than the least";
        break;
      }
      case 5: {
        const int n = nominal_named(t, v);
        if (n == 0) refusal = "There is no nominal account " + v;
        else w.nominal = static_cast<std::int16_t>(n);
        break;
      }
      case 6: {
        const int c = std::atoi(v.c_str());
        if (c < 1 || c > kBatchVatCodes || v.find_first_not_of("0123456789") != Text::npos)
          refusal = "A VAT code from 1 to 10";
        else
          w.vat_code = static_cast<std::int16_t>(c);
        break;
      }
      case 7: w.details = cut(v, statement::kDetailsWidth); w.details = trimmed_text(w.details); break;
      default: w.reference = trimmed_text(cut(v, statement::kReferenceWidth)); break;
    }
    if (!refusal.empty()) {
      SCR50(k, refusal + "~B~");
      VAR25(k, -2);
      continue;
    }
    draw(i);
    if (++i == kFields) done = true;
  }
  k.hot_keys[2] = kept;
  if (done) rule = w;
  return done;
}

// ---- the screen ----

namespace {

Text rule_row(const BatchTables& t, int n, const Rule& rule) {
  Text row(kCols, ' ');
  put_at(row, 0, right(std::to_string(n), 3));
  put_at(row, 4, cut(rule.contains, 24));
  put_at(row, 29, rule.direction == '\0' ? Text("R+P") : Text(1, rule.direction));
  put_at(row, 33, rule.account == 0 ? Text("all") : std::to_string(rule.account));
  Text amounts = rule.least == 0 && rule.most == 0 ? Text("any")
                 : pounds(rule.least) + "-" + pounds(rule.most);
  put_at(row, 37, cut(amounts, 17));
  put_at(row, 55, nominal_code_of(t, rule.nominal));
  put_at(row, 59, vat_code_of(t, rule.vat_code));
  put_at(row, 63, cut(rule.details.empty() ? Text("(statement's)") : rule.details, 17));
  return row;
}

}  // namespace

void run_rules(Run& r) {
  Kit& k = r.k;
  const KeyHelpScope key_help(k, kRulesKeys);
  k.hot_keys[1].key = kKeyEsc;
  BatchTables tables;
  std::vector<Rule> rules;
  std::vector<statement::RuleBytes> damaged;  // written back as they were
  if (read_batch_tables(k, r.s, tables) < 0 || statement::load_rules(k, r.s, rules, damaged) < 0)
    return;
  int on_file = static_cast<int>(rules.size() + damaged.size());
  const ListRules moves{.keys = list_moves(true), .scroll = ListScroll::kLeast, .page = ListPage::kCursor};
  ListWindow w{static_cast<int>(rules.size()), kListRows, 0, rules.empty() ? -1 : 0};
  ListView view;
  view.top = kListTop;
  view.upper_keys = true;
  view.before = [&] {
    frame(r, kTitle);
    SCR95(k, "p");
    SCR30(k, 5, 1, "The first rule that takes a statement line gives its account; the rest learn~E~");
    SCR95(k, "o");
    SCR30(k, 6, 1, "No. Description contains     Side Bank Amounts           Nom VAT Details~E~");
  };
  view.row = [&](int n, int row, bool highlighted) {
    SCR95(k, highlighted ? "v" : "s");
    put_cells(k, row, 1, n >= 0 ? rule_row(tables, n + 1, rules[static_cast<std::size_t>(n)]) : Text(kCols, ' '));
  };
  view.after = [&] {
    SCR95(k, "p");
    if (rules.empty()) SCR30(k, kListTop + 1, 5, "There are no rules yet: [N] makes one.");
    SCR30(k, 21, 1, "Rules: " + std::to_string(rules.size()) + " of " + std::to_string(statement::kMaxRules) + "~E~");
    SCR95(k, "o");
    SCR30(k, 23, 1, "[Enter] Amend  [N]ew  [D]elete  [-] Earlier  [+] Later  [Esc] Leave~E~");
    // Damaged records are named each time the list is drawn: a save keeps them.
    SCR50(k, damaged.empty() ? Text("Cursor Keys Move") : statement::damaged_rules_text(damaged.size()));
  };
  SCR85(k, "s", 7, 0, 7, 0);
  SCR85(k, "v", 15, 1, 0, 7);
  const auto store = [&] {
    SCR50(k, "Saving The Rules - Please Wait");
    if (statement::save_rules(k, r.s, rules, damaged, on_file) == 0)
      on_file = static_cast<int>(rules.size() + damaged.size());
  };
  for (;;) {
    w.size = static_cast<int>(rules.size());
    list_follow(w, moves);
    const Text key = torv::run_list(k, w, moves, view);
    if (key == kKeyEsc) return;
    const int at = w.current;
    if (key == "N" || key == kKeyIns) {
      if (static_cast<int>(rules.size() + damaged.size()) >= statement::kMaxRules) {
        SCR50(k, "The rules file is full~B~");
        VAR25(k, -2);
        continue;
      }
      Rule rule;
      if (!edit_rule(r, tables, rule, "NEW RULE")) continue;
      const std::size_t place = at < 0 ? rules.size() : static_cast<std::size_t>(at) + 1;
      rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(place), rule);
      w.current = static_cast<int>(place);
      store();
      continue;
    }
    if (at < 0) continue;
    Rule& here = rules[static_cast<std::size_t>(at)];
    if (key == kKeyEnter) {
      if (edit_rule(r, tables, here, "RULE " + std::to_string(at + 1))) store();
    } else if (key == "D" || key == kKeyDel) {
      SCR50(k, "Delete rule " + std::to_string(at + 1) + " [Y/N]?  ");
      if (INP30(k, "YN") != "Y") continue;
      rules.erase(rules.begin() + at);
      store();
    } else if ((key == "-" && at > 0) || (key == "+" && at + 1 < static_cast<int>(rules.size()))) {
      const int to = key == "-" ? at - 1 : at + 1;
      std::swap(rules[static_cast<std::size_t>(at)], rules[static_cast<std::size_t>(to)]);
      w.current = to;
      store();
    }
  }
}

}  // namespace torv::check
