#include "vat/report.h"

#include <algorithm>

#include "company/money_date.h"
#include "company/pages.h"
#include "console/screen.h"
#include "services/report_engine.h"

namespace torv::vat {

std::int32_t date_order(std::int32_t yymmdd) {
  const std::int32_t yy = (yymmdd / 10000) % 100;
  return ((yy >= 50 ? 1900 : 2000) + yy) * 10000 + yymmdd % 10000;
}

bool DateRange::contains(std::int32_t date) const {
  if (all()) return true;
  if (date == 0) return false;
  const std::int32_t d = date_order(date);
  if (from != 0 && d < date_order(from)) return false;
  if (to != 0 && d > date_order(to)) return false;
  return true;
}

std::int64_t VatTotals::vat_outputs() const {
  std::int64_t v = 0;
  for (const RateTotals& t : rate) v += t.out_vat;
  return v;
}

std::int64_t VatTotals::vat_inputs() const {
  std::int64_t v = 0;
  for (const RateTotals& t : rate) v += t.in_vat;
  return v;
}

namespace {

bool all_zero(const Text& t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c == '\0'; });
}

}  // namespace

void gather_vat(Kit& k, SharedState& s, const DateRange& range, VatTotals& totals,
                std::vector<DetailItem>* detail) {
  totals = VatTotals{};
  if (detail) detail->clear();
  auto take = [&](const PageRecord& page, const TranRecord& line, const TranRecord& item,
                  char side) {
    const bool coded = item.vat_code >= 1 && item.vat_code <= kVatRates;
    RateTotals& t = totals.rate[static_cast<std::size_t>(coded ? item.vat_code : kNoCodeRow)];
    if (side == 'R') {
      t.out_gross += item.total;
      t.out_vat += item.vat;
    } else {
      t.in_gross += item.total;
      t.in_vat += item.vat;
    }
    ++t.items;
    if (detail)
      detail->push_back({line.date, page.account_type, page.account_no, page.page_no, side,
                         item.details, item.total, item.vat, item.vat_code});
  };

  for (int position = 1; position <= kStoreAccounts; ++position) {
    int rec = position;
    // The chain is followed only within the file, and no further than the
    // file has records (a chain that loops ends).
    for (int steps = 0; rec >= 1 && rec < s.next_free_page && steps < s.next_free_page; ++steps) {
      PageRecord page;
      if (read_page(k, s, rec, page) != 0) break;
      for (const char side : {'R', 'P'}) {
        int line_rec = side == 'R' ? page.receipts_first : page.payments_first;
        const int count = side == 'R' ? page.receipts_count : page.payments_count;
        for (int i = 0; i < count && line_rec != 0; ++i) {
          TranRecord line;
          read_tran(k, s, line_rec, line);
          if (line.page_no != 0 && range.contains(line.date)) {
            if (line.analysis_rec > 0) {
              AnalysisBlock block;
              read_analysis(k, s, line.analysis_rec, block);
              for (const TranRecord& part : block)
                if (!all_zero(part.details)) take(page, line, part, side);
            } else {
              take(page, line, line, side);
            }
          }
          line_rec = line.next_tran_rec;
        }
      }
      rec = page.next_page_rec;
    }
  }
}

