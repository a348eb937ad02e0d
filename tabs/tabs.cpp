// SPDX-License-Identifier: GPL-3.0-or-later
// The nominal maintenance program: start-up, the list of the 500 nominal
// numbers (or of the created accounts), the account form for creating and
// amending, deletion with the move of an account's lines, and the way back
// to the main menu. Every change is written at once; one that touches
// several records (TRAN, NOMINAL, the control record) as one update.
#include "tabs/tabs.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "company/company.h"
#include "company/control.h"
#include "company/itsa_category.h"
#include "records/money_date.h"
#include "company/nominal.h"
#include "company/session.h"
#include "company/pages.h"
#include "company/start.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/form.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/list.h"
#include "console/screen.h"
#include "console/text.h"
#include "console/util.h"
#include "services/chain.h"
#include "services/files.h"
#include "services/journal.h"
#include "services/program.h"
#include "tabs/chart.h"

namespace torv {
namespace tabs {
namespace {

constexpr const char* kProgramName = "TORVTABS";
constexpr const char* kTitle = "NOMINAL MAINTENANCE";
constexpr const char* kNominalStem = "NOMINAL";
constexpr const char* kVatRateStem = "VATRATE";

// The list: headings on row 5, entries on rows 7 to 21, the current
// account's particulars on row 23; every line runs from column 2, 78 wide.
constexpr int kHeadingRow = 5;
constexpr int kListTop = 7;
constexpr int kListRows = 15;
constexpr int kInfoRow = 23;
constexpr int kLineCol = 2;
constexpr int kLineWidth = 78;

// The account form: a framed box on rows 7 to 19.
constexpr int kFormTop = 7;
constexpr int kFormCol = 12;
constexpr int kFormRows = 12;
constexpr int kFormWidth = 54;
constexpr int kFormInsideLeft = kFormCol + 2;
constexpr int kFormInsideRight = kFormInsideLeft + kFormWidth - 1;
constexpr int kLabelCol = 16;
constexpr int kFieldCol = 35;
constexpr int kHintCol = 39;
constexpr int kCodeRow = 10, kGroupRow = 11, kDescriptionRow = 12, kVatRow = 13;
constexpr int kFixedRow = 14, kAutoRow = 15, kScopeRow = 16, kTotalRow = 17, kVatTotalRow = 18;

const Text kFormHotKeys = "YYNNNNNNNNNN";
const Text kEscOnly = "YNNNNNNNNNNN";

const Text kListPrompt = "Enter Create/Amend  Del Delete  1-9/A-Z Go To  Tab Created/All  Esc End";
const Text kCodePrompt = "Enter a code of up to 3 characters, starting with a letter";
const Text kGroupPrompt = "Group TI TP OI EX OR OP: receipts use TI OI OR, payments TP EX OP";
const Text kDescriptionPrompt = "Enter the description of the nominal account";
const Text kVatPrompt = "Enter the default VAT rate number, 1 to 10";
const Text kFixedPrompt = "Y: a fixed account intended for a specific function, not normally deleted";
const Text kAutoPrompt = "Y: prints on the nominal summary even with a zero balance";
const Text kScopePrompt = "VAT return: blank by each line's VAT code, O outside the scope, E EU goods";
const Text kSavePrompt = "Save this nominal account [Y/N]?";
const Text kReadFailed = "THE NOMINAL ACCOUNTS COULD NOT BE READ - Press any key~B~";

// Codes: letters, digits and a few signs ("H&L"); descriptions take free
// text.
const Text kCodeTemplate = "{A}{0} &/-.+";

struct Tabs {
  explicit Tabs(Platform& p) : k(p) {}
  Kit k;
  SharedState s;
  Chart chart{};
  std::array<VatRateRecord, kVatRates + 1> vats{};
  bool created_only = false;
  std::vector<int> view;  // the numbers listed: all 500, or the created accounts
  ListWindow list{0, kListRows, 0, 0};  // over `view`
  // The file numbers the shared block came with, given back on leaving.
  std::int16_t came_nominal_file = 0;
  std::int16_t came_vatrate_file = 0;
  std::int16_t came_tran_file = 0;
  std::int16_t came_control_file = 0;
  bool lines_open = false;  // TRAN and the company control file opened here
};

// The list keeps as few blank rows as it can; PgUp and PgDn turn the
// window a page.
const ListRules kListRules{.keys = list_moves(true), .scroll = ListScroll::kFill, .page = ListPage::kWindow};

// The highlighted nominal number.
int highlighted(const Tabs& m) { return m.view[static_cast<std::size_t>(m.list.current)]; }

const CompanyStart kStart{
    .name = kProgramName,
    .changes_books = always_changes_books,
    .setup = {.colours = {{"q", 0, 3, 0, 7},     // the form's box
                          {"r", 14, 0, 10, 0},   // its shadow
                          {"j", 15, 1, 15, 0},   // a field being edited
                          {"k", 1, 3, 0, 7},     // a field on the form
                          {"s", 7, 0, 2, 0},     // an empty nominal number
                          {"z", 0, 3, 0, 7}},    // the highlighted entry
              .hot_keys = {kKeyEsc, kKeyUp}}};  // as field_step reads them

// ---- the list ----

Text heading_line() {
  Text t(kLineWidth, ' ');
  put_at(t, 0, "No.");
  put_at(t, 5, "Code");
  put_at(t, 10, "Grp");
  put_at(t, 14, "Description");
  put_at(t, 39, "Rate");
  put_at(t, 44, "(F)");
  put_at(t, 48, "(A)");
  put_at(t, 59, "Total");
  put_at(t, 74, "VAT");
  return t;
}

Text entry_line(int n, const NominalRecord& r) {
  Text t = right(std::to_string(n), 3) + "  ";
  if (r.empty()) return cut(t + "(not created)", kLineWidth);
  t += shown_text(r.code, kCodeWidth) + "  ";
  t += shown_text(r.group, kGroupWidth) + "  ";
  t += shown_text(r.description, kDescriptionWidth) + " ";
  t += right(std::to_string(r.vat_rate), 3) + " ";
  t += Text(r.fixed == 'Y' ? "(F)" : "   ") + " ";
  t += r.automatic == 'Y' ? "(A)" : "   ";
  t += format_money(r.total, 13);
  t += format_money(r.vat, 13);
  return cut(t, kLineWidth);
}

Text vat_label(const Tabs& m, int rate) {
  if (rate < 1 || rate > kVatRates) return "";
  const VatRateRecord& v = m.vats[static_cast<std::size_t>(rate)];
  Text percent = format_money(v.rate, 8);
  percent.erase(0, percent.find_first_not_of(' '));
  return shown_text(v.code, 3) + " " + shown_text(v.description, 10) + " " + percent + "%";
}

Text info_line(const Tabs& m) {
  const int n = highlighted(m);
  const NominalRecord& r = m.chart[static_cast<std::size_t>(n)];
  if (r.empty())
    return " Nominal number " + std::to_string(n) +
           " has no account - press Enter to create one";
  const auto line = [&](bool vat_label_too) {
    Text t = " " + shown_text(r.group, kGroupWidth) + " " + group_name(shown_text(r.group, 2)) +
             "   VAT rate " + std::to_string(r.vat_rate) +
             (vat_label_too ? " " + vat_label(m, r.vat_rate) : Text());
    if (r.fixed == 'Y') t += "   Fixed";
    if (r.automatic == 'Y') t += "   Automatic";
    if (!scope_name(r.vat_scope()).empty()) t += "   VAT return: " + scope_name(r.vat_scope());
    // Books that have never set a category show the line as they always did.
    if (r.itsa_category() != itsa::kNotSet)
      t += "   Income tax: " + itsa::category_name(r.itsa_category());
    return t;
  };
  // The rate's label gives way to the category where both do not fit.
  const Text whole = line(true);
  return whole.size() <= static_cast<std::size_t>(kLineWidth) || r.itsa_category() == itsa::kNotSet
             ? whole
             : line(false);
}

void draw_info(Tabs& m) {
  Kit& k = m.k;
  SCR95(k, "f");
  SCR30(k, kInfoRow, kLineCol, cut(info_line(m), kLineWidth));
}

// The rows of the list and the particulars of the highlighted account.
ListView list_view(Tabs& m) {
  Kit& k = m.k;
  ListView v;
  v.top = kListTop;
  v.row = [&m, &k](int at, int row, bool current) {
    if (at < 0) {
      SCR95(k, "g");
      SCR30(k, row, kLineCol, Text(kLineWidth, ' '));
      return;
    }
    const int n = m.view[static_cast<std::size_t>(at)];
    const NominalRecord& r = m.chart[static_cast<std::size_t>(n)];
    SCR95(k, current ? "z" : (r.empty() ? "s" : "g"));
    SCR30(k, row, kLineCol, entry_line(n, r));
  };
  v.after = [&m] { draw_info(m); };
  v.moved = [&k] { set_prompt(k, kListPrompt); };
  return v;
}

void draw_list(Tabs& m) { torv::draw_list(m.list, list_view(m)); }

void draw_body(Tabs& m) {
  Kit& k = m.k;
  SCR05(k, 5, 1, 23, 80, 0);
  SCR95(k, "f");
  SCR30(k, kHeadingRow, kLineCol, heading_line());
  SCR95(k, "g");
  const Text rule(kLineWidth, static_cast<char>(196));  // ─
  SCR30(k, kHeadingRow + 1, kLineCol, rule);
  SCR30(k, kListTop + kListRows, kLineCol, rule);
  if (m.created_only) {
    SCR95(k, "f");
    SCR30(k, kListTop + kListRows, kLineCol + 2, " Created accounts only - Tab lists all 500 ");
  }
  draw_list(m);
}

// The position in the view of number n, or of the first number after it
// (the last when there is none).
int position_of(const Tabs& m, int n) {
  const auto it = std::lower_bound(m.view.begin(), m.view.end(), n);
  if (it == m.view.end()) return static_cast<int>(m.view.size()) - 1;
  return static_cast<int>(it - m.view.begin());
}

// Highlights the entry at position `at` (clamped), scrolling as little as
// needed.
void move_position(Tabs& m, int at) {
  if (m.view.empty()) return;
  m.list.size = static_cast<int>(m.view.size());
  m.list.current = at;
  list_follow(m.list, kListRules);
}

// The numbers listed after a change of the view or the chart; the
// highlight stays on the current number or moves to the next one listed.
void rebuild_view(Tabs& m) {
  const int was = m.view.empty() ? 1 : highlighted(m);
  m.view.clear();
  for (int n = 1; n <= kNominalRecords; ++n)
    if (!m.created_only || !m.chart[static_cast<std::size_t>(n)].empty()) m.view.push_back(n);
  if (m.view.empty()) {  // nothing created: every number is listed
    m.created_only = false;
    rebuild_view(m);
    return;
  }
  move_position(m, position_of(m, was));
}

// Highlights number n; a number the view leaves out brings every number back.
void move_to(Tabs& m, int n) {
  n = std::clamp(n, 1, kNominalRecords);
  if (m.created_only && m.chart[static_cast<std::size_t>(n)].empty()) {
    m.created_only = false;
    rebuild_view(m);
  }
  move_position(m, position_of(m, n));
}

// ---- the account form ----

void show_field(Kit& k, int row, const Text& value) {
  SCR95(k, "k");
  SCR30(k, row, kFieldCol, value);
}

void show_hint(Kit& k, int row, const Text& hint) {
  SCR95(k, "q");
  SCR30(k, row, kHintCol, cut(hint, static_cast<std::size_t>(kFormInsideRight - kHintCol + 1)));
}

// The VAT return setting of an account (offset 42 of its record): blank
// counts its lines by their VAT codes.
Text scope_letter(char scope) {
  return scope == NominalRecord::kScopeOutside || scope == NominalRecord::kScopeEuGoods
             ? Text(1, scope)
             : " ";
}
Text scope_hint(char scope) {
  const Text name = scope_name(scope);
  return name.empty() ? "by VAT code" : name;
}

Text flag_text(char flag) { return flag == 'Y' || flag == 'N' ? Text(1, flag) : " "; }

void draw_form(Tabs& m, int n, const NominalRecord& w, bool creating) {
  Kit& k = m.k;
  shadow_box(k, kFormTop, kFormCol, kFormRows, kFormWidth, 2);
  SCR95(k, "q");
  SCR120(k, kFormTop + 1, kFormInsideLeft, kFormInsideRight,
         Text(creating ? "CREATE" : "AMEND") + " NOMINAL ACCOUNT " + std::to_string(n), "");
  SCR30(k, kCodeRow, kLabelCol, "Code");
  SCR30(k, kGroupRow, kLabelCol, "Group");
  SCR30(k, kDescriptionRow, kLabelCol, "Description");
  SCR30(k, kVatRow, kLabelCol, "Default VAT rate");
  SCR30(k, kFixedRow, kLabelCol, "Fixed account (F)");
  SCR30(k, kAutoRow, kLabelCol, "Automatic (A)");
  SCR30(k, kScopeRow, kLabelCol, "VAT return (O/E)");
  SCR30(k, kTotalRow, kLabelCol, "Total");
  SCR30(k, kVatTotalRow, kLabelCol, "VAT");
  for (int row = kCodeRow; row <= kVatTotalRow; ++row) SCR30(k, row, kFieldCol - 2, ":");
  SCR120(k, kFormTop + kFormRows, kFormInsideLeft, kFormInsideRight,
         "Enter Next Field   Up Previous Field   Esc Abandon", "");
  show_field(k, kCodeRow, shown_text(w.code, kCodeWidth));
  show_field(k, kGroupRow, shown_text(w.group, kGroupWidth));
  show_hint(k, kGroupRow, group_name(shown_text(w.group, kGroupWidth)));
  show_field(k, kDescriptionRow, shown_text(w.description, kDescriptionWidth));
  show_field(k, kVatRow, w.vat_rate == 0 ? "  " : right(std::to_string(w.vat_rate), 2));
  show_hint(k, kVatRow, vat_label(m, w.vat_rate));
  show_field(k, kFixedRow, flag_text(w.fixed));
  show_field(k, kAutoRow, flag_text(w.automatic));
  show_field(k, kScopeRow, scope_letter(w.vat_scope()));
  show_hint(k, kScopeRow, scope_hint(w.vat_scope()));
  // The accumulators belong to posting and are only shown here.
  SCR95(k, "q");
  SCR30(k, kTotalRow, kFieldCol, format_money(w.total, 13));
  SCR30(k, kVatTotalRow, kFieldCol, format_money(w.vat, 13));
}

FieldStep edit_text_field(Kit& k, int row, int width, Text& value, const Text& tmpl, int case_mode) {
  INP20(k, kFormHotKeys);
  k.case_mode = static_cast<std::int16_t>(case_mode);
  INP05(k, row, kFieldCol, width, value, tmpl);
  k.case_mode = 0;
  return field_step(k);
}

// One field of the form; the work record changes only on an accepted entry.
FieldStep edit_field(Tabs& m, int n, int field, NominalRecord& w) {
  Kit& k = m.k;
  switch (field) {
    case 0: {
      Text v = trim_right(shown_text(w.code, kCodeWidth));
      const FieldStep st = edit_text_field(k, kCodeRow, kCodeWidth, v, kCodeTemplate, 1);
      if (st != FieldStep::Next) return st;
      if (const Text no = check_code(m.chart, n, v); !no.empty()) {
        SCR50(k, no);
        return FieldStep::Again;
      }
      w.code = padded(v, kCodeWidth);
      show_field(k, kCodeRow, w.code);
      return st;
    }
    case 1: {
      Text v = trim_right(shown_text(w.group, kGroupWidth));
      const FieldStep st = edit_text_field(k, kGroupRow, kGroupWidth, v, "{A}", 1);
      if (st != FieldStep::Next) return st;
      if (const Text no = check_group(v); !no.empty()) {
        SCR50(k, no);
        return FieldStep::Again;
      }
      w.group = v;
      show_hint(k, kGroupRow, group_name(v));
      return st;
    }
    case 2: {
      Text v = trim_right(shown_text(w.description, kDescriptionWidth));
      const FieldStep st =
          edit_text_field(k, kDescriptionRow, kDescriptionWidth, v, free_text_template(), 0);
      if (st != FieldStep::Next) return st;
      if (const Text no = check_description(v); !no.empty()) {
        SCR50(k, no);
        return FieldStep::Again;
      }
      w.description = padded(v, kDescriptionWidth);
      return st;
    }
    case 3: {
      Text v = w.vat_rate == 0 ? "" : std::to_string(w.vat_rate);
      INP20(k, kFormHotKeys);
      INP25(k, kVatRow, kFieldCol, 2, v, false);
      const FieldStep st = field_step(k);
      if (st != FieldStep::Next) return st;
      const int rate = std::stoi(v);
      if (const Text no = check_vat_rate(rate); !no.empty()) {
        SCR50(k, no);
        return FieldStep::Again;
      }
      w.vat_rate = static_cast<std::int16_t>(rate);
      show_hint(k, kVatRow, vat_label(m, rate));
      return st;
    }
    case 6: {
      const Text was = trim_right(scope_letter(w.vat_scope()));
      Text v = was;
      const FieldStep st = edit_text_field(k, kScopeRow, 1, v, "{A}", 1);
      if (st != FieldStep::Next) return st;
      if (v == was) return st;  // a byte left as it was read, whatever it holds
      const char typed = v.empty() ? NominalRecord::kScopeByCode : v[0];
      if (typed != NominalRecord::kScopeByCode && typed != NominalRecord::kScopeOutside &&
          typed != NominalRecord::kScopeEuGoods) {
        SCR50(k, "THE VAT RETURN SETTING MUST BE BLANK, O OR E~B~");
        return FieldStep::Again;
      }
      w.set_vat_scope(typed);
      show_hint(k, kScopeRow, scope_hint(typed));
      return st;
    }
    default: {
      const bool fixed = field == 4;
      char& flag = fixed ? w.fixed : w.automatic;
      Text v = trim_right(flag_text(flag));
      const FieldStep st = edit_text_field(k, fixed ? kFixedRow : kAutoRow, 1, v, "YN", 1);
      if (st != FieldStep::Next) return st;
      const char typed = v.empty() ? '\0' : v[0];
      if (const Text no = check_flag(typed); !no.empty()) {
        SCR50(k, no);
        return FieldStep::Again;
      }
      flag = typed;
      return st;
    }
  }
}

constexpr int kFormFields = 7;
// The prompt of each field, in field order.
const Text* const kFieldPrompts[kFormFields] = {&kCodePrompt, &kGroupPrompt, &kDescriptionPrompt,
                                                &kVatPrompt,  &kFixedPrompt, &kAutoPrompt,
                                                &kScopePrompt};

// Reads account n again so that the accumulators written are the file's.
// A failed read (after Ignore) leaves `r` as it was.
void refresh_totals(Tabs& m, int n, NominalRecord& r) {
  NominalRecord fresh;
  if (read_nominal(m.k, m.s, n, fresh) == 0) {
    r.total = fresh.total;
    r.vat = fresh.vat;
  }
}

// Writes account n; "" when written, else the message to show. After a
// failed write the chart takes what the file holds again.
Text store(Tabs& m, int n, const NominalRecord& r) {
  name_update(m.k, "nominal account");
  if (write_nominal(m.k, m.s, n, r) != 0) {
    NominalRecord back;
    if (read_nominal(m.k, m.s, n, back) == 0) m.chart[static_cast<std::size_t>(n)] = back;
    return "NOMINAL ACCOUNT " + std::to_string(n) + " WAS NOT WRITTEN~B~";
  }
  m.chart[static_cast<std::size_t>(n)] = r;
  return "";
}

// ---- the lines posted to an account ----

// Opens TRAN and the company control file on first use and reads every
// whole TRAN record into `out`. False when a file could not be opened or a
// read was ignored: nothing may then be changed that the lines depend on.
bool read_lines(Tabs& m, std::vector<TranRecord>& out) {
  Kit& k = m.k;
  SharedState& s = m.s;
  if (!m.lines_open) {
    const Text tran = company_file_name(s, "TRAN");
    if (DSK60(k, tran) != -1) return false;
    const int t = FIL25(k, tran, TranRecord::kSize);
    const int c = t > 0 ? FIL25(k, s.control_drive + kControlStem + s.extension_text,
                                 kControlRecordLength)
                        : 0;
    s.tran_file = static_cast<std::int16_t>(t > 0 ? t : 0);
    s.control_file = static_cast<std::int16_t>(c > 0 ? c : 0);
    m.lines_open = true;
  }
  if (s.tran_file <= 0 || s.control_file <= 0) return false;
  std::uint64_t size = 0;
  if (!k.p->file_size(k.files[static_cast<std::size_t>(s.tran_file)].fd, size).ok()) return false;
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(size / TranRecord::kSize), kMaxRecordNo);
  out.assign(count, TranRecord{});
  std::array<std::uint8_t, TranRecord::kSize> b{};
  for (std::size_t r = 1; r <= count; ++r) {
    if (read_record(k, s.tran_file, static_cast<int>(r), b.data(), b.size()) != 0) return false;
    out[r - 1] = TranRecord::unpack(b.data());
  }
  return true;
}

Text lines_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " LINE" : " LINES"); }

