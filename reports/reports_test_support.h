// SPDX-License-Identifier: GPL-3.0-or-later
// Scenario fixture for the report program's tests: a company seeded on the
// memory platform (control record, nominal and VAT tables, pages, UP pages
// and lines written as records), runs of torv01 with the block the main
// menu hands over, and the printed lines.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "company/company.h"
#include "company/defaults.h"
#include "company/test_support.h"
#include "platform/memory/memory_platform.h"
#include "records/records.h"
#include "records/shared_state.h"
#include "reports/reports.h"
#include "services/printed_test_support.h"

namespace torv::reports_testing {

class ReportSuite : public ::testing::Test {
 protected:
  testing::TempDir books;
  MemoryPlatform p{books.path()};
  ControlRecord control = new_control_record("Acme Trading", 'C');
  std::vector<NominalRecord> nominal;  // index n-1 is nominal n
  std::vector<VatRateRecord> vat;
  std::vector<PageRecord> pages;       // PAGE records 1..
  std::vector<PageRecord> ups;         // UP records 1..5
  std::vector<TranRecord> trans;       // TRAN records 1..
  std::string run_date = "20.12.26";
  std::string printer_code = "1";
  std::int16_t printout_dest = -1;     // printer

  void SetUp() override {
    p.share_dir = TORV_SHARE;
    for (int n = 1; n <= kNominalRecords; ++n) nominal.push_back(default_nominal(n));
    for (int n = 1; n <= kVatRates; ++n) vat.push_back(default_vat_rate(n));
    for (int n = 1; n <= kAccountPages; ++n) pages.push_back(default_page(n));
    for (int n = 1; n <= kUnpresentedPages; ++n) ups.push_back(default_unpresented_page(n));
  }

  // ---- building the books ----
  NominalRecord& nom(int n) { return nominal.at(static_cast<std::size_t>(n - 1)); }
  NominalRecord make_nominal(const char* code, const char* group, const char* description,
                             int vat_rate, char automatic = 'N') {
    NominalRecord r;
    r.code = code;
    r.group = group;
    r.description = description;
    r.vat_rate = static_cast<std::int16_t>(vat_rate);
    r.fixed = 'N';
    r.automatic = automatic;
    return r;
  }
  void clear_chart() {
    for (auto& r : nominal) r = NominalRecord{};
  }
  AccountSlot& acct(int position) {
    return position <= 5 ? control.bank[static_cast<std::size_t>(position - 1)]
                         : control.cash[static_cast<std::size_t>(position - 6)];
  }
  PageRecord& page(int rec) { return rec < 0 ? ups.at(static_cast<std::size_t>(-rec - 1))
                                             : pages.at(static_cast<std::size_t>(rec - 1)); }

  // A further page after the last one of the account at `position`; returns
  // its PAGE record number. Its opening balance is the previous closing.
  int add_page(int position) {
    int rec = position;
    while (page(rec).next_page_rec != 0) rec = page(rec).next_page_rec;
    PageRecord np = default_page(position);
    np.page_no = static_cast<std::int16_t>(page(rec).page_no + 1);
    np.opening_balance = np.closing_balance = page(rec).closing_balance;
    np.prev_page_rec = static_cast<std::int16_t>(rec);
    pages.push_back(np);
    const int new_rec = static_cast<int>(pages.size());
    page(rec).next_page_rec = static_cast<std::int16_t>(new_rec);
    return new_rec;
  }

  static TranRecord line(const char* tran_no, std::int32_t date, const char* details,
                         int nominal_no, std::int32_t total, std::int32_t vat_amount,
                         int vat_code = 1, const char* reference = "") {
    TranRecord t;
    t.tran_no = tran_no;
    t.date = date;
    t.details = details;
    t.nominal = static_cast<std::int16_t>(nominal_no);
    t.total = total;
    t.vat = vat_amount;
    t.vat_code = static_cast<std::int16_t>(vat_code);
    if (*reference) t.reference = reference;
    return t;
  }

  // Appends a line to side 'R' or 'P' of page `rec` (negative: UP record),
  // with its links and the page's counts and totals; returns its TRAN number.
  int add_line(int rec, char side, TranRecord t) {
    PageRecord& pg = page(rec);
    std::int16_t& first = side == 'R' ? pg.receipts_first : pg.payments_first;
    std::int16_t& last = side == 'R' ? pg.receipts_last : pg.payments_last;
    std::int16_t& count = side == 'R' ? pg.receipts_count : pg.payments_count;
    t.side = side;
    t.page_no = rec < 0 ? 9999 : pg.page_no;
    t.prev_tran_rec = last;
    t.next_tran_rec = 0;
    trans.push_back(t);
    const auto n = static_cast<std::int16_t>(trans.size());
    if (last != 0) trans.at(static_cast<std::size_t>(last - 1)).next_tran_rec = n;
    if (first == 0) first = n;
    last = n;
    ++count;
    if (side == 'R') {
      pg.receipts_total += t.total;
      pg.receipts_vat += t.vat;
    } else {
      pg.payments_total += t.total;
      pg.payments_vat += t.vat;
    }
    pg.closing_balance = pg.opening_balance - pg.payments_total + pg.receipts_total;
    return n;
  }