namespace {

constexpr int kWidth = 80;

// Pence in `width` characters by the money form; sums wider than 32 bits
// keep the same form.
Text money(std::int64_t pence, int width) {
  const std::int64_t a = pence < 0 ? -pence : pence;
  Text t = std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
  if (pence < 0) t = "-" + t;
  if (static_cast<int>(t.size()) > width) t = Text("<TOO BIG>").substr(0, static_cast<std::size_t>(width));
  return Text(static_cast<std::size_t>(width) - t.size(), ' ') + t;
}

Text right(const Text& t, std::size_t width) {
  return t.size() >= width ? t : Text(width - t.size(), ' ') + t;
}

void put(Text& line, int col, const Text& text) {
  const std::size_t at = static_cast<std::size_t>(col - 1);
  if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
  line.replace(at, text.size(), text);
}

Text range_title(const DateRange& r) {
  if (r.all()) return "ALL DATES";
  if (r.to == 0) return "LINES DATED FROM " + format_date(r.from);
  if (r.from == 0) return "LINES DATED UP TO " + format_date(r.to);
  return "LINES DATED " + format_date(r.from) + " TO " + format_date(r.to);
}

// Summary columns: rate number, code, rate, description, then gross, VAT
// and net, each 14 wide, ending in columns 49, 64 and 79.
constexpr int kGrossCol = 36, kVatCol = 51, kNetCol = 66, kAmountWidth = 14;

class VatPrint {
 public:
  VatPrint(Kit& k, SharedState& s, const RateTable& rates, const DateRange& range)
      : k_(k), s_(s), rates_(rates), range_(range), e_(PRN05(k)) {}

  void run(bool with_detail) {
    std::vector<DetailItem> items;
    gather_vat(k_, s_, range_, totals_, with_detail ? &items : nullptr);
    select_print_output(k_, s_.printout_dest != 0);
    StartPrintRun(k_);
    const Text company = trim_right(Text(s_.control_record.begin(), s_.control_record.begin() + 30));
    e_.heading_count = 7;
    e_.heading[1] = "~C~" + company;
    e_.heading[2] = s_.run_date + Text(72, ' ');
    e_.heading[3] = "~C~VAT REPORT";
    e_.heading[4] = "~C~" + range_title(range_);
    e_.heading[5] = Text(kWidth, '-');
    e_.heading[7] = Text(kWidth, '-');
    if (with_detail) {
      print_detail(items);
      new_page();
    }
    print_summary();
    EndPrintRun(k_);
  }

 private:
  Kit& k_;
  SharedState& s_;
  const RateTable& rates_;
  const DateRange& range_;
  ReportEngine& e_;
  VatTotals totals_;

  bool stopped() const { return e_.cancelled; }
  void print(const Text& line) { PrintLine(k_, CentreTitle(k_, line)); }

  // The next line starts a page (with the headings then in force), unless
  // nothing has been printed on the current one yet.
  void new_page() { NewPage(k_); }

  Text code_label(int n) const {
    if (n < 1 || n > kVatRates) return "---";
    return shown_text(rates_[static_cast<std::size_t>(n)].code, kCodeWidth);
  }

  void print_detail(const std::vector<DetailItem>& items) {
    Text h(kWidth, ' ');
    put(h, 1, "DATE     S ACC PAGE DETAILS");
    put(h, 41, right("GROSS", 13));
    put(h, 55, right("VAT", 13));
    put(h, 69, "CODE");
    e_.heading[6] = trim_right(h);
    std::int64_t out_gross = 0, out_vat = 0, in_gross = 0, in_vat = 0;
    for (const DetailItem& d : items) {
      if (stopped()) return;
      Text line(kWidth, ' ');
      put(line, 1, format_date(d.date));
      put(line, 10, Text(1, d.side));
      put(line, 12, Text{d.account_type, d.account_no});
      put(line, 15, right(std::to_string(d.page_no), 4));
      put(line, 20, shown_text(d.details, 20));
      put(line, 41, money(d.total, 13));
      put(line, 55, money(d.vat, 13));
      put(line, 69, code_label(d.vat_code));
      put(line, 73, right(std::to_string(d.vat_code), 2));
      print(trim_right(line));
      (d.side == 'R' ? out_gross : in_gross) += d.total;
      (d.side == 'R' ? out_vat : in_vat) += d.vat;
    }
    if (items.empty()) print("NO LINES FALL WITHIN THE DATES OF THIS REPORT");
    e_.keep_together = 4;
    print("");
    Text rule(kWidth, ' ');
    put(rule, 41, Text(27, '-'));
    print(trim_right(rule));
    for (const bool outputs : {true, false}) {
      Text t(kWidth, ' ');
      put(t, 1, outputs ? "TOTAL OF RECEIPTS LISTED" : "TOTAL OF PAYMENTS LISTED");
      put(t, 41, money(outputs ? out_gross : in_gross, 13));
      put(t, 55, money(outputs ? out_vat : in_vat, 13));
      print(trim_right(t));
    }
  }

