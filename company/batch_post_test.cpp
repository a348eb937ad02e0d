// SPDX-License-Identifier: GPL-3.0-or-later
// The statement batch on a seeded company: what it writes is checked in the
// files on the host against figures worked out here (VAT from the gross by
// exact fractions, totals and balances by hand), and a crash at each write
// leaves the books before or after the whole batch.
#include "company/batch_post.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "company/company.h"
#include "company/control.h"
#include "company/defaults.h"
#include "company/pages.h"
#include "company/session.h"
#include "company/test_support.h"
#include "company/vat_filed.h"
#include "company/vat_history.h"
#include "console/screen.h"
#include "services/fault_platform.h"
#include "services/files.h"
#include "services/journal.h"
#include "services/kill_sweep.h"

namespace torv {
namespace {

using testing::read_bytes;
using testing::record;
using testing::TempDir;
using testing::write_bytes;
using Bytes = std::vector<std::uint8_t>;

template <typename R>
Bytes file_of(const std::vector<R>& records) {
  Bytes bytes;
  for (const R& r : records) {
    const auto b = r.pack();
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  return bytes;
}

// VAT in a gross amount by exact fractions, rounded half away from zero:
// gross * rate / (10000 + rate).
std::int32_t vat_by_hand(std::int64_t gross, std::int64_t rate) {
  const std::int64_t num = gross * rate * 2, den = (10000 + rate) * 2;
  return static_cast<std::int32_t>((num + den / 2) / den);
}

constexpr int kSrs = 1, kWages = 201, kTel = 209, kCommission = 446;
const std::vector<std::string> kBookFiles = {"CONTROL.001", "PAGE.001", "TRAN.001", "NOMINAL.001",
                                             "VATADJ.001"};

// A fresh company: default chart and rates, first pages, code 1 at 17.5%
// before 01.12.26 and 15% from then on (its history).
class Batch : public ::testing::Test {
 protected:
  TempDir dir;
  testing::FaultPlatform p{dir.path()};
  SharedState s;

  void SetUp() override {
    p.share_dir = TORV_SHARE;
    std::vector<PageRecord> pages, ups;
    for (int n = 1; n <= kAccountPages; ++n) pages.push_back(default_page(n));
    for (int n = 1; n <= kUnpresentedPages; ++n) ups.push_back(default_unpresented_page(n));
    pages[0].opening_balance = pages[0].closing_balance = 100000;
    write_bytes(dir.file("PAGE.001"), file_of(pages));
    write_bytes(dir.file("UP.001"), file_of(ups));
    write_bytes(dir.file("TRAN.001"), {});
    write_bytes(dir.file("CONTROL.001"), file_of(std::vector{new_control_record("Books", 'C')}));
    std::vector<NominalRecord> chart;
    for (int n = 1; n <= kNominalRecords; ++n) chart.push_back(default_nominal(n));
    write_bytes(dir.file("NOMINAL.001"), file_of(chart));
    std::vector<VatRateRecord> rates;
    for (int n = 1; n <= kVatRates; ++n) rates.push_back(default_vat_rate(n));
    write_bytes(dir.file("VATRATE.001"), file_of(rates));
    std::vector<vat::RateHistory> history(kVatRates);
    history[0].entries = {{0, 1750}, {261201, 1500}};
    write_bytes(dir.file("VATHIST.001"), file_of(history));
    s.data_drive = "C:";
    s.control_drive = "C:";
    set_company_extension(s, 1);
    s.control_rec_count = 3;
  }

  Bytes bytes(const std::string& name) const { return read_bytes(dir.file(name)); }
  template <typename R>
  R disk(const char* name, int rec) const {
    auto b = record(bytes(name), R::kSize, static_cast<std::size_t>(rec));
    b.resize(R::kSize, 0);
    return R::unpack(b.data());
  }
  PageRecord page(int rec) const { return disk<PageRecord>("PAGE.001", rec); }
  TranRecord tran(int rec) const { return disk<TranRecord>("TRAN.001", rec); }
  NominalRecord nominal(int n) const { return disk<NominalRecord>("NOMINAL.001", n); }
  std::map<std::string, Bytes> files() const {
    std::map<std::string, Bytes> out;
    for (const std::string& n : kBookFiles) out[n] = bytes(n);
    return out;
  }

  // Opens the books as torvchck does (control, counters, PAGE and TRAN) and
  // runs `body` on platform `on`.
  RunOutcome on_books(MemoryPlatform& on, const std::function<void(Kit&, SharedState&)>& body) {
    return on.run([&] {
      Kit k(on);
      SCR00(k);
      k.program_name = "TORVCHCK";
      SharedState st = s;
      st.control_file = static_cast<std::int16_t>(FIL25(k, "C:CONTROL.001", 512));
      (void)read_control(k, st, 1);
      const ControlRecord c = ControlRecord::unpack(st.control_record.data());
      st.next_free_page = c.next_free_page;
      st.next_free_tran = c.next_free_tran;
      open_page_files(k, st);
      body(k, st);
      close_all_files(k);
    });
  }
  int post(const std::vector<BatchLine>& lines, BatchPosted& out, MemoryPlatform* on = nullptr) {
    int result = 99;
    const RunOutcome o = on_books(on ? *on : p, [&](Kit& k, SharedState& st) {
      result = post_batch(k, st, 1, lines, true, out);
    });
    EXPECT_FALSE(o.ended) << p.dump_text();
    return result;
  }
};

// Receipts and payments on both sides of page 1: each line's VAT at the rate
// of its code on its date (code 1's history, code 10 for a nominal that
// never asks its VAT), the sides' totals, the closing balance, the nominal
// totals and the line numbers as the page holds them.
TEST_F(Batch, TheBooksEqualAnIndependentCalculation) {
  const std::vector<BatchLine> lines = {
      {261130, 11750, "SHOP TAKINGS", "", kSrs, 1},       // 17.5% before 01.12.26
      {261215, 11500, "SHOP TAKINGS", "", kSrs, 1},       // 15% from then on
      {261216, 1013, "SHOP TAKINGS 2", "R42", kSrs, 1},   // rounds: 132.13..
      {261217, -3450, "BT GROUP PLC", "", kTel, 5},       // 15%
      {261218, -250, "CHARGES", "", kCommission, 9},      // exempt
      {261219, -40000, "WAGES", "", kWages, 1},           // the account's code 10 wins
  };
  BatchPosted out;
  ASSERT_EQ(post(lines, out), 0);
  ASSERT_EQ(out.recs.size(), lines.size());
  EXPECT_EQ(out.new_pages, 0);

  struct Want {
    std::int32_t total, vat;
    std::int16_t code;
    const char* tran_no;
  };
  const Want want[] = {
      {11750, vat_by_hand(11750, 1750), 1, "00001"}, {11500, vat_by_hand(11500, 1500), 1, "00002"},
      {1013, vat_by_hand(1013, 1500), 1, "00003"},   {3450, vat_by_hand(3450, 1500), 5, "00001"},
      {250, 0, 9, "00002"},                           {40000, 0, 10, "00003"},
  };
  ASSERT_EQ(vat_by_hand(11750, 1750), 1750);
  ASSERT_EQ(vat_by_hand(1013, 1500), 132);
  std::int64_t receipts = 0, receipts_vat = 0, payments = 0, payments_vat = 0;
  std::map<int, std::pair<std::int64_t, std::int64_t>> by_nominal;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].details);
    const TranRecord t = tran(out.recs[i]);
    EXPECT_EQ(t.total, want[i].total);
    EXPECT_EQ(t.vat, want[i].vat);
    EXPECT_EQ(t.vat_code, want[i].code);
    EXPECT_EQ(t.tran_no, want[i].tran_no);
    EXPECT_EQ(t.status, 'Y');
    EXPECT_EQ(t.side, lines[i].amount < 0 ? 'P' : 'R');
    EXPECT_EQ(t.page_no, 1);
    EXPECT_EQ(t.date, lines[i].date);
    EXPECT_EQ(trim_right(t.details), lines[i].details);
    EXPECT_EQ(trim_right(t.reference), lines[i].reference);
    (lines[i].amount < 0 ? payments : receipts) += want[i].total;
    (lines[i].amount < 0 ? payments_vat : receipts_vat) += want[i].vat;
    by_nominal[lines[i].nominal].first += want[i].total;
    by_nominal[lines[i].nominal].second += want[i].vat;
  }
  const PageRecord p1 = page(1);
  EXPECT_EQ(p1.receipts_count, 3);
  EXPECT_EQ(p1.payments_count, 3);
  EXPECT_EQ(p1.receipts_total, receipts);
  EXPECT_EQ(p1.receipts_vat, receipts_vat);
  EXPECT_EQ(p1.payments_total, payments);
  EXPECT_EQ(p1.payments_vat, payments_vat);
  EXPECT_EQ(p1.closing_balance, 100000 + receipts - payments);
  EXPECT_EQ(p1.first_date, 261130);
  EXPECT_EQ(p1.last_date, 261219);
  for (const auto& [n, sum] : by_nominal) {
    SCOPED_TRACE(n);
    EXPECT_EQ(nominal(n).total, sum.first);
    EXPECT_EQ(nominal(n).vat, sum.second);
  }
  EXPECT_EQ(disk<ControlRecord>("CONTROL.001", 1).next_free_tran, 7);
}

