// SPDX-License-Identifier: GPL-3.0-or-later
// CSV rows and journal transactions from the lines of the books. Amounts are
// kept in pence (64 bits) until they are written.
#include "export/formats.h"

#include "company/defaults.h"
#include "company/vat_return_core.h"
#include "hmrc/vat_api.h"
#include "vat/hmrc_return.h"
#include "records/money_date.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "platform/cp437.h"
#include "services/csv.h"

namespace torv::exporting {
namespace {

// Years 50..99 are 19YY, the rest 20YY: a key in calendar order.
std::int64_t date_key(std::int32_t yymmdd) {
  // 991231 becomes 19991231 and 260105 becomes 20260105, so 1999 sorts before 2026 although its
  // stored number is larger. No date (0) would become 20000000, so callers deal with 0 before they
  // compare keys.
  const int yy = yymmdd / 10000 % 100;
  return std::int64_t{yy >= 50 ? 1900 + yy : 2000 + yy} * 10000 + yymmdd % 10000;
}

bool real_date(std::int32_t yymmdd) {
  // Zero means no date, and more than six digits would be cut down silently by date_key's
  // remainder, so both are refused first.
  if (yymmdd <= 0 || yymmdd > 999999) return false;
  const int month = yymmdd / 100 % 100, day = yymmdd % 100;
  const int year = static_cast<int>(date_key(yymmdd) / 10000);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // The extra day goes to February in leap years: 240229 is real, 230229 is not.
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Stored CP437 bytes as UTF-8; zero bytes are blanks.
std::string utf8(const std::string& cp437) {
  std::string out;
  for (char c : cp437) {
    const auto b = static_cast<std::uint8_t>(c);
    // One stored byte may become several here, so fixed-width fields are trimmed before conversion
    // and not measured after it.
    append_utf8(out, b == 0 ? U' ' : cp437_to_unicode(b));
  }
  return out;
}

// Runs of blanks as one blank, none at either end: journal texts, where two
// blanks would end a field.
std::string single_spaced(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t';
    // Dropping a blank when nothing has been written yet removes the leading ones, and dropping it
    // after another blank collapses a run.
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out.push_back(blank ? ' ' : c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The ASCII letters and digits of `text` as words joined by '-'.
std::string words(const std::string& text) {
  std::string out;
  // Set by any other character and written out only before the next letter or digit, so a run
  // gives one '-' and neither end gets any. "SALES: UK & EU" becomes "SALES-UK-EU".
  bool gap = false;
  for (char c : text) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out.push_back('-');
    gap = false;
    out.push_back(c);
  }
  return out;
}

std::string joined(const std::string& head, const std::string& tail) {
  // An account with an empty name gives "3" rather than "3-".
  return tail.empty() ? head : head + "-" + tail;
}

// Looks up a nominal counted from 1. The result is null for the -1 of an analysed line, for a
// number out of range and for an empty record. The pointer leads into `b` and lasts only as long
// as its records stay in place.
const NominalRecord* nominal_of(const Books& b, int n) {
  if (n < 1 || n >= static_cast<int>(b.nominal.size())) return nullptr;
  const NominalRecord& r = b.nominal[static_cast<std::size_t>(n)];
  return r.empty() ? nullptr : &r;
}

// The short account code in the CSV: position 1 is B1, position 7 is C2.
std::string account_code(int position) {
  return std::string(1, position <= 5 ? 'B' : 'C') + std::to_string(position <= 5 ? position : position - 5);
}

std::string field(char c) { return c == 0 || c == ' ' ? std::string() : std::string(1, c); }

// Both ends count as inside, and 0 leaves an end open. A line without a date is outside as soon as
// there is a start date, but an end date alone does not exclude it.
bool in_period(std::int32_t date, const Period& p) {
  if (p.from != 0 && (date == 0 || date_key(date) < date_key(p.from))) return false;
  if (p.to != 0 && date != 0 && date_key(date) > date_key(p.to)) return false;
  return true;
}

// ---- CSV ----

void csv_row(std::string& out, const std::vector<std::string>& fields) { csv_line(out, fields); }

// ---- journal ----

struct Entry {
  std::string account;
  // Debits are positive and credits negative, so the entries of a transaction must add up to zero.
  std::int64_t pence = 0;
};

// One dated journal transaction, independent of the output form. The two text functions below turn
// it into ledger or beancount, and `key` serves only for sorting.
struct Transaction {
  std::int64_t key = 0;  // date order
  std::string date;      // ISO
  char flag = ' ';       // '*' reconciled, '!' marked, ' ' neither
  std::string code;      // transaction number
  std::string payee;     // UTF-8, single-spaced
  std::vector<std::pair<std::string, std::string>> meta;
  std::vector<Entry> entries;
};

constexpr const char* kOpeningAccount = "Equity:Opening-Balances";
constexpr const char* kVatOutputs = "Liabilities:VAT:Outputs";
constexpr const char* kVatInputs = "Liabilities:VAT:Inputs";
// Takes whatever an analysed line's total and its parts differ by.
constexpr const char* kDifference = "Equity:Analysis-Difference";
// The opening entry's date when the books hold no dated line.
constexpr std::int32_t kNoDate = 101;  // 000101: 2000-01-01

// The postings of one line: the bank or cash account by the line's total,
// each part's net to its nominal account, the VAT by side.
std::vector<Entry> line_entries(const Books& b, const Line& line) {
  // A receipt adds to the bank or cash account and a payment takes from it; the other postings get
  // the opposite sign. A receipt of 115.00 with 15.00 VAT gives +11500, -10000 and -1500, which is
  // zero.
  const std::int64_t sign = line.side == 'R' ? 1 : -1;
  std::vector<Entry> e;
  e.push_back({asset_account(b, line.position), sign * line.record.total});
  std::int64_t parts = 0, vat = 0;
  for (const Posting& p : line.parts) {
    // Widened to 64 bits before the subtraction, so that extreme record values cannot overflow.
    e.push_back({nominal_account(b, p.nominal, line.side), -sign * (std::int64_t{p.total} - p.vat)});
    vat += p.vat;
    parts += p.total;
  }
  // One VAT posting for the whole line, however many parts it has, and none when their VAT cancels
  // out or is zero.
  if (vat != 0) e.push_back({line.side == 'R' ? kVatOutputs : kVatInputs, -sign * vat});
  // Keeps the transaction at zero when the parts miss the total. A payment of 34.50 with parts of
  // 33.00 puts 1.50 here.
  if (parts != line.record.total) e.push_back({kDifference, -sign * (line.record.total - parts)});
  return e;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // The backslash is escaped as well as the quote, since a text ending in one would otherwise
    // escape the closing quote.
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// Account, at least two blanks, the amount right-aligned: both forms read it.
std::string entry_line(const Entry& e) {
  std::string line = "  " + e.account + "  ";
  // Short names are padded so the amounts line up. A long name is left as it is and still has its
  // two blanks before the amount.
  if (line.size() < 56) line.resize(56, ' ');
  std::string amount = decimal(e.pence);
  if (amount.size() < 12) amount.insert(0, 12 - amount.size(), ' ');
  return line + amount + " GBP\n";
}

std::string ledger_text(const Transaction& t) {
  std::string out = t.date;
  // A line that is neither reconciled nor marked gets no flag, which ledger reads as uncleared.
  if (t.flag != ' ') out += std::string(" ") + t.flag;
  if (!t.code.empty()) out += " (" + t.code + ")";
  out += " " + t.payee + "\n";
  for (const auto& [key, value] : t.meta) out += "  ; " + key + ": " + value + "\n";
  for (const Entry& e : t.entries) out += entry_line(e);
  return out + "\n";
}

std::string beancount_text(const Transaction& t) {
  // Beancount wants a flag on each transaction, so a line that is neither reconciled nor marked
  // gets '*' as well. Only '!' sets a line apart in this form.
  std::string out = t.date + " " + (t.flag == '!' ? "!" : "*") + " " + quoted(t.payee) + "\n";
  if (!t.code.empty()) out += "  tran-no: " + quoted(t.code) + "\n";
  for (const auto& [key, value] : t.meta) out += "  " + key + ": " + quoted(value) + "\n";
  for (const Entry& e : t.entries) out += entry_line(e);
  return out + "\n";
}

}  // namespace

std::string iso_date(std::int32_t yymmdd) { return csv_date(yymmdd); }

std::string decimal(std::int64_t pence) { return csv_decimal(pence); }

// One date per line, in the same order as books.lines, so both are read with the same index. A
// line without a real date takes that of the line before it; 0 means there was none to take.
std::vector<std::int32_t> effective_dates(const Books& books) {
  std::vector<std::int32_t> dates;
  std::int32_t carried = 0;
  int position = 0;
  for (const Line& l : books.lines) {
    // A date is not carried over from one account to the next, and an unpresented item has no date
    // but its own.
    if (l.position != position || l.unpresented()) carried = 0;
    position = l.position;
    if (real_date(l.record.date)) carried = l.record.date;
    dates.push_back(carried);
  }
  return dates;
}

// `position` runs from 1, with cash accounts from 6 on, so position 6 becomes Assets:Cash:1. The
// number in the name keeps two accounts with the same name apart.
std::string asset_account(const Books& books, int position) {
  const bool bank = position <= 5;
  const std::string head = std::to_string(bank ? position : position - 5);
  const std::string name = words(utf8(books.accounts[static_cast<std::size_t>(position - 1)].name));
  return std::string(bank ? "Assets:Bank:" : "Assets:Cash:") + joined(head, name);
}

// The record's group decides the branch of the account tree. `side` is used only when the record
// is absent or its group unknown, and then receipts and payments on one nominal land in different
// accounts.
std::string nominal_account(const Books& books, int n, char side) {
  const NominalRecord* r = nominal_of(books, n);
  if (r == nullptr) return side == 'R' ? "Income:Unallocated" : "Expenses:Unallocated";
  static const std::map<std::string, std::string> kGroups = {
      {"TI", "Income:Trading"},      {"OI", "Income:Other"},
      {"TP", "Expenses:Purchases"},  {"EX", "Expenses:Overheads"},
      {"OR", "Equity:Other-Receipts"}, {"OP", "Equity:Other-Payments"}};
  const auto g = kGroups.find(r->group);
  const std::string head = g != kGroups.end() ? g->second
                           : side == 'R'       ? "Income:Unclassified"
                                               : "Expenses:Unclassified";
  // Number, code and description, as in 1-SRS-SALES-UK-EU. The number keeps names unique even when
  // the texts agree.
  return head + ":" + joined(joined(std::to_string(n), words(utf8(r->code))), words(utf8(r->description)));
}

std::string write_csv(const Books& books, const Period& period) {
  std::string out;
  // The order of these names must match the order of the fields in `row` below.
  csv_row(out, {"account", "account_name", "page", "side", "line", "slot", "tran_no", "date",
                "details", "reference", "comment", "nominal", "nominal_code", "nominal_name",
                "gross", "vat", "net", "vat_code", "vat_label", "status", "block"});
  const std::vector<std::int32_t> dates = effective_dates(books);
  for (std::size_t i = 0; i < books.lines.size(); ++i) {
    const Line& l = books.lines[i];
    // The carried date decides whether a line is in the period, but the row shows the stored one.
    // An undated line can thus be selected with its date column empty.
    if (!in_period(dates[i], period)) continue;
    const TranRecord& t = l.record;
    // Writes one row. Slot, details, amounts and codes belong to the line or to one part;
    // everything else is taken from the line and repeats on each of its rows.
    auto row = [&](int slot, const std::string& details, std::int32_t total, std::int32_t vat,
                   int nominal, int vat_code) {
      const NominalRecord* n = nominal_of(books, nominal);
      const bool analysed = nominal == -1;
      // VAT rates are counted from 1. A code outside the table still appears as a number, but with
      // an empty label.
      const VatRateRecord* v =
          vat_code >= 1 && vat_code < static_cast<int>(books.vat.size()) ? &books.vat[static_cast<std::size_t>(vat_code)] : nullptr;
      csv_row(out, {account_code(l.position),
                    utf8(books.accounts[static_cast<std::size_t>(l.position - 1)].name),
                    std::to_string(l.page_no), std::string(1, l.side), std::to_string(l.line_no),
                    std::to_string(slot), utf8(trim_right(t.tran_no)), iso_date(t.date),
                    utf8(details), utf8(trim_right(t.reference)), utf8(trim_right(t.comment)),
                    std::to_string(nominal),
                    analysed ? "***" : n ? utf8(trim_right(n->code)) : "",
                    n ? utf8(trim_right(n->description)) : "",
                    decimal(total), decimal(vat), decimal(std::int64_t{total} - vat),
                    std::to_string(vat_code),
                    analysed ? "***" : v ? utf8(trim_right(v->code)) : "",
                    field(t.status), field(t.block_marker)});
    };
    row(0, trim_right(t.details), t.total, t.vat, t.nominal, t.vat_code);
    // A line that is not analysed also has a part, used for its journal posting. Without this test
    // it would appear twice.
    if (t.analysis_rec > 0)
      for (const Posting& p : l.parts) row(p.slot, p.details, p.total, p.vat, p.nominal, p.vat_code);
  }
  return out;
}

std::string write_journal(const Books& books, const Period& period, Format format) {
  const std::vector<std::int32_t> dates = effective_dates(books);
  // The opening entry stands at the start of the period, or of the books.
  std::int32_t start = period.from;
  if (start == 0) {
    for (std::size_t i = 0; i < books.lines.size(); ++i) {
      if (books.lines[i].unpresented() || dates[i] == 0) continue;
      if (start == 0 || date_key(dates[i]) < date_key(start)) start = dates[i];
    }
  }
  if (start == 0) start = kNoDate;

  std::vector<std::int64_t> opening;
  for (const Account& a : books.accounts) opening.push_back(a.opening);
  std::vector<Transaction> out;
  for (std::size_t i = 0; i < books.lines.size(); ++i) {
    const Line& l = books.lines[i];
    if (l.unpresented()) continue;
    if (!in_period(dates[i], period)) {
      // Before the period: part of the opening balance.
      if (period.from != 0 && (dates[i] == 0 || date_key(dates[i]) < date_key(period.from)))
        opening[static_cast<std::size_t>(l.position - 1)] += (l.side == 'R' ? 1 : -1) * std::int64_t{l.record.total};
      continue;
    }
    Transaction t;
    const std::int32_t date = dates[i] != 0 ? dates[i] : start;
    t.key = date_key(date);
    t.date = iso_date(date);
    t.flag = l.record.status == 'Y' ? '*' : l.record.status == 'M' ? '!' : ' ';
    t.code = words(utf8(l.record.tran_no));
    t.payee = single_spaced(utf8(trim_right(l.record.details)));
    if (t.payee.empty()) t.payee = "-";
    const std::string ref = single_spaced(utf8(trim_right(l.record.reference)));
    const std::string comment = single_spaced(utf8(trim_right(l.record.comment)));
    t.meta.push_back({"page", std::to_string(l.page_no) + (l.side == 'R' ? " receipts" : " payments") +
                                  " line " + std::to_string(l.line_no)});
    if (!ref.empty()) t.meta.push_back({"reference", ref});
    if (!comment.empty()) t.meta.push_back({"comment", comment});
    t.entries = line_entries(books, l);
    out.push_back(std::move(t));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Transaction& a, const Transaction& b) { return a.key < b.key; });

  Transaction open;
  open.date = iso_date(start);
  open.flag = '*';
  open.payee = "Opening balances";
  std::int64_t total = 0;
  for (int position = 1; position <= static_cast<int>(opening.size()); ++position) {
    const std::int64_t o = opening[static_cast<std::size_t>(position - 1)];
    if (o == 0) continue;
    open.entries.push_back({asset_account(books, position), o});
    total += o;
  }
  if (!open.entries.empty()) open.entries.push_back({kOpeningAccount, -total});

  const std::string company = single_spaced(utf8(books.company_name));
  // Every account used is declared (opened) before the first transaction.
  std::set<std::string> accounts;
  for (const Entry& e : open.entries) accounts.insert(e.account);
  for (const Transaction& t : out)
    for (const Entry& e : t.entries) accounts.insert(e.account);
  std::string text;
  if (format == Format::Beancount) {
    text += "option \"title\" " + quoted(company) + "\n";
    text += "option \"operating_currency\" \"GBP\"\n\n";
    for (const std::string& a : accounts) text += open.date + " open " + a + " GBP\n";
    text += "\n";
    if (!open.entries.empty()) text += beancount_text(open);
    for (const Transaction& t : out) text += beancount_text(t);
  } else {
    text += "; " + company + " (company " + std::to_string(books.company) + ")\n\n";
    // The commodity with the form its amounts take, the accounts and the
    // metadata tags, so that a strict reading finds each declared.
    text += "commodity GBP\n    format 1000.00 GBP\n\n";
    for (const std::string& a : accounts) text += "account " + a + "\n";
    text += "\ntag page\ntag reference\ntag comment\n\n";
    if (!open.entries.empty()) text += ledger_text(open);
    for (const Transaction& t : out) text += ledger_text(t);
  }
  return text;
}

namespace {

// The items of the lines dated in the period as they are today, taken by
// the return's own rules as torv03 takes them.
std::vector<vat::ReturnSource> period_sources(const Books& books, const Period& period) {
  std::vector<vat::ReturnSource> items;
  for (const Line& l : books.lines) {
    if (l.unpresented() || !vat::line_counts(l.record, period.from, period.to)) continue;
    const char type = l.position <= 5 ? 'B' : 'C';
    const char number = static_cast<char>('0' + (l.position <= 5 ? l.position : l.position - 5));
    const auto take = [&](const TranRecord& item) {
      items.push_back({l.record.date, l.side, type, number, l.page_no, l.record.tran_no,
                       l.record.reference, item.details, item.nominal, item.total, item.vat,
                       item.vat_code});
    };
    if (l.record.analysis_rec > 0) {
      for (const TranRecord& part : l.analysis)
        if (vat::part_counts(part)) take(part);
    } else {
      take(l.record);
    }
  }
  return items;
}

bool read_filed(const Books& books, vat::FiledBooks& filed, std::string& error) {
  if (const std::string bad = vat::parse_filed(books.vat_filed, filed.filed); !bad.empty()) {
    error = "the books are damaged: VATFILED: " + bad;
    return false;
  }
  if (const std::string bad = vat::parse_late(books.vat_late, static_cast<int>(filed.filed.size()), filed.late);
      !bad.empty()) {
    error = "the books are damaged: VATADJ: " + bad;
    return false;
  }
  return true;
}

}  // namespace

std::string write_vat_return(const Books& books, const Period& period, bool recompute,
                             std::string& error) {
  vat::FiledBooks filed;
  if (!read_filed(books, filed, error)) return "";
  const vat::PeriodStanding st = vat::standing_of(filed, period.from, period.to);
  if (st.matches != 0 && !recompute)
    return vat::filed_return_json(filed.filed[static_cast<std::size_t>(st.matches - 1)], st.matches);
  if (st.overlaps != 0 && st.matches == 0 && !recompute) {
    const vat::FiledReturn& f = filed.filed[static_cast<std::size_t>(st.overlaps - 1)];
    error = "the period overlaps VAT return " + std::to_string(st.overlaps) + " (" +
            format_date(f.from) + " to " + format_date(f.to) + ", filed " + format_date(f.filed_on) +
            ") without matching it; --from " + date_to_ddmmyy(f.from) + " --to " +
            date_to_ddmmyy(f.to) + " gives that return as filed, --recompute today's figures";
    return "";
  }
  // The late adjustments of the return this period is (the next one, or a
  // filed one recomputed).
  const std::vector<vat::ReturnSource> items = period_sources(books, period);
  const int number = st.matches != 0 ? st.matches : st.next ? filed.next_number() : 0;
  const vat::WorkedReturn r = vat::work_out_return(filed, period.from, period.to, number, items, books.nominal);
  const std::vector<vat::ReturnItem> listed = vat::return_items(r, books.nominal, books.vat);
  if (st.overlaps == 0) return vat::return_json(period.from, period.to, r.boxes, listed);
  return vat::recomputed_return_json(r, listed, filed, vat::changed_since_filed(filed, period.from, period.to),
                                     books.nominal, books.vat);
}

std::string write_mtd_vat_body(const Books& books, const Period& period,
                               const std::string& period_key, std::string& error) {
  vat::FiledBooks filed;
  if (!read_filed(books, filed, error)) return "";
  const vat::PeriodStanding st = vat::standing_of(filed, period.from, period.to);
  if (st.matches != 0)
    return hmrc::return_body_json(
               vat::return_body(period_key, filed.filed[static_cast<std::size_t>(st.matches - 1)].boxes)) +
           "\n";
  if (st.overlaps != 0 || !st.next) {
    const int n = st.overlaps != 0 ? st.overlaps : static_cast<int>(filed.filed.size());
    const vat::FiledReturn& f = filed.filed[static_cast<std::size_t>(n - 1)];
    error = "the period " + std::string(st.overlaps != 0 ? "overlaps" : "comes before") + " VAT return " +
            std::to_string(n) + " (" + format_date(f.from) + " to " + format_date(f.to) + ", filed " +
            format_date(f.filed_on) + "): no return for it would be sent";
    return "";
  }
  const vat::WorkedReturn r = vat::work_out_return(filed, period.from, period.to, filed.next_number(),
                                                   period_sources(books, period), books.nominal);
  return hmrc::return_body_json(vat::return_body(period_key, r.boxes)) + "\n";
}

}  // namespace torv::exporting
