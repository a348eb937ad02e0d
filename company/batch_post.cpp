// SPDX-License-Identifier: GPL-3.0-or-later
// The statement batch: lines checked whole before the first write, then
// saved one after another through the page store inside one update unit,
// with their nominal postings and late adjustments, and the caller's own
// writes last.
#include "company/batch_post.h"

#include <climits>
#include <cstdlib>
#include <exception>
#include <map>

#include "company/nominal.h"
#include "company/pages.h"
#include "company/tran_no.h"
#include "company/vat_content.h"
#include "console/text.h"
#include "services/files.h"
#include "services/journal.h"

namespace torv {
namespace {

constexpr int kVatNeverAsked = 10;  // a nominal whose lines take VAT code 10

// Opens `stem` as *file when it is not open; closes it again on the way out.
class OpenedFile {
 public:
  OpenedFile(Kit& k, SharedState& s, std::int16_t& file, const char* stem, std::size_t length)
      : k_(k), file_(file) {
    if (file_ != 0) return;
    const int n = FIL25(k, company_file_name(s, stem), static_cast<int>(length));
    if (n > 0) {
      file_ = static_cast<std::int16_t>(n);
      opened_ = true;
    } else {
      error_ = n < 0 ? n : 0;
    }
  }
  ~OpenedFile() {
    // A program stop unwinding through here (the in-memory platform's) closes nothing.
    if (!opened_ || std::uncaught_exceptions() > 0) return;
    int n = file_;
    FIL30(k_, n);
    file_ = 0;
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  int error() const { return error_; }

 private:
  Kit& k_;
  std::int16_t& file_;
  bool opened_ = false;
  int error_ = 0;
};

void post_to_nominal(Kit& k, SharedState& s, int n, std::int32_t total, std::int32_t vat,
                     int& err) {
  NominalRecord r;
  if (const int got = read_nominal(k, s, n, r); got < 0) {
    if (err == 0) err = got;
    return;
  }
  r.total = static_cast<std::int32_t>(std::int64_t{r.total} + total);
  r.vat = static_cast<std::int32_t>(std::int64_t{r.vat} + vat);
  if (const int put = write_nominal(k, s, n, r); put < 0 && err == 0) err = put;
}

}  // namespace

int read_batch_tables(Kit& k, SharedState& s, BatchTables& out) {
  out = BatchTables{};
  const OpenedFile nominal(k, s, s.nominal_file, "NOMINAL", NominalRecord::kSize);
  const OpenedFile rates(k, s, s.vatrate_file, "VATRATE", VatRateRecord::kSize);
  if (nominal.error() < 0) return nominal.error();
  if (rates.error() < 0) return rates.error();
  for (int n = 1; n <= kBatchNominals; ++n)
    if (const int r = read_nominal(k, s, n, out.nominals[static_cast<std::size_t>(n)]); r < 0) return r;
  for (int n = 1; n <= kBatchVatCodes; ++n)
    if (const int r = read_vat_rate(k, s, n, out.vats[static_cast<std::size_t>(n)]); r < 0) return r;
  // A damaged history leaves every code at its current rate, as in posting.
  if (!vat::read_histories(k, s, out.history).empty()) out.history = vat::RateHistories{};
  return 0;
}

bool nominal_takes_side(const BatchTables& t, int n, char side) {
  if (n < 1 || n > kBatchNominals) return false;
  const NominalRecord& r = t.nominals[static_cast<std::size_t>(n)];
  if (r.empty()) return false;
  const Text allowed = side == 'R' ? "TIOIOR" : "TPOPEX";
  return allowed.find(r.group) != Text::npos;
}

TranRecord batch_record(const BatchTables& t, const BatchLine& l) {
  TranRecord line;
  line.date = l.date;
  line.details = padded(l.details, 20);
  line.total = static_cast<std::int32_t>(std::llabs(l.amount));
  line.nominal = l.nominal;
  line.vat_code = l.vat_code;
  if (l.nominal >= 1 && l.nominal <= kBatchNominals &&
      t.nominals[static_cast<std::size_t>(l.nominal)].vat_rate == kVatNeverAsked)
    line.vat_code = kVatNeverAsked;
  if (line.vat_code >= 1 && line.vat_code <= kBatchVatCodes) {
    const auto c = static_cast<std::size_t>(line.vat_code);
    line.vat = vat::vat_content(line.total, vat::rate_on(t.history[c], t.vats[c].rate, l.date));
  }
  line.reference = padded(l.reference, 9);
  line.comment = Text(30, ' ');
  return line;
}

Text batch_refusal(const BatchTables& t, const BatchLine& l) {
  if (l.date == 0) return "no date";
  if (l.amount == 0) return "no amount";
  if (std::llabs(l.amount) > INT32_MAX) return "the amount is too large";
  if (l.vat_code < 1 || l.vat_code > kBatchVatCodes) return "no VAT code";
  const char side = l.amount < 0 ? 'P' : 'R';
  if (!nominal_takes_side(t, l.nominal, side))
    return l.nominal >= 1 && l.nominal <= kBatchNominals &&
                   !t.nominals[static_cast<std::size_t>(l.nominal)].empty()
               ? Text(side == 'R' ? "the account is for payments only" : "the account is for receipts only")
               : Text("no nominal account");
  return "";
}

int lines_in_filed_periods(Kit& k, const SharedState& s, const std::vector<BatchLine>& lines) {
  vat::FiledBooks books;
  if (!vat::read_filed_books(k, s, books).empty()) return 0;
  int n = 0;
  for (const BatchLine& l : lines)
    if (books.period_of(l.date) != 0) ++n;
  return n;
}

int post_batch(Kit& k, SharedState& s, int account, const std::vector<BatchLine>& lines,
               bool reconciled, BatchPosted& out, const std::function<void()>& also) {
  out = BatchPosted{};
  const OpenedFile nominal(k, s, s.nominal_file, "NOMINAL", NominalRecord::kSize);
  if (nominal.error() < 0) return nominal.error();
  BatchTables tables;
  if (const int r = read_batch_tables(k, s, tables); r < 0) return r;

  // Every line checked, and the room and the nominal sums, before any write.
  std::vector<TranRecord> records;
  std::map<int, std::pair<std::int64_t, std::int64_t>> sums;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!batch_refusal(tables, lines[i]).empty()) {
      out.bad = static_cast<int>(i);
      return kBadLine;
    }
    records.push_back(batch_record(tables, lines[i]));
    auto& sum = sums[records.back().nominal];
    sum.first += records.back().total;
    sum.second += records.back().vat;
  }
  if (!tran_room(s, static_cast<int>(lines.size()))) return kNoRoom;
  for (const auto& [n, sum] : sums) {
    const NominalRecord& r = tables.nominals[static_cast<std::size_t>(n)];
    if (r.total + sum.first > INT32_MAX || r.total + sum.first < INT32_MIN ||
        r.vat + sum.second > INT32_MAX || r.vat + sum.second < INT32_MIN)
      return kTooLarge;
  }
  vat::FiledBooks books;
  // Damaged files of the returns filed: the lines go ahead, the VAT return reports the damage.
  const bool filed_known = vat::read_filed_books(k, s, books).empty();