Text code_text(const NominalRecord& r) { return trim_right(shown_text(r.code, kCodeWidth)); }

Text money_text(std::int32_t v) {
  const Text t = format_money(v, 13);
  return t.substr(t.find_first_not_of(' '));
}

// A whole number typed on the particulars row after `label`; false on Esc.
// `first`, when not 0, is the key that started the field.
bool number_field(Tabs& m, const Text& label, char first, int& n) {
  Kit& k = m.k;
  SCR95(k, "f");
  SCR30(k, kInfoRow, kLineCol, cut(label, kLineWidth));
  if (first != 0) k.pending_keys.push_back(first);
  Text v;
  INP20(k, kEscOnly);
  INP25(k, kInfoRow, kLineCol + static_cast<int>(label.size()), 3, v, false);
  if (k.exit_hot_key != 0) return false;
  n = v.empty() ? 0 : std::stoi(v);
  return true;
}

// The question before a live account with postings changes its group
// (past gross and net profit change with it); "" when there is none to ask.
Text group_change_warning(Tabs& m, int n, const NominalRecord& w) {
  const NominalRecord& stored = m.chart[static_cast<std::size_t>(n)];
  if (stored.empty() || shown_text(stored.group, kGroupWidth) == shown_text(w.group, kGroupWidth))
    return "";
  NominalRecord now = stored;
  refresh_totals(m, n, now);
  std::vector<TranRecord> trans;
  const std::size_t lines = read_lines(m, trans) ? uses_of(trans, n).size() : 0;
  if (lines == 0 && now.total == 0 && now.vat == 0) return "";
  return money_text(now.total) + (lines > 0 ? " IN " + lines_text(lines) : " POSTED") +
         ": GROUP " +
         shown_text(stored.group, kGroupWidth) + " TO " + shown_text(w.group, kGroupWidth) +
         " CHANGES PAST PROFIT [Y/N]?";
}