  Text amounts_line(const Text& left, std::int64_t gross, std::int64_t vat) const {
    Text line(kWidth, ' ');
    put(line, 1, left);
    put(line, kGrossCol, money(gross, kAmountWidth));
    put(line, kVatCol, money(vat, kAmountWidth));
    put(line, kNetCol, money(gross - vat, kAmountWidth));
    return trim_right(line);
  }

  void print_side(bool outputs) {
    print(outputs ? "OUTPUTS (RECEIPTS)" : "INPUTS (PAYMENTS)");
    print("");
    std::int64_t gross = 0, vat = 0;
    for (int n = 1; n <= kNoCodeRow && !stopped(); ++n) {
      const RateTotals& t = totals_.rate[static_cast<std::size_t>(n)];
      const std::int64_t g = outputs ? t.out_gross : t.in_gross;
      const std::int64_t v = outputs ? t.out_vat : t.in_vat;
      gross += g;
      vat += v;
      Text left(35, ' ');
      if (n == kNoCodeRow) {
        // Only when some line carries no valid code: its amounts still count.
        if (g == 0 && v == 0) continue;
        put(left, 1, "    ---  NO VALID VAT CODE");
      } else {
        const VatRateRecord& r = rates_[static_cast<std::size_t>(n)];
        put(left, 1, right(std::to_string(n), 3));
        put(left, 6, shown_text(r.code, kCodeWidth));
        put(left, 11, right(rate_text(r.rate), 5) + "%");
        put(left, 20, shown_text(r.description, kDescriptionWidth));
      }
      print(amounts_line(left, g, v));
    }
    e_.keep_together = 3;
    Text rule(kWidth, ' ');
    put(rule, kGrossCol, Text(kNetCol + kAmountWidth - kGrossCol, '-'));
    print(trim_right(rule));
    print(amounts_line(outputs ? "TOTAL OUTPUTS" : "TOTAL INPUTS", gross, vat));
    print("");
  }

  void print_summary() {
    Text h(kWidth, ' ');
    put(h, 1, "No.  Code Rate %   Description");
    put(h, kGrossCol, right("GROSS", kAmountWidth));
    put(h, kVatCol, right("VAT", kAmountWidth));
    put(h, kNetCol, right("NET", kAmountWidth));
    e_.heading[6] = trim_right(h);
    if (!stopped()) print_side(true);
    if (!stopped()) print_side(false);
    if (stopped()) return;
    const std::int64_t out = totals_.vat_outputs(), in = totals_.vat_inputs();
    const std::int64_t net = out - in;
    e_.keep_together = 6;
    print(Text(kWidth, '='));
    auto figure = [&](const Text& label, std::int64_t amount) {
      Text line(kWidth, ' ');
      put(line, 1, label);
      put(line, kNetCol, money(amount, kAmountWidth));
      print(trim_right(line));
    };
    figure("VAT ON OUTPUTS (RECEIPTS)", out);
    figure("VAT ON INPUTS (PAYMENTS)", in);
    figure(net >= 0 ? "NET VAT PAYABLE" : "NET VAT REPAYABLE", net >= 0 ? net : -net);
    print(Text(kWidth, '='));
  }
};

}  // namespace

void print_vat_report(Kit& k, SharedState& s, const RateTable& rates, const DateRange& range,
                      bool with_detail) {
  VatPrint(k, s, rates, range).run(with_detail);
}

}  // namespace torv::vat