// A side already holding the most lines a side holds: the page block goes
// on, the line lands on page 2, whose opening balance is page 1's closing.
TEST_F(Batch, AFullSideStartsTheNextPage) {
  const RunOutcome o = on_books(p, [&](Kit& k, SharedState& st) {
    UpdateScope unit(k, st);
    for (int n = 0; n < kMaxLines; ++n) {
      PageSide side;
      ASSERT_EQ(load_side(k, st, 1, 'R', side), 0);
      TranRecord line;
      line.date = 261201;
      line.details = "FILL";
      line.total = 100;
      line.nominal = kSrs;
      line.vat_code = 2;
      ASSERT_EQ(save_line(k, st, side, side.count + 1, false, TranRecord{}, line, nullptr), 0);
    }
    unit.commit();
  });
  ASSERT_FALSE(o.ended) << p.dump_text();
  ASSERT_EQ(page(1).receipts_count, kMaxLines);
  BatchPosted out;
  ASSERT_EQ(post({{261220, -1000, "RENT", "", 205, 9}, {261221, 2000, "SALE", "", kSrs, 2}}, out), 0);
  EXPECT_EQ(out.new_pages, 1);
  const PageRecord p1 = page(1), p2 = page(11);
  EXPECT_EQ(p1.payments_count, 1);
  EXPECT_EQ(p1.closing_balance, 100000 + kMaxLines * 100 - 1000);
  EXPECT_EQ(p1.next_page_rec, 11);
  EXPECT_EQ(p2.page_no, 2);
  EXPECT_EQ(p2.receipts_count, 1);
  EXPECT_EQ(p2.opening_balance, p1.closing_balance);
  EXPECT_EQ(p2.closing_balance, p1.closing_balance + 2000);
  EXPECT_EQ(tran(out.recs[1]).page_no, 2);
  EXPECT_EQ(tran(out.recs[1]).tran_no, "00001");
}