// The form for number n: creates an account on an empty number or amends a
// live one. Returns the message for the list ("" for none).
Text edit_account(Tabs& m, int n) {
  Kit& k = m.k;
  NominalRecord w = m.chart[static_cast<std::size_t>(n)];
  const bool creating = w.empty();
  if (creating) {
    // Everything but the accumulators and the unused bytes, kept as read.
    w.code = Text(kCodeWidth, ' ');
    w.group = Text(kGroupWidth, ' ');
    w.description = Text(kDescriptionWidth, ' ');
    w.vat_rate = 0;
    w.fixed = 'N';
    w.automatic = 'N';
  }
  draw_form(m, n, w, creating);
  int field = 0;
  bool refused = false;
  for (;;) {
    if (field < kFormFields) {
      // After a refusal the message stays up until the first key typed,
      // which brings the field's prompt back.
      if (refused) {
        k.current_prompt = *kFieldPrompts[field];
      } else {
        set_prompt(k, *kFieldPrompts[field]);
      }
      refused = false;
    }
    if (field == kFormFields) {
      if (const Text no = check_account(m.chart, n, w); !no.empty()) {
        SCR50(k, no);
        field = 0;
        refused = true;
        continue;
      }
      if (const Text warning = group_change_warning(m, n, w); !warning.empty()) {
        set_prompt(k, warning);
        if (INP30(k, "YN~") != "Y") {
          field = 1;  // back to the group
          continue;
        }
      }
      set_prompt(k, kSavePrompt);
      const Text a = INP30(k, "~YN~");
      if (a == "\x1b") return "";
      if (a == "N") {
        field = 0;
        continue;
      }
      refresh_totals(m, n, w);
      if (const Text no = store(m, n, w); !no.empty()) return no;
      return "NOMINAL ACCOUNT " + std::to_string(n) + (creating ? " CREATED" : " AMENDED");
    }
    const FieldStep step = edit_field(m, n, field, w);
    if (!walk_field(step, field)) return "";
    refused = step == FieldStep::Again;
  }
}