  const std::int16_t next_page = s.next_free_page, next_tran = s.next_free_tran;
  int result = 0;
  bool committed = false;
  {
    UpdateScope unit(k, s, "batch posting");
    int page_rec = 0, page_no = 0;
    result = find_last_page(k, s, account, page_rec, page_no);
    std::array<PageSide, 2> sides{};
    const auto load = [&] {
      for (int i = 0; i < 2; ++i)
        if (const int r = load_side(k, s, page_rec, i == 0 ? 'R' : 'P', sides[static_cast<std::size_t>(i)]);
            r < 0 && result == 0)
          result = r;
    };
    if (result == 0 && page_rec != 0) load();
    if (page_rec == 0 && result == 0) result = kNoRoom;
    int late_first = static_cast<int>(books.late.size()) + 1;
    for (std::size_t i = 0; i < records.size() && result == 0; ++i) {
      TranRecord line = records[i];
      const char side = lines[i].amount < 0 ? 'P' : 'R';
      PageSide* ps = &sides[side == 'R' ? 0 : 1];
      if (ps->count >= kMaxLines) {
        int new_rec = 0;
        if ((result = new_page_block(k, s, page_rec, new_rec)) != 0) break;
        page_rec = new_rec;
        page_no = s.last_page_no;
        ++out.new_pages;
        load();
        if (result != 0) break;
      }
      TranRecord above;
      if (ps->last != 0 && read_tran(k, s, ps->last, above) < 0) above = TranRecord{};
      line.tran_no = next_tran_no(ps->last != 0 ? above.tran_no : Text());
      if (reconciled) line.status = 'Y';
      std::vector<vat::LateLine> late;
      if (filed_known && books.period_of(line.date) != 0) {
        const vat::LineSide where{'B', static_cast<char>('0' + account), static_cast<std::int16_t>(page_no), side};
        const TranRecord none;
        late = vat::late_lines_for(books, where, &none, {}, &line, {});
      }
      int posted = 0;
      const int r = save_line(k, s, *ps, ps->count + 1, false, TranRecord{}, line, nullptr, [&] {
        post_to_nominal(k, s, line.nominal, line.total, line.vat, posted);
        if (!late.empty()) {
          if (const int w = vat::append_late(k, s, late_first, late); w < 0 && posted == 0) posted = w;
        }
      });
      if (r != 0 || posted != 0) {
        result = r != 0 ? r : posted;
        break;
      }
      late_first += static_cast<int>(late.size());
      out.late += static_cast<int>(late.size());
      out.recs.push_back(ps->last);
    }
    if (result == 0) {
      if (also) also();
      committed = true;
      result = unit.commit();
    }
  }
  if (!committed) {
    // Left uncommitted, the unit dropped every write: the counters go back too.
    s.next_free_page = next_page;
    s.next_free_tran = next_tran;
    out.recs.clear();
    out.new_pages = out.late = 0;
  }
  return result;
}

}  // namespace torv