// A batch with one line that cannot be posted writes nothing at all.
TEST_F(Batch, OneLineThatCannotBePostedWritesNothing) {
  struct Case {
    const char* why;
    BatchLine bad;
  } const cases[] = {
      {"no nominal account there", {261220, -500, "X", "", 2, 1}},
      {"a sales account on a payment", {261220, -500, "X", "", kSrs, 1}},
      {"an expense on a receipt", {261220, 500, "X", "", kTel, 1}},
      {"no VAT code", {261220, 500, "X", "", kSrs, 0}},
      {"no date", {0, 500, "X", "", kSrs, 1}},
      {"no amount", {261220, 0, "X", "", kSrs, 1}},
  };
  const auto before = files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BatchPosted out;
    EXPECT_EQ(post({{261219, 1000, "GOOD", "", kSrs, 1}, c.bad}, out), kBadLine);
    EXPECT_EQ(out.bad, 1);
    EXPECT_TRUE(out.recs.empty());
    EXPECT_EQ(files(), before);
  }
}

// Lines dated in a filed VAT period: counted beforehand, and each gets its
// late adjustment as posting writes it; lines after the period get none.
TEST_F(Batch, LinesOfAFiledPeriodGetTheirLateAdjustments) {
  vat::FiledReturn filed;
  filed.from = 261101;
  filed.to = 261130;
  filed.filed_on = 261205;
  write_bytes(dir.file("VATFILED.001"), file_of(std::vector{filed}));
  const std::vector<BatchLine> lines = {{261115, 11750, "LATE SALE", "", kSrs, 1},
                                        {261215, 2300, "SALE", "", kSrs, 1}};
  int filed_lines = -1;
  ASSERT_FALSE(on_books(p, [&](Kit& k, SharedState& st) {
                 filed_lines = lines_in_filed_periods(k, st, lines);
               }).ended);
  EXPECT_EQ(filed_lines, 1);
  BatchPosted out;
  ASSERT_EQ(post(lines, out), 0);
  EXPECT_EQ(out.late, 1);
  const Bytes adj = bytes("VATADJ.001");
  ASSERT_EQ(adj.size(), vat::LateLine::kSize);
  const vat::LateLine late = vat::LateLine::unpack(adj.data());
  EXPECT_EQ(late.kind, 'A');
  EXPECT_EQ(late.date, 261115);
  EXPECT_EQ(late.total, 11750);
  EXPECT_EQ(late.vat, 1750);
  EXPECT_EQ(late.for_return, 2);
  EXPECT_EQ(late.tran_no, "00001");
}