// Deletes account `from` as one update: with `to`, its lines and slots
// `uses` are re-coded to `to` and its accumulators added to `to`'s; the
// first offers of the control record move off it. "" when written.
Text remove_account(Tabs& m, int from, int to, const std::vector<Use>& uses,
                    const std::vector<TranRecord>& trans, int offer_r, int offer_p) {
  Kit& k = m.k;
  SharedState& s = m.s;
  NominalRecord source = m.chart[static_cast<std::size_t>(from)];
  refresh_totals(m, from, source);
  NominalRecord target = to > 0 ? m.chart[static_cast<std::size_t>(to)] : NominalRecord{};
  int err = 0;
  auto note = [&](int r) {
    if (err == 0 && r < 0) err = r;
  };
  {
    UpdateScope unit(k, s, "nominal account moved");
    for (const Use& u : uses) {
      TranRecord line = trans[static_cast<std::size_t>(u.rec - 1)];
      line.nominal = static_cast<std::int16_t>(to);
      const auto bytes = line.pack();
      note(write_record(k, s.tran_file, u.rec, bytes.data(), bytes.size()));
    }
    if (to > 0) {
      refresh_totals(m, to, target);
      target.total += source.total;
      target.vat += source.vat;
      note(write_nominal(k, s, to, target));
    }
    note(write_nominal(k, s, from, NominalRecord{}));
    if (offer_r != s.receipts_nominal || offer_p != s.payments_nominal) {
      note(read_control(k, s, 1));
      ControlRecord c = ControlRecord::unpack(s.control_record.data());
      c.receipts_nominal = static_cast<std::int16_t>(offer_r);
      c.payments_nominal = static_cast<std::int16_t>(offer_p);
      s.control_record = c.pack();
      note(write_control(k, s, 1));
    }
    note(unit.commit());
  }
  if (err != 0) {
    for (int n : {from, to}) {
      NominalRecord back;
      if (n > 0 && read_nominal(k, s, n, back) == 0) m.chart[static_cast<std::size_t>(n)] = back;
    }
    return "NOMINAL ACCOUNT " + std::to_string(from) + " WAS NOT DELETED~B~";
  }
  m.chart[static_cast<std::size_t>(from)] = NominalRecord{};
  if (to > 0) m.chart[static_cast<std::size_t>(to)] = target;
  s.receipts_nominal = static_cast<std::int16_t>(offer_r);
  s.payments_nominal = static_cast<std::int16_t>(offer_p);
  return "";
}

