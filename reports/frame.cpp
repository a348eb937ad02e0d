// SPDX-License-Identifier: GPL-3.0-or-later
// The report program's frame: start-up from the hand-over, the company's
// files and tables, the choice of report by selector, the hand-back; and
// the routines every report shares.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "company/company.h"
#include "company/control.h"
#include "company/nominal.h"
#include "company/pages.h"
#include "company/session.h"
#include "company/start.h"
#include "console/screen.h"
#include "records/money_date.h"
#include "reports/report_run.h"
#include "reports/reports.h"
#include "services/chain.h"
#include "services/files.h"
#include "services/program.h"
#include "services/report_engine.h"

namespace torv {
namespace reports {

AccountSlot& slot(ReportRun& r, int position) {
  return position <= kBankAccounts ? r.s.bank[static_cast<std::size_t>(position - 1)]
                                   : r.s.cash[static_cast<std::size_t>(position - 6)];
}

Text printable(const Text& stored) {
  Text t = stored;
  std::replace(t.begin(), t.end(), '\0', ' ');
  return t;
}

void append_printable(Text& line, std::string_view stored) {
  const std::size_t at = line.size();
  line += stored;
  // Eight bytes at a time: most stored texts are blank padded, so most
  // blocks hold no zero byte and are passed over whole.
  char* p = line.data() + at;
  char* const end = line.data() + line.size();
  for (; end - p >= 8; p += 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if (((v - 0x0101010101010101ULL) & ~v & 0x8080808080808080ULL) == 0) continue;
    for (int i = 0; i < 8; ++i)
      if (p[i] == '\0') p[i] = ' ';
  }
  for (; p < end; ++p)
    if (*p == '\0') *p = ' ';
}

namespace {
// The code of a table entry as stored: "***" for -1, blanks outside 1..count.
template <typename Table>
std::string_view table_code(const Table& table, int n) {
  if (n == -1) return "***";
  if (n < 1 || n >= static_cast<int>(table.size())) return "   ";
  return table[static_cast<std::size_t>(n)].code;
}
}  // namespace

std::string_view nominal_code_stored(const ReportRun& r, int n) { return table_code(r.nominal, n); }

std::string_view vat_label_stored(const ReportRun& r, int n) { return table_code(r.vat, n); }

void append_nominal_code(Text& line, const ReportRun& r, int n) {
  append_printable(line, nominal_code_stored(r, n));
}

void append_vat_label(Text& line, const ReportRun& r, int n) {
  append_printable(line, vat_label_stored(r, n));
}

Text nominal_code(const ReportRun& r, int n) {
  Text t;
  append_nominal_code(t, r, n);
  return t;
}

Text vat_label(const ReportRun& r, int n) {
  Text t;
  append_vat_label(t, r, n);
  return t;
}

Text money(std::int64_t pence, int width) {
  Text t;
  append_money(t, pence, width);
  return t;
}

std::size_t put_money(char* out, std::int64_t pence, int width) {
  // The form of format_money, built in place for any 64-bit amount: a report
  // writes several on every line.
  if (width < 1) return 0;
  const std::uint64_t a =
      pence < 0 ? 0 - static_cast<std::uint64_t>(pence) : static_cast<std::uint64_t>(pence);
  // Its length: the digits (at least "0.00"), the point and the sign.
  std::size_t digits = 3;
  for (std::uint64_t t = a / 1000; t != 0; t /= 10) ++digits;
  const std::size_t len = digits + 1 + (pence < 0 ? 1 : 0);
  const std::size_t w = static_cast<std::size_t>(width);
  if (len > w) {
    const std::size_t n = std::min<std::size_t>(w, 9);
    std::memcpy(out, "<TOO BIG>", n);
    return n;
  }
  if (w == 10)
    std::memcpy(out, "          ", 10);  // the width of every amount column
  else
    std::memset(out, ' ', w - len);
  if (a <= 0xFFFFFFFFu)
    write_amount(out + w, static_cast<std::uint32_t>(a));
  else
    write_amount(out + w, a);
  if (pence < 0) out[w - len] = '-';
  return w;
}

void append_money(Text& line, std::int64_t pence, int width) {
  if (width < 1) return;
  const std::size_t at = line.size();
  line.resize(at + static_cast<std::size_t>(width));
  line.resize(at + put_money(line.data() + at, pence, width));
}

void put_date(char* out, std::int32_t yymmdd) {
  if (yymmdd == 0) {
    std::memset(out, ' ', 8);
    return;
  }
  // YYMMDD of the magnitude's last six digits, shown DD.MM.YY.
  const std::uint32_t u = static_cast<std::uint32_t>(yymmdd);
  const std::uint32_t m = (yymmdd < 0 ? 0u - u : u) % 1000000u;
  put_two_digits(out, m % 100);
  out[2] = '.';
  put_two_digits(out + 3, m / 100 % 100);
  out[5] = '.';
  put_two_digits(out + 6, m / 10000);
}

void append_date(Text& line, std::int32_t yymmdd) {
  const std::size_t at = line.size();
  line.resize(at + 8);
  put_date(line.data() + at, yymmdd);
}

Text money(double pence, int width) {
  const double whole = std::trunc(pence);
  // Far beyond any column: shown as too big rather than converted.
  if (!(std::fabs(whole) < 9e17)) return right(Text("<TOO BIG>").substr(0, static_cast<std::size_t>(std::max(width, 0))), width);
  return money(static_cast<std::int64_t>(whole), width);
}

Text with_blank(std::int64_t n) { return n < 0 ? std::to_string(n) : " " + std::to_string(n); }

void put(Text& line, int col, const Text& text) {
  const std::size_t at = static_cast<std::size_t>(col - 1);
  if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
  line.replace(at, text.size(), text);
}

void put_printable(Text& line, int col, const Text& stored) {
  put(line, col, stored);
  const auto from = line.begin() + col - 1;
  std::replace(from, from + static_cast<std::ptrdiff_t>(stored.size()), '\0', ' ');
}

Text right(const Text& text, int width) {
  const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
  if (text.size() >= w) return text.substr(text.size() - w);
  return Text(w - text.size(), ' ') + text;
}

Text upper(Text text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

Text company_heading(const ReportRun& r) {
  return trim_right(Text(r.s.control_record.begin(), r.s.control_record.begin() + 30));
}

void page_range(ReportRun& r, int position, int& first, int& last) {
  const AccountSlot& a = slot(r, position);
  const int current = r.summary[static_cast<std::size_t>(position)].current_page;
  if (a.range == 'A') {
    first = 1;
    last = current;
  } else if (a.range == 'C') {
    first = last = current;
  } else {
    // "S", and any other mode written elsewhere, is a specific range.
    first = std::max(1, static_cast<int>(a.first_page));
    last = a.last_page == 0 ? current : a.last_page;
  }
}

namespace {
// Reads `count` records of file `file` whole into `image`, unless the copy
// there is still as the file: true when it is kept as it was.
bool read_image(ReportRun& r, int file, int count, RecordBytes& image, BookImage::Kept& kept) {
  if (kept.whole && kept.records == count && kept.writes == r.k.record_writes) return true;
  const bool whole = read_records(r.k, file, 1, count, image) == 0;
  kept = {whole && !r.k.read_only, count, r.k.record_writes};
  return false;
}
}  // namespace

void read_books(ReportRun& r, bool lines) {
  BookImage& b = r.books;
  if (!read_image(r, r.s.page_file, std::max(r.s.next_free_page - 1, 0), b.pages, b.pages_kept))
    b.chain = {};
  if (lines) {
    read_image(r, r.s.tran_file, std::max<int>(r.s.next_free_tran, 0), b.trans, b.trans_kept);
  } else {
    b.trans.clear();
    b.trans_kept = {};
  }
}


namespace {
// The bytes of PAGE record `rec`: in the image, or for a number that is not
// one of the file's records there, as read_page gives it (which stops the
// program) packed into `room`.
const std::uint8_t* page_bytes(ReportRun& r, int rec,
                               std::array<std::uint8_t, PageRecord::kSize>& room) {
  if (const std::uint8_t* b = page_in_image(r, rec)) return b;
  PageRecord out;
  (void)read_page(r.k, r.s, rec, out);  // after Ignore the empty page
  room = out.pack();
  return room.data();
}
}  // namespace

PageRecord page_at(ReportRun& r, int rec) {
  std::array<std::uint8_t, PageRecord::kSize> room;
  return PageRecord::unpack(page_bytes(r, rec, room));
}

PageRecord::Links page_links_at(ReportRun& r, int rec) {
  std::array<std::uint8_t, PageRecord::kSize> room;
  return PageRecord::links(page_bytes(r, rec, room));
}

namespace {
// Where TRAN record `rec` is in the image, nullptr outside 1 .. next_free_tran.
const std::uint8_t* tran_bytes(const ReportRun& r, int rec) {
  const std::size_t at = static_cast<std::size_t>(rec - 1) * TranRecord::kSize;
  if (rec < 1 || rec > r.s.next_free_tran || at + TranRecord::kSize > r.books.trans.size())
    return nullptr;
  return r.books.trans.data() + at;
}
}  // namespace

TranRecord line_at(const ReportRun& r, int rec) {
  const std::uint8_t* b = tran_bytes(r, rec);
  return b ? TranRecord::unpack(b) : TranRecord{};
}

void line_at(const ReportRun& r, int rec, TranRecord& into) {
  if (const std::uint8_t* b = tran_bytes(r, rec))
    TranRecord::unpack(b, into);
  else
    into = TranRecord{};
}

TranRecord::Figures figures_at(const ReportRun& r, int rec) {
  const std::uint8_t* b = tran_bytes(r, rec);
  return b ? TranRecord::figures(b) : TranRecord::Figures{};
}



bool find_account_page(ReportRun& r, int position, int page_no, PageRecord& out) {
  if (page_no < 1 || page_no > kMaxRecordNo) return false;
  BookImage::Chain& c = chain_of(r, position);
  const auto at = static_cast<std::size_t>(page_no);
  if (const int rec = at < c.rec_of.size() ? c.rec_of[at] : 0; rec != 0) {
    out = page_at(r, rec);
    return true;
  }
  while (walking(r, c)) {
    std::array<std::uint8_t, PageRecord::kSize> room;
    const std::uint8_t* bytes = page_bytes(r, c.next_rec, room);
    const PageRecord::Links p = PageRecord::links(bytes);
    take(c, p);
    if (p.page_no == page_no) {
      out = PageRecord::unpack(bytes);
      return true;
    }
  }
  return false;
}

void open_output(ReportRun& r, const Text& report) {
  select_print_output(r.k, r.s.printout_dest != 0, report_file(r.s, report));
}

bool cancelled(ReportRun& r) { return PRN05(r.k).cancelled; }

bool double_in_effect(ReportRun& r) {
  const ReportEngine& e = PRN05(r.k);
  return e.printer.double_available && e.output_file != 0;
}

void keep_together(ReportRun& r, int lines) { PRN05(r.k).keep_together = lines; }

// Centred lines ("~C~" first) are composed here, as the headings are by the engine.
void print(ReportRun& r, const Text& line) {
  if (line.rfind("~C~", 0) == 0)
    PrintLine(r.k, CentreTitle(r.k, line));
  else
    PrintLine(r.k, line);
}

void print_title(ReportRun& r, const Text& title) {
  keep_together(r, 2);
  print(r, "~DN~" + title + "~DF~");
  const std::size_t n = title.size() * (PRN05(r.k).printer.double_available ? 2 : 1);
  print(r, Text(n, '-'));
  print(r, "");
}

void print_total_line(ReportRun& r, const Text& label, double amount) {
  CsvRow(r.k, {"", "", "", label, csv_amount(amount)});
  keep_together(r, 3);
  print(r, Text(50, ' ') + Text(20, '-'));
  Text line(kLineWidth, ' ');
  put(line, 1, label);
  put(line, 61, money(amount, 10));
  print(r, line);
  print(r, Text(60, ' ') + Text(10, '-'));
  print(r, "");
}

void print_banner(ReportRun& r, const Text& label, char fill, double value) {
  CsvRow(r.k, {"", "", "", label, csv_amount(value)});
  const Text amount = money(value, 10);
  keep_together(r, 4);
  print(r, "");
  print(r, Text(kLineWidth, fill));
  const int len = static_cast<int>(label.size());
  const int gap = double_in_effect(r) ? 70 - 2 * len : 70 - len;
  print(r, "~DN~" + label + "~DF~" + Text(static_cast<std::size_t>(std::max(gap, 0)), ' ') + amount);
  print(r, Text(kLineWidth, fill));
  print(r, "");
}

namespace {

std::int16_t open_file(Kit& k, const Text& name, int length) {
  const int n = FIL25(k, name, length);
  return static_cast<std::int16_t>(n > 0 ? n : 0);
}

void open_files(ReportRun& r) {
  SharedState& s = r.s;
  s.control_file = open_file(r.k, s.control_drive + kControlStem + s.extension_text,
                             ControlRecord::kSize);
  open_page_files(r.k, s);
  s.nominal_file = open_file(r.k, company_file_name(s, "NOMINAL"), NominalRecord::kSize);
  s.vatrate_file = open_file(r.k, company_file_name(s, "VATRATE"), VatRateRecord::kSize);
}

// Reads a table file whole; after an ignored read error every entry stays empty.
template <typename Record, std::size_t N>
void load_table(ReportRun& r, int file, std::array<Record, N>& table) {
  RecordBytes image;
  if (read_records(r.k, file, 1, static_cast<int>(N - 1), image) < 0) return;
  // Into the entries as they are: their texts keep their room.
  for (std::size_t n = 1; n < N; ++n) Record::unpack(image.data() + (n - 1) * Record::kSize, table[n]);
}

void load_tables(ReportRun& r) {
  SCR50(r.k, "Reading Nominal Code File ....");
  load_table(r, r.s.nominal_file, r.nominal);
  SCR50(r.k, "Reading VAT Rate File ....");
  load_table(r, r.s.vatrate_file, r.vat);
}

[[noreturn]] void hand_back(ReportRun& r) { return_to_menu(r.k, r.s); }

}  // namespace
}  // namespace reports

void torv01_program(Platform& p) {
  using namespace reports;
  ReportRun r(p);
  Kit& k = r.k;
  start_company_program(k, r.s, {.name = "TORV01", .setup = report_setup()});

  open_files(r);
  load_tables(r);
  SCR95(k, "o");

  const Text& sel = r.s.selector;
  if (sel == "4") {
    run_selection(r, Variant::CashBook);
  } else if (sel == "2") {
    run_selection(r, Variant::ItemsBroughtForward);
  } else if (sel == "N1") {
    run_selection(r, Variant::NominalSummary);
  } else if (sel == "N2") {
    print_code_list(r);
  } else if (sel == "N3") {
    run_selection(r, Variant::TrialBalance);
  } else if (sel == kAuditTrailSelector) {
    run_audit_trail(r);
  }
  hand_back(r);
}

}  // namespace torv
