// SPDX-License-Identifier: GPL-3.0-or-later
// The audit-trail report: the filter screen, the change log read and its
// chain checked, and each change matched printed through the report engine
// (printer, screen, PDF, text or CSV).
#include "reports/audit_trail.h"

#include <algorithm>
#include <ctime>

#include "company/change_log.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text.h"
#include "records/money_date.h"
#include "reports/report_run.h"
#include "services/csv.h"
#include "services/report_engine.h"

namespace torv::reports {

namespace {

bool digits_only(const Text& t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A typed DDMMYY as YYYYMMDD (the log began this century); 0 when not a date.
std::int32_t full_date(const Text& ddmmyy) {
  const std::int32_t d = parse_date(ddmmyy);
  return d == 0 ? 0 : 20000000 + d;
}

struct UtcTime {
  std::int32_t date = 0;  // YYYYMMDD
  Text text;              // "04.01.27 21:30:05"
};

UtcTime utc(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  UtcTime u;
  if (::gmtime_r(&t, &tm) == nullptr) return u;
  u.date = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
  char b[32];
  std::strftime(b, sizeof b, "%d.%m.%y %H:%M:%S", &tm);
  u.text = b;
  return u;
}

Text base_name(const Text& file) {
  const auto colon = file.find(':');
  return colon == Text::npos ? file : file.substr(colon + 1);
}

// A cash-book line's record in the log, unpacked.
TranRecord line_of(const std::vector<std::uint8_t>& bytes) {
  return TranRecord::unpack(bytes.data());
}

bool holds(const TranRecord& t, const AuditFilter& f) {
  if (f.account_type != 0 && (t.account_type != f.account_type || t.account_no != f.account_no))
    return false;
  if (f.page != 0 && t.page_no != f.page) return false;
  if (f.nominal != 0 && t.nominal != f.nominal) return false;
  return true;
}

// The line was taken out by this record's write: it kept its place with
// page 0 (a part of an analysed line: its mark -2).
bool deleted_by(const TranRecord& before, const TranRecord& after) {
  if (before.analysis_rec == -1) return after.analysis_rec == -2;
  return before.page_no != 0 && after.page_no == 0;
}

}  // namespace

bool is_cash_book_record(const ChangeRecord& c) {
  return c.after.size() == TranRecord::kSize && base_name(c.file).rfind("TRAN.", 0) == 0;
}

bool read_audit_form(const AuditForm& f, AuditFilter& out, int& field, Text& why,
                     const std::function<int(const Text&)>& code_of) {
  out = AuditFilter{};
  const Text from = trimmed(f.date_from), to = trimmed(f.date_to);
  if (!from.empty() && (out.from = full_date(from)) == 0) {
    field = 0;
    why = "The first date is not a date: type it as DDMMYY";
    return false;
  }
  if (!to.empty() && (out.to = full_date(to)) == 0) {
    field = 1;
    why = "The last date is not a date: type it as DDMMYY";
    return false;
  }
  if (out.from != 0 && out.to != 0 && out.to < out.from) {
    field = 1;
    why = "The last date is before the first";
    return false;
  }
  const Text account = upper(trimmed(f.account));
  if (!account.empty()) {
    if (account.size() != 2 || (account[0] != 'B' && account[0] != 'C') || account[1] < '1' ||
        account[1] > '5') {
      field = 2;
      why = "The account is B1 to B5 (bank) or C1 to C5 (cash)";
      return false;
    }
    out.account_type = account[0];
    out.account_no = account[1];
  }
  const Text page = trimmed(f.page);
  if (!page.empty()) {
    if (!digits_only(page) || page.size() > 4 || std::stoi(page) < 1) {
      field = 3;
      why = "The page is a number from 1 to 9999";
      return false;
    }
    out.page = std::stoi(page);
  }
  const Text nominal = upper(trimmed(f.nominal));
  if (!nominal.empty()) {
    const int n = digits_only(nominal) && nominal.size() <= 3 ? std::stoi(nominal) : code_of(nominal);
    if (n < 1 || n > kNominalCount) {
      field = 4;
      why = "No nominal account has that number or code";
      return false;
    }
    out.nominal = n;
  }
  out.kind = upper(trimmed(f.kind));
  out.user = upper(trimmed(f.user));
  return true;
}

bool audit_entry_matches(const ChangeEntry& e, const AuditFilter& f) {
  const std::int32_t day = utc(e.time).date;
  if (f.from != 0 && day < f.from) return false;
  if (f.to != 0 && day > f.to) return false;
  if (!f.kind.empty() && upper(e.kind).find(f.kind) == Text::npos) return false;
  if (!f.user.empty() && upper(e.user) != f.user) return false;
  if (f.account_type == 0 && f.page == 0 && f.nominal == 0) return true;
  for (const ChangeRecord& c : e.records) {
    if (!is_cash_book_record(c)) continue;
    if (holds(line_of(c.after), f)) return true;
    if (c.before && holds(line_of(*c.before), f)) return true;
  }
  return false;
}

namespace {

// ---- the filter screen ----

constexpr int kBoxTop = 7, kBoxLeft = 12, kBoxRows = 12, kBoxWidth = 56;
constexpr int kFieldCol = 40;
constexpr int kFields = 7;

struct Field {
  int row, col, width;
  const char* tmpl;  // nullptr: any text that shows
  const char* prompt;
};

const Field kForm[kFields] = {
    {kBoxTop + 2, kFieldCol, 6, "{0}", "The first date, as DDMMYY (blank: from the first change)"},
    {kBoxTop + 2, kFieldCol + 11, 6, "{0}", "The last date, as DDMMYY (blank: to the last change)"},
    {kBoxTop + 3, kFieldCol, 2, "BCbc12345", "The account: B1 to B5 or C1 to C5 (blank: any)"},
    {kBoxTop + 4, kFieldCol, 4, "{0}", "The page number (blank: any page)"},
    {kBoxTop + 5, kFieldCol, 3, nullptr, "The nominal account's number or code (blank: any)"},
    {kBoxTop + 6, kFieldCol, 14, nullptr, "Text the kind of change holds, e.g. delete (blank: any)"},
    {kBoxTop + 7, kFieldCol, 14, nullptr, "The user's login name (blank: any user)"},
};

Text& value_of(AuditForm& f, int i) {
  Text* v[kFields] = {&f.date_from, &f.date_to, &f.account, &f.page,
                      &f.nominal,   &f.kind,    &f.user};
  return *v[i];
}

void draw_form(ReportRun& r, const AuditForm& f) {
  Kit& k = r.k;
  SCR05(k, 5, 1, 23, 80, 0);
  SCR35(k, "AUDIT TRAIL REPORT", r.s.company_name, r.s.heading1, r.s.heading2, r.s.run_date);
  SCR85(k, "q", 0, 3, 0, 7);
  SCR85(k, "r", 8, 0, 7, 0);
  SCR85(k, "k", 0, 3, 0, 7);
  shadow_box(k, kBoxTop, kBoxLeft, kBoxRows, kBoxWidth, 2);
  SCR95(k, "q");
  SCR30(k, kBoxTop, kBoxLeft + 14, " C H A N G E S   T O   P R I N T ");
  SCR30(k, kBoxTop + 2, kBoxLeft + 3, "Dates from");
  SCR30(k, kBoxTop + 2, kFieldCol + 8, "to");
  SCR30(k, kBoxTop + 3, kBoxLeft + 3, "Account (B1..B5, C1..C5)");
  SCR30(k, kBoxTop + 4, kBoxLeft + 3, "Page");
  SCR30(k, kBoxTop + 5, kBoxLeft + 3, "Nominal account");
  SCR30(k, kBoxTop + 6, kBoxLeft + 3, "Kind of change");
  SCR30(k, kBoxTop + 7, kBoxLeft + 3, "User");
  SCR30(k, kBoxTop + 9, kBoxLeft + 3, "Blank is all. <CR> next, on the last prints;");
  SCR30(k, kBoxTop + 10, kBoxLeft + 3, "[Up] back; [Esc] back to the menu");
  SCR95(k, "k");
  AuditForm shown = f;
  for (int i = 0; i < kFields; ++i)
    SCR30(k, kForm[i].row, kForm[i].col, cut(value_of(shown, i), static_cast<std::size_t>(kForm[i].width)));
}

int code_number(const ReportRun& r, const Text& code) {
  for (int n = 1; n <= kNominalCount; ++n) {
    const NominalRecord& a = r.nominal[static_cast<std::size_t>(n)];
    if (!a.empty() && upper(trim_right(a.code)) == code) return n;
  }
  return 0;
}

// The form's fields in turn; false on Esc.
bool ask_form(ReportRun& r, AuditForm& f, AuditFilter& filter) {
  Kit& k = r.k;
  draw_form(r, f);
  int i = 0;
  for (;;) {
    const Field& fl = kForm[i];
    set_prompt(k, fl.prompt);
    INP20(k, "YY");
    Text v = value_of(f, i);
    if (i == 2) k.case_mode = 1;
    INP05(k, fl.row, fl.col, fl.width, v, fl.tmpl ? fl.tmpl : free_text_template());
    k.case_mode = 0;
    if (k.exit_hot_key == 1) return false;
    SCR95(k, "k");
    if (k.exit_hot_key == 2) {
      SCR30(k, fl.row, fl.col, cut(value_of(f, i), static_cast<std::size_t>(fl.width)));
      i = std::max(i - 1, 0);
      continue;
    }
    value_of(f, i) = trimmed(v);
    SCR30(k, fl.row, fl.col, cut(value_of(f, i), static_cast<std::size_t>(fl.width)));
    if (++i < kFields) continue;
    int bad = 0;
    Text why;
    if (read_audit_form(f, filter, bad, why, [&](const Text& code) { return code_number(r, code); }))
      return true;
    SCR50(k, why + "~B~");
    VAR25(k, -2);
    i = bad;
  }
}

// ---- the printout ----

Text where_of(const TranRecord& t) {
  if (t.analysis_rec == -1 || t.analysis_rec == -2) return "part of an analysed line";
  Text w;
  if (t.account_type == 'B' || t.account_type == 'C') w = Text(1, t.account_type) + Text(1, t.account_no) + " ";
  w += t.page_no == 9999 ? Text("unpresented items") : "page " + std::to_string(t.page_no);
  if (t.side == 'R') w += " receipts";
  if (t.side == 'P') w += " payments";
  return w;
}

Text mark_of(const TranRecord& t) {
  Text m;
  m += t.status == 'Y' || t.status == 'M' ? t.status : ' ';
  m += t.block_marker == 'B' || t.block_marker == 'E' ? t.block_marker : ' ';
  return m;
}

// "   before DD.MM.YY details reference nom gross vat code mark": 80 columns.
Text line_text(const ReportRun& r, const char* label, const TranRecord& t) {
  Text line = Text("   ") + label;
  line.resize(10, ' ');
  append_date(line, t.date);
  line += ' ';
  append_printable(line, t.details);
  line += ' ';
  append_printable(line, t.reference);
  line += ' ';
  append_nominal_code(line, r, t.nominal);
  append_money(line, std::int64_t{t.total}, 10);
  append_money(line, std::int64_t{t.vat}, 10);
  line += ' ';
  append_vat_label(line, r, t.vat_code);
  line += ' ';
  line += mark_of(t);
  return line;
}

struct EntryHead {
  Text seq, time;
};

void csv_line(ReportRun& r, const ChangeEntry& e, const EntryHead& h, const ChangeRecord& c,
              const Text& state, const TranRecord* t) {
  if (!CsvWanted(r.k)) return;
  std::vector<Text> row{h.seq, h.time, e.user, e.terminal, e.program, e.kind,
                        c.file, std::to_string(c.record), state};
  if (t != nullptr) {
    const Text account = t->account_type == 'B' || t->account_type == 'C'
                             ? Text(1, t->account_type) + Text(1, t->account_no) : Text();
    row.insert(row.end(),
               {account, std::to_string(t->page_no), Text(t->side == 'R' || t->side == 'P' ? 1 : 0, t->side),
                csv_date(t->date), printable(t->details), printable(t->reference),
                std::to_string(t->nominal), nominal_code(r, t->nominal), csv_amount(t->total),
                csv_amount(t->vat), vat_label(r, t->vat_code), trimmed(mark_of(*t))});
  } else {
    row.resize(21);
  }
  CsvRow(r.k, row);
}

void print_record(ReportRun& r, const ChangeEntry& e, const EntryHead& h, const ChangeRecord& c) {
  const Text place = "  " + c.file + " record " + std::to_string(c.record);
  if (!is_cash_book_record(c)) {
    print(r, place + (c.before ? "" : " (new)"));
    csv_line(r, e, h, c, c.before ? "changed" : "new", nullptr);
    return;
  }
  const TranRecord after = line_of(c.after);
  if (!c.before) {
    keep_together(r, 3);
    print(r, place + ": " + where_of(after));
    print(r, "   before (new)");
    print(r, line_text(r, "after", after));
    csv_line(r, e, h, c, "new", &after);
    return;
  }
  const TranRecord before = line_of(*c.before);
  const bool deleted = deleted_by(before, after);
  keep_together(r, 3);
  print(r, place + ": " + where_of(before));
  const Text then = line_text(r, "before", before);
  if (deleted || then.substr(10) != line_text(r, "after", after).substr(10)) print(r, then);
  csv_line(r, e, h, c, "before", &before);
  if (deleted) {
    print(r, "   after  (deleted)");
    csv_line(r, e, h, c, "deleted", nullptr);
  } else {
    // A line whose links alone changed (its neighbour saved or deleted)
    // shows once.
    const Text now = line_text(r, "after", after);
    if (then.substr(10) == now.substr(10))
      print(r, "   same   " + now.substr(10));
    else
      print(r, now);
    csv_line(r, e, h, c, "after", &after);
  }
}

void print_entry(ReportRun& r, const ChangeEntry& e) {
  const EntryHead h{std::to_string(e.seq), utc(e.time).text};
  Text head = right(h.seq, 6) + "  " + h.time + "  " + e.user + " " + e.terminal + "  " + e.program +
              "  " + e.kind;
  keep_together(r, 2);
  print(r, printable(head));
  if (e.records.empty()) {
    print(r, "  (no records: files replaced whole)");
    if (CsvWanted(r.k)) {
      std::vector<Text> row{h.seq, h.time, e.user, e.terminal, e.program, e.kind};
      row.resize(21);
      CsvRow(r.k, row);
    }
  }
  for (const ChangeRecord& c : e.records) print_record(r, e, h, c);
  print(r, "");
}

Text filter_text(const AuditForm& f) {
  Text t;
  auto add = [&](const Text& label, const Text& v) {
    if (v.empty()) return;
    t += (t.empty() ? "" : ", ") + label + v;
  };
  add("from ", f.date_from);
  add("to ", f.date_to);
  add("account ", upper(f.account));
  add("page ", f.page);
  add("nominal ", upper(f.nominal));
  add("kind ", f.kind);
  add("user ", f.user);
  return t.empty() ? Text("~C~Every change") : "~C~Changes " + t;
}

void print_report(ReportRun& r, const AuditForm& form, const AuditFilter& filter,
                  const ChangeLogReading& reading) {
  Kit& k = r.k;
  SCR50(k, "Printing Audit Trail - Please Wait");
  open_output(r, "Audit Trail");
  ReportEngine& e = PRN05(k);
  e.heading_count = 8;
  e.heading[1] = "~C~" + company_heading(r);
  e.heading[2] = r.s.run_date + Text(72, ' ');
  e.heading[3] = "~C~AUDIT TRAIL";
  e.heading[4] = filter_text(form);
  e.heading[5] = Text(kLineWidth, '-');
  e.heading[6] = "   No.  Date     Time (UTC)  User, terminal, program and kind of change";
  e.heading[7] = "          Date     Details              Reference Nom     Gross       VAT Cd  Mk";
  e.heading[8] = Text(kLineWidth, '-');
  StartPrintRun(k);
  CsvRow(k, {"seq", "time", "user", "terminal", "program", "kind", "file", "record", "state",
             "account", "page", "side", "date", "details", "reference", "nominal", "code",
             "gross", "vat", "vat code", "mark"});
  int shown = 0;
  for (const ChangeEntry& entry : reading.entries) {
    if (cancelled(r)) break;
    if (!audit_entry_matches(entry, filter)) continue;
    print_entry(r, entry);
    ++shown;
  }
  if (!cancelled(r) && shown == 0) print(r, "No change matches the choices.");
  if (!cancelled(r) && !reading.fault.empty()) {
    const Text said = change_log_break(r.s, reading);
    print(r, "");
    print(r, said);
    if (CsvWanted(k)) {
      std::vector<Text> row(21);
      row[6] = change_log_name(r.s);
      row[8] = "break";
      row[13] = said;
      CsvRow(k, row);
    }
  }
  EndPrintRun(k);
}

}  // namespace

void run_audit_trail(ReportRun& r) {
  Kit& k = r.k;
  std::string failure;
  const ChangeLogReading reading = check_company_change_log(*k.p, r.s, failure);
  if (!failure.empty()) {
    SCR50(k, "The change log cannot be read: " + failure + "~B~");
    VAR25(k, -2);
    return;
  }
  if (reading.entries.empty() && reading.fault.empty()) {
    SCR50(k, "No changes are recorded yet~B~");
    VAR25(k, -2);
    return;
  }
  AuditForm form;
  AuditFilter filter;
  k.hot_keys[1] = {kKeyEsc, false};
  k.hot_keys[2] = {kKeyUp, false};
  while (ask_form(r, form, filter)) print_report(r, form, filter, reading);
}

}  // namespace torv::reports