Text delete_account(Tabs& m, int n) {
  Kit& k = m.k;
  NominalRecord r = m.chart[static_cast<std::size_t>(n)];
  refresh_totals(m, n, r);
  if (r.empty()) return kNotCreated;
  if (r.fixed == 'Y') return kFixedAccount;
  std::vector<TranRecord> trans;
  if (!read_lines(m, trans))
    return "THE TRANSACTION FILE COULD NOT BE READ - NOTHING IS DELETED~B~";
  const std::vector<Use> uses = uses_of(trans, n);
  if (uses.empty()) {
    if (const Text no = check_delete(r); !no.empty()) return no;
  }
  // Posting must still have an account to offer first on each side; the
  // control record holds the offers.
  if (read_control(k, m.s, 1) != 0)
    return "THE CONTROL FILE COULD NOT BE READ - NOTHING IS DELETED~B~";
  const ControlRecord c = ControlRecord::unpack(m.s.control_record.data());
  m.s.receipts_nominal = c.receipts_nominal;
  m.s.payments_nominal = c.payments_nominal;
  const int offer_r = first_offer_after(m.chart, m.s.receipts_nominal, n, 'R');
  const int offer_p = first_offer_after(m.chart, m.s.payments_nominal, n, 'P');
  if (offer_r == 0 || offer_p == 0)
    return Text("THE LAST ACCOUNT FOR ") + (offer_r == 0 ? "RECEIPTS" : "PAYMENTS") +
           " MAY NOT BE DELETED~B~";
  const Text name = std::to_string(n) + " " + code_text(r);
  int to = 0;
  if (!uses.empty()) {
    set_prompt(k, "NOMINAL ACCOUNT " + name + " IS USED BY " + lines_text(uses.size()) +
                      (uses.size() == 1 ? " - MOVE IT [Y/N]?" : " - MOVE THEM [Y/N]?"));
    if (INP30(k, "YN~") != "Y")
      return "AN ACCOUNT USED BY " + lines_text(uses.size()) + " MAY NOT BE DELETED~B~";
    if (!number_field(m, " Move the lines of " + name + " to nominal number : ", 0, to))
      return "";
    if (const Text no = check_move(m.chart, n, to, uses); !no.empty()) return no;
    const NominalRecord& target = m.chart[static_cast<std::size_t>(to)];
    set_prompt(k, "Move " + std::to_string(uses.size()) + " line" + (uses.size() == 1 ? "" : "s") +
                      " and " + money_text(r.total) + " to " + std::to_string(to) + " " +
                      code_text(target) + ", then delete " + name + " [Y/N]?");
  } else {
    set_prompt(k, "Delete nominal account " + name + " " +
                      trim_right(shown_text(r.description, kDescriptionWidth)) + " [Y/N]?");
  }
  if (INP30(k, "YN~") != "Y") return "";
  const bool offer_moves = offer_r != m.s.receipts_nominal || offer_p != m.s.payments_nominal;
  if (const Text no = remove_account(m, n, to, uses, trans, offer_r, offer_p); !no.empty())
    return no;
  Text done = "NOMINAL ACCOUNT " + std::to_string(n) + " DELETED";
  if (to > 0)
    done = lines_text(uses.size()) + " MOVED TO " + std::to_string(to) + ", ACCOUNT " +
           std::to_string(n) + " DELETED";
  if (offer_moves)
    done += " - FIRST OFFERS NOW " + std::to_string(offer_r) + "/" + std::to_string(offer_p);
  return done;
}