// A crash at each write of a batch: after the start-up's replay the books
// hold all three lines with their totals, or none of them.
TEST_F(Batch, EveryCrashLeavesTheBooksBeforeOrAfterTheWholeBatch) {
  const std::vector<BatchLine> lines = {{261215, 11500, "SALE", "", kSrs, 1},
                                        {261216, -3450, "PHONE", "", kTel, 5},
                                        {261217, 2300, "SALE", "", kSrs, 1}};
  const auto before = files();
  testing::kill_sweep(
      [&] {
        for (const auto& [n, b] : before) {
          if (b.empty()) {
            std::filesystem::remove(dir.file(n));
          } else {
            write_bytes(dir.file(n), b);
          }
        }
        std::filesystem::remove(dir.file("JOURNAL.001"));
        std::filesystem::remove(dir.file("JOURNEW.001"));
      },
      [&](const testing::FaultPlan& plan) {
        testing::FaultPlatform cut(dir.path());
        cut.share_dir = TORV_SHARE;
        cut.arm(plan);
        BatchPosted out;
        const RunOutcome o = on_books(cut, [&](Kit& k, SharedState& st) {
          post_batch(k, st, 1, lines, true, out);
        });
        return testing::crashed(cut, o);
      },
      [&](const testing::CrashPoint&) {
        testing::FaultPlatform fresh(dir.path());
        fresh.share_dir = TORV_SHARE;
        const RunOutcome o = fresh.run([&] {
          Kit k(fresh);
          SCR00(k);
          SharedState st = s;
          EXPECT_EQ(recover_journal(k, st), 0);
        });
        EXPECT_FALSE(o.ended);
        const PageRecord p1 = page(1);
        const bool after = p1.receipts_count == 2;
        EXPECT_EQ(p1.payments_count, after ? 1 : 0);
        EXPECT_EQ(p1.closing_balance, after ? 100000 + 11500 + 2300 - 3450 : 100000);
        EXPECT_EQ(nominal(kSrs).total, after ? 13800 : 0);
        EXPECT_EQ(nominal(kTel).total, after ? 3450 : 0);
        EXPECT_EQ(disk<ControlRecord>("CONTROL.001", 1).next_free_tran, after ? 4 : 1);
        EXPECT_EQ(bytes("TRAN.001").size(), after ? 3 * TranRecord::kSize : 0u);
        EXPECT_FALSE(dir.has("JOURNAL.001"));
        return after;
      });
}

}  // namespace
}  // namespace torv
