// SPDX-License-Identifier: GPL-3.0-or-later
// The bench companies: the maximal company (30,000 lines in 32,754 TRAN
// records), the page stress company (3,276 pages on each of the ten
// accounts, 32,760 PAGE records) and smaller ones for the growth, written as
// record files. Used by report_bench and report_md5.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "company/defaults.h"
#include "records/records.h"

namespace torv::bench {

inline constexpr int kAccounts = 10;
// A company written as its record files.
struct Company {
  std::string dir;
  ControlRecord control = new_control_record("Bench Trading", 'C');
};

template <typename R>
inline void write_file(const std::string& path, const std::vector<R>& records) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const R& r : records) {
    const auto b = r.pack();
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
}

inline TranRecord a_line(int n, char side, int page_no, int nominal, std::int32_t total) {
  TranRecord t;
  const std::string no = std::to_string(n);
  t.tran_no = std::string(5 - std::min<std::size_t>(5, no.size()), '0') + no.substr(0, 5);
  t.date = 260101 + (n % 28);
  t.details = side == 'R' ? "Customer receipt" : "Supplier payment";
  t.comment = "Invoice " + no;
  t.reference = "R" + no;
  t.nominal = static_cast<std::int16_t>(nominal);
  t.total = total;
  t.vat = total / 6;
  t.vat_code = 1;
  t.side = side;
  t.page_no = static_cast<std::int16_t>(page_no);
  return t;
}

// `pages` pages on each of the ten accounts in blocks of ten (record
// (page-1)*10 + account), and `lines` lines spread over the pages of bank
// account 1, receipts and payments alternating; `analysed` of them (every
// 65th from the first) are analysed over six parts. `unpresented` lines of
// last December (cheques and receipts alternating) wait on the unpresented
// page of each bank account.
inline Company make_company(const std::string& dir, int pages, int lines, int analysed,
                            int unpresented = 0) {
  Company c;
  c.dir = dir;
  std::filesystem::create_directories(dir);
  std::vector<PageRecord> page_recs;
  for (int p = 1; p <= pages; ++p) {
    for (int a = 1; a <= kAccounts; ++a) {
      PageRecord pg = default_page(a);
      const int rec = (p - 1) * kAccounts + a;
      pg.page_no = static_cast<std::int16_t>(p);
      pg.prev_page_rec = static_cast<std::int16_t>(p > 1 ? rec - kAccounts : 0);
      pg.next_page_rec = static_cast<std::int16_t>(p < pages ? rec + kAccounts : 0);
      page_recs.push_back(pg);
    }
  }
  std::vector<TranRecord> trans;
  auto append = [&](PageRecord& pg, char side, TranRecord t) {
    std::int16_t& first = side == 'R' ? pg.receipts_first : pg.payments_first;
    std::int16_t& last = side == 'R' ? pg.receipts_last : pg.payments_last;
    std::int16_t& count = side == 'R' ? pg.receipts_count : pg.payments_count;
    t.prev_tran_rec = last;
    trans.push_back(t);
    const auto n = static_cast<std::int16_t>(trans.size());
    if (last != 0) trans[static_cast<std::size_t>(last - 1)].next_tran_rec = n;
    if (first == 0) first = n;
    last = n;
    ++count;
    (side == 'R' ? pg.receipts_total : pg.payments_total) += t.total;
    (side == 'R' ? pg.receipts_vat : pg.payments_vat) += t.vat;
    return n;
  };
  for (int i = 0; i < lines; ++i) {
    const int p = 1 + static_cast<int>(static_cast<long long>(i) * pages / lines);
    PageRecord& pg = page_recs[static_cast<std::size_t>((p - 1) * kAccounts)];
    const char side = i % 2 == 0 ? 'R' : 'P';
    TranRecord t = a_line(i + 1, side, p, side == 'R' ? 1 + i % 9 : 201 + i % 30, 1000 + i % 5000);
    const bool is_analysed = i % 65 == 0 && i / 65 < analysed;
    if (is_analysed) {
      t.nominal = -1;
      t.vat_code = -1;
    }
    const int n = append(pg, side, t);
    if (is_analysed) {
      const auto first = static_cast<std::int16_t>(trans.size() + 1);
      trans[static_cast<std::size_t>(n - 1)].analysis_rec = first;
      for (int k = 0; k < 6; ++k) {
        TranRecord part = a_line(i + 1, side, p, side == 'R' ? 1 + k : 201 + k, t.total / 6);
        part.analysis_rec = -1;
        part.next_tran_rec = k < 5 ? static_cast<std::int16_t>(first + k + 1) : 0;
        trans.push_back(part);
      }
    }
  }
  std::vector<PageRecord> ups;
  for (int n = 1; n <= kUnpresentedPages; ++n) ups.push_back(default_unpresented_page(n));
  for (int b = 0; b < kUnpresentedPages; ++b)
    for (int j = 0; j < unpresented; ++j) {
      const char side = j % 2 == 0 ? 'P' : 'R';
      TranRecord t = a_line(90000 + b * 100 + j, side, 9999, side == 'R' ? 1 : 201 + j % 30,
                            2500 + 100 * j);
      t.date = 251201 + j % 28;
      append(ups[static_cast<std::size_t>(b)], side, t);
    }
  // Balances carried from page to page.
  for (int a = 1; a <= kAccounts; ++a) {
    std::int32_t balance = 100000 * a;
    for (int p = 1; p <= pages; ++p) {
      PageRecord& pg = page_recs[static_cast<std::size_t>((p - 1) * kAccounts + a - 1)];
      pg.opening_balance = balance;
      pg.closing_balance = balance + pg.receipts_total - pg.payments_total;
      balance = pg.closing_balance;
    }
  }
  c.control.next_free_page = static_cast<std::int16_t>(page_recs.size() + 1);
  c.control.next_free_tran = static_cast<std::int16_t>(trans.size() + 1);
  std::vector<NominalRecord> nominal;
  for (int n = 1; n <= kNominalRecords; ++n) nominal.push_back(default_nominal(n));
  std::vector<VatRateRecord> vat;
  for (int n = 1; n <= kVatRates; ++n) vat.push_back(default_vat_rate(n));
  write_file(dir + "/CONTROL.001", std::vector{c.control});
  write_file(dir + "/NOMINAL.001", nominal);
  write_file(dir + "/VATRATE.001", vat);
  write_file(dir + "/PAGE.001", page_recs);
  write_file(dir + "/UP.001", ups);
  write_file(dir + "/TRAN.001", trans);
  return c;
}


struct Size {
  const char* name;
  int pages, lines, analysed;
};
// 30,000 lines, 459 of them analysed: 30,000 + 459 * 6 = 32,754 TRAN records.
// 3,276 pages a account: 32,760 PAGE records, a line on each page's sides.
inline constexpr Size kSizes[] = {
    {"maximal", 40, 30000, 459},
    {"maximal_tenth", 4, 3000, 46},
    {"stress", 3276, 6552, 0},
    {"stress_tenth", 328, 656, 0},
};

inline std::string bench_root() {
  char tmpl[] = "/tmp/torv_bench_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp/torv_bench";
}


}  // namespace torv::bench