// ---- the income-tax category ----

// The pick list of categories: a box over the list, its rows scrolling
// under a title, the account's own category highlighted first.
constexpr int kPickTop = 5, kPickCol = 14, kPickRows = 16, kPickWidth = 50;
constexpr int kPickListTop = kPickTop + 3, kPickListRows = 13;

// F2: the income-tax category of account n, taken from the list; an
// expense is then asked whether it is disallowable. Its one record is
// written at once. Returns the message for the list.
Text choose_category(Tabs& m, int n) {
  Kit& k = m.k;
  NominalRecord r = m.chart[static_cast<std::size_t>(n)];
  if (r.empty()) return kNotCreated;
  const std::vector<std::uint8_t> choices = itsa::category_choices();
  const std::uint8_t was = r.itsa_category();
  int start = 0;
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == (itsa::is_expense(was) ? itsa::expense(itsa::expense_index(was), false) : was))
      start = static_cast<int>(i);
  shadow_box(k, kPickTop, kPickCol, kPickRows, kPickWidth, 2);
  const int inside = kPickCol + 2, inside_right = inside + kPickWidth - 1;
  SCR95(k, "q");
  SCR120(k, kPickTop + 1, inside, inside_right,
         "INCOME TAX CATEGORY OF " + std::to_string(n) + " " + code_text(r), "");
  SCR120(k, kPickTop + 2, inside, inside_right, "now: " + itsa::category_name(was), "");
  SCR120(k, kPickTop + kPickRows, inside, inside_right, "Enter Take   Esc Leave it as it is", "");
  ListWindow w{static_cast<int>(choices.size()), kPickListRows, 0, start};
  const ListRules rules{.keys = list_moves(true), .scroll = ListScroll::kLeast};
  list_follow(w, rules);
  ListView view;
  view.top = kPickListTop;
  view.row = [&](int i, int row, bool current) {
    SCR95(k, current ? "z" : "q");
    Text t = i < 0 ? Text() : " " + itsa::choice_text(choices[static_cast<std::size_t>(i)]);
    t.resize(kPickWidth - 2, ' ');
    SCR30(k, row, inside + 1, t);
  };
  view.moved = [&k] { set_prompt(k, "Up Down choose the income-tax category, Enter take it"); };
  set_prompt(k, "Up Down choose the income-tax category, Enter take it");
  Text key;
  do key = run_list(k, w, rules, view);
  while (key != kKeyEnter && key != kKeyEsc);
  if (key == kKeyEsc) return "";
  std::uint8_t c = choices[static_cast<std::size_t>(w.current)];
  if (itsa::is_expense(c)) {
    set_prompt(k, itsa::category_name(c) + ": disallowable for income tax [Y/N]?");
    const Text a = INP30(k, "YN~");
    if (a != "Y" && a != "N") return "";
    c = itsa::expense(itsa::expense_index(c), a == "Y");
  }
  refresh_totals(m, n, r);
  r.set_itsa_category(c);
  if (const Text no = store(m, n, r); !no.empty()) return no;
  return "INCOME TAX CATEGORY OF " + std::to_string(n) + " " + code_text(r) + ": " +
         itsa::category_name(c);
}