  // An analysed line over `parts` (up to six; the rest of the block empty).
  int add_analysed(int rec, char side, TranRecord t, const std::vector<TranRecord>& parts) {
    t.nominal = -1;
    t.vat_code = -1;
    const int n = add_line(rec, side, t);
    const auto first = static_cast<std::int16_t>(trans.size() + 1);
    trans.at(static_cast<std::size_t>(n - 1)).analysis_rec = first;
    for (int i = 0; i < 6; ++i) {
      TranRecord a = i < static_cast<int>(parts.size()) ? parts[static_cast<std::size_t>(i)]
                                                        : TranRecord{};
      a.analysis_rec = -1;
      a.next_tran_rec = i < 5 ? static_cast<std::int16_t>(first + i + 1) : 0;
      trans.push_back(a);
    }
    return n;
  }

  // ---- running ----
  template <typename R>
  static std::vector<std::uint8_t> file_of(const std::vector<R>& records) {
    std::vector<std::uint8_t> bytes;
    for (const R& r : records) {
      const auto b = r.pack();
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
  }

  void write_books() {
    control.next_free_page = static_cast<std::int16_t>(pages.size() + 1);
    control.next_free_tran = static_cast<std::int16_t>(trans.size() + 1);
    testing::write_bytes(books.file("CONTROL.001"), file_of(std::vector{control}));
    testing::write_bytes(books.file("NOMINAL.001"), file_of(nominal));
    testing::write_bytes(books.file("VATRATE.001"), file_of(vat));
    testing::write_bytes(books.file("PAGE.001"), file_of(pages));
    testing::write_bytes(books.file("UP.001"), file_of(ups));
    testing::write_bytes(books.file("TRAN.001"), file_of(trans));
  }

  // The block the main menu hands over for `selector`.
  SharedState menu_state(const std::string& selector) {
    SharedState s;
    s.started = "Y";
    s.selector = selector;
    set_company_extension(s, 1);
    s.data_drive = s.control_drive = "C:";
    const auto c = control.pack();
    std::copy(c.begin(), c.end(), s.control_record.begin());
    s.bank = control.bank;
    s.cash = control.cash;
    s.control_rec_no = 1;
    s.control_rec_count = 3;
    s.next_free_page = control.next_free_page;
    s.next_free_tran = control.next_free_tran;
    s.receipts_nominal = control.receipts_nominal;
    s.payments_nominal = control.payments_nominal;
    s.company_name = "Acme Trading";
    s.heading1 = heading_text1();
    s.heading2 = heading_text2();
    s.run_date = run_date;
    s.auto_printer_test = "N";
    s.auto_number_lock = "N";
    s.printer_code = printer_code;
    s.screen_type = "C";
    s.printout_dest = printout_dest;
    return s;
  }

  RunOutcome run(const std::string& selector) {
    write_books();
    p.incoming_block = pack_shared_state(menu_state(selector));
    return p.run([&] { torv01_program(p); });
  }

  // A key typed when the program next waits (not one the print's Esc check
  // would take while lines are going out).
  void later(const std::string& key) { p.advance(0.01).keys(key); }

  // The printed lines of every sheet (line and page ends checked, then removed).
  std::vector<std::string> printed_lines() const { return testing::printed_lines(p.printed); }
  std::string printed_text() const { return p.printed; }

  ControlRecord control_on_disk() const {
    auto b = testing::read_bytes(books.file("CONTROL.001"));
    b.resize(ControlRecord::kSize, 0);
    return ControlRecord::unpack(b.data());
  }
};

// Index of the first line equal to `text` at or after `from`; -1 if none.
inline int find_line(const std::vector<std::string>& lines, const std::string& text,
                     std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i] == text) return static_cast<int>(i);
  return -1;
}

// A line of blanks with texts placed at 1-based columns, trailing blanks
// removed as the printer receives it.
inline std::string at(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string line;
  for (const auto& [col, text] : parts) {
    const std::size_t c = static_cast<std::size_t>(col - 1);
    if (line.size() < c + text.size()) line.resize(c + text.size(), ' ');
    line.replace(c, text.size(), text);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace torv::reports_testing