// The number field on the particulars row, started by the digit typed.
Text go_to(Tabs& m, char digit) {
  int n = 0;
  if (!number_field(m, " Go to nominal number : ", digit, n)) return "";
  if (n < 1 || n > kNominalRecords) return kBadNumber;
  move_to(m, n);
  return "";
}

// The code field on the particulars row, started by the letter typed.
Text find_code(Tabs& m, char letter) {
  Kit& k = m.k;
  const Text label = " Find nominal code : ";
  SCR95(k, "f");
  SCR30(k, kInfoRow, kLineCol, cut(label, kLineWidth));
  k.pending_keys.push_back(letter);
  Text v;
  INP20(k, kEscOnly);
  k.case_mode = 1;
  INP05(k, kInfoRow, kLineCol + static_cast<int>(label.size()), kCodeWidth, v, kCodeTemplate);
  k.case_mode = 0;
  if (k.exit_hot_key != 0 || trim_right(v).empty()) return "";
  const int n = code_owner(m.chart, v, 0);
  if (n == 0) return "NO NOMINAL ACCOUNT HAS THE CODE " + trim_right(v) + "~B~";
  move_to(m, n);
  return "";
}

void list_loop(Tabs& m) {
  Kit& k = m.k;
  const KeyHelpScope key_help(k, kTabsKeys);
  rebuild_view(m);
  draw_body(m);
  set_prompt(k, kListPrompt);
  const ListView view = list_view(m);
  for (;;) {
    const Text key = run_list(k, m.list, kListRules, view, true);
    Text message;
    bool whole_screen = false;
    if (key == kKeyEsc) return;
    if (key == kKeyTab) {
      m.created_only = !m.created_only;
      rebuild_view(m);
      whole_screen = true;
    } else if (key == kKeyEnter) {
      message = edit_account(m, highlighted(m));
      rebuild_view(m);
      whole_screen = true;
    } else if (key == kKeyF2) {
      message = choose_category(m, highlighted(m));
      whole_screen = true;
    } else if (key == kKeyDel) {
      message = delete_account(m, highlighted(m));
      rebuild_view(m);
    } else if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') {
      message = go_to(m, key[0]);
    } else if (key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0]))) {
      message = find_code(m, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
    } else {
      VAR05(k);
    }
    if (whole_screen) {
      draw_body(m);
    } else {
      draw_list(m);
    }
    if (message.empty()) {
      set_prompt(k, kListPrompt);
    } else {
      k.current_prompt = kListPrompt;
      SCR50(k, message);
    }
  }
}

// Opens NOMINAL and VATRATE and reads both tables; false (after telling the
// user) when a file is missing or a read was ignored, so that nothing is
// written over accounts the program could not see.
bool open_and_load(Tabs& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  const Text nominal = company_file_name(s, kNominalStem);
  const Text vatrate = company_file_name(s, kVatRateStem);
  for (const Text& name : {nominal, vatrate}) {
    if (DSK60(k, name) != -1) {
      SCR50(k, "THE FILE " + name + " IS MISSING - Press any key~B~");
      KEY70(k);
      return false;
    }
  }
  const int nf = FIL25(k, nominal, NominalRecord::kSize);
  const int vf = nf > 0 ? FIL25(k, vatrate, VatRateRecord::kSize) : 0;
  s.nominal_file = static_cast<std::int16_t>(nf > 0 ? nf : 0);
  s.vatrate_file = static_cast<std::int16_t>(vf > 0 ? vf : 0);
  bool ok = nf > 0 && vf > 0;
  SCR50(k, "Reading Nominal Code File ....");
  for (int n = 1; ok && n <= kNominalRecords; ++n)
    ok = read_nominal(k, s, n, m.chart[static_cast<std::size_t>(n)]) == 0;
  for (int n = 1; ok && n <= kVatRates; ++n)
    ok = read_vat_rate(k, s, n, m.vats[static_cast<std::size_t>(n)]) == 0;
  if (!ok) {
    SCR50(k, kReadFailed);
    KEY70(k);
  }
  return ok;
}

void run_program(Tabs& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  start_company_program(k, s, kStart);
  m.came_nominal_file = s.nominal_file;
  m.came_vatrate_file = s.vatrate_file;
  m.came_tran_file = s.tran_file;
  m.came_control_file = s.control_file;
  SCR15(k);
  SCR35(k, kTitle, s.company_name, s.heading1, s.heading2, s.run_date);
  SCR05(k, 5, 1, 23, 80, 0);
  if (open_and_load(m)) list_loop(m);
  SCR50(k, "Returning To Main Menu - Please Wait");
  close_all_files(k);
  s.nominal_file = m.came_nominal_file;
  s.vatrate_file = m.came_vatrate_file;
  s.tran_file = m.came_tran_file;
  s.control_file = m.came_control_file;
  TORVCHAN(k, "TORVALEN", s);
}

}  // namespace
}  // namespace tabs

void torvtabs_program(Platform& p) {
  tabs::Tabs m(p);
  tabs::run_program(m);
}

}  // namespace torv
