// SPDX-License-Identifier: GPL-3.0-or-later
#include "vat/report.h"

#include <algorithm>

#include "company/book_walk.h"
#include "company/company.h"
#include "company/mtd_vat.h"
#include "company/vat_return_core.h"
#include "company/pages.h"
#include "console/screen.h"
#include "records/money_date.h"
#include "services/csv.h"
#include "services/report_engine.h"

namespace torv::vat {

bool DateRange::contains(std::int32_t date) const { return dated_within(date, from, to); }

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

bool walk_lines(Kit& k, SharedState& s, const DateRange& range, const TakeItem& take) {
  return walk_period(k, s, range.from, range.to, take);
}

void gather_vat(Kit& k, SharedState& s, const DateRange& range, VatTotals& totals,
                std::vector<DetailItem>* detail) {
  totals = VatTotals{};
  if (detail) detail->clear();
  totals.complete = walk_lines(k, s, range, [&](const PageRecord& page, const TranRecord& line,
                              const TranRecord& item, char side) {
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
                         item.details, line.tran_no, line.reference, item.nominal, item.total,
                         item.vat, item.vat_code});
  });
}

// The sign is set apart first, since quotient and remainder of a negative could each carry it: -5
// pence gives 0 and 05, then -0.05.
Text money_in(std::int64_t pence, int width) {
  const std::int64_t a = pence < 0 ? -pence : pence;
  Text t = std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
  if (pence < 0) t = "-" + t;
  // A figure that does not fit is replaced, not cut, because a cut amount would read as a
  // different valid one. Cutting the marker to the width also keeps the subtraction below from
  // wrapping.
  if (static_cast<int>(t.size()) > width) t = Text("<TOO BIG>").substr(0, static_cast<std::size_t>(width));
  return Text(static_cast<std::size_t>(width) - t.size(), ' ') + t;
}

Text right(const Text& t, std::size_t width) {
  return t.size() >= width ? t : Text(width - t.size(), ' ') + t;
}

// Overwrites in place and lengthens the line with blanks if needed; nothing to the right moves.
// The column must be at least 1, as 0 would wrap to a huge offset.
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

void print_filed_list(Kit& k, const FiledBooks& books, const std::vector<Receipt>& receipts) {
  ReportEngine& e = PRN05(k);
  auto print = [&](const Text& line) { PrintLine(k, CentreTitle(k, line)); };
  e.keep_together = 3;
  print("VAT RETURNS FILED");
  if (books.filed.empty()) print("  NONE");
  for (std::size_t i = 0; i < books.filed.size() && !e.cancelled; ++i) {
    const FiledReturn& f = books.filed[i];
    Text line(80, ' ');
    put(line, 1, right(std::to_string(i + 1), 4));
    put(line, 7, format_date(f.from) + " TO " + format_date(f.to));
    put(line, 28, "FILED " + format_date(f.filed_on));
    put(line, 45, "BOX 5");
    const std::int64_t b5 = f.boxes[5] < 0 ? -f.boxes[5] : f.boxes[5];
    put(line, 51, money_in(b5, 14));
    put(line, 66, f.boxes[5] < 0 ? "REPAYABLE" : "PAYABLE");
    print(trim_right(line));
    if (const Receipt* r = receipt_of(receipts, books, static_cast<int>(i) + 1))
      print("      SUBMITTED TO HMRC: PERIOD KEY " + r->period_key + ", FORM BUNDLE " + r->form_bundle);
  }
}

Text company_heading(const SharedState& s) {
  return trim_right(Text(s.control_record.begin(), s.control_record.begin() + 30));
}

namespace {

constexpr int kWidth = 80;

Text money(std::int64_t pence, int width) { return money_in(pence, width); }

}  // namespace

Text code_label(const RateTable& rates, int n) {
  if (n < 1 || n > kVatRates) return "---";
  return shown_text(rates[static_cast<std::size_t>(n)].code, kCodeWidth);
}

// Zero shows as blanks, other numbers outside the table as dashes. The limit is the table's actual
// size, so a short or empty table is never read past its end.
Text nominal_label(const NominalTable& nominals, int n) {
  if (n < 1 || static_cast<std::size_t>(n) >= nominals.size()) return n == 0 ? "   " : "---";
  return shown_text(nominals[static_cast<std::size_t>(n)].code, 3);
}

Text detail_heading() {
  Text h(kWidth, ' ');
  put(h, 1, "DATE     S ACC PAGE TRAN  REFERENCE NOM DETAILS");
  put(h, kDetailGrossCol, right("GROSS", kDetailGrossEnd - kDetailGrossCol + 1));
  put(h, kDetailGrossEnd + 1, right("VAT", kDetailVatEnd - kDetailGrossEnd));
  put(h, kDetailCodeCol, "CODE");
  return trim_right(h);
}

Text detail_line(const DetailItem& d, const RateTable& rates, const NominalTable& nominals) {
  Text line(kWidth, ' ');
  put(line, 1, format_date(d.date));
  put(line, 10, Text(1, d.side));
  // The braces make a text of these two characters; parentheses would take the first as a repeat
  // count.
  put(line, 12, Text{d.account_type, d.account_no});
  put(line, 15, right(std::to_string(d.page_no), 4));
  put(line, 20, shown_text(d.tran_no, 5));
  put(line, 26, shown_text(d.reference, 9));
  put(line, 36, nominal_label(nominals, d.nominal));
  // Thirteen characters fill columns 40 to 52, right up to the gross column; the CSV row of the
  // same item carries twenty.
  put(line, 40, shown_text(d.details, 13));
  put(line, kDetailGrossCol, money_in(d.total, kDetailGrossEnd - kDetailGrossCol + 1));
  put(line, kDetailGrossEnd + 1, money_in(d.vat, kDetailVatEnd - kDetailGrossEnd));
  put(line, kDetailCodeCol, code_label(rates, d.vat_code));
  return trim_right(line);
}

namespace {

// Summary columns: rate number, code, rate, description, then gross, VAT
// and net, each 14 wide, ending in columns 49, 64 and 79.
constexpr int kGrossCol = 36, kVatCol = 51, kNetCol = 66, kAmountWidth = 14;

class VatPrint {
 public:
  VatPrint(Kit& k, SharedState& s, const RateTable& rates, const RateHistories& hist,
           const NominalTable& nominals, const FiledBooks& books, const DateRange& range,
           const std::vector<Receipt>& receipts)
      : k_(k), s_(s), rates_(rates), hist_(hist), nominals_(nominals), books_(books),
        range_(range), receipts_(receipts), e_(PRN05(k)) {}

  bool run(bool with_detail) {
    std::vector<DetailItem> items;
    gather_vat(k_, s_, range_, totals_, with_detail ? &items : nullptr);
    select_print_output(k_, s_.printout_dest != 0, report_file(s_, "VAT Report"));
    StartPrintRun(k_);
    const Text company = company_heading(s_);
    e_.heading_count = 7;
    e_.heading[1] = "~C~" + company;
    e_.heading[2] = s_.run_date + Text(72, ' ');
    e_.heading[3] = "~C~VAT REPORT";
    e_.heading[4] = "~C~" + range_title(range_);
    e_.heading[5] = Text(kWidth, '-');
    e_.heading[7] = Text(kWidth, '-');
    CsvRow(k_, {"section", "date", "side", "account", "page", "transaction", "reference", "nominal",
                "details", "vat code", "code", "rate", "description", "gross", "vat", "net"});
    if (!totals_.complete) {
      print(kIncompleteNote);
      print("");
      CsvRow(k_, {"INCOMPLETE", "", "", "", "", "", "", "", "", "", "", "", kIncompleteNote, "", "",
                  ""});
    }
    if (with_detail) {
      print_detail(items);
      new_page();
    }
    print_summary();
    if (!stopped()) {
      print("");
      print_filed_list(k_, books_, receipts_);
    }
    EndPrintRun(k_);
    return totals_.complete;
  }

 private:
  Kit& k_;
  SharedState& s_;
  const RateTable& rates_;
  const RateHistories& hist_;
  const NominalTable& nominals_;
  const FiledBooks& books_;
  const DateRange& range_;
  const std::vector<Receipt>& receipts_;
  ReportEngine& e_;
  VatTotals totals_;

  bool stopped() const { return e_.cancelled; }
  void print(const Text& line) { PrintLine(k_, CentreTitle(k_, line)); }

  // The rate of code n at the end of the period (the current one for an
  // open end), and the notes for rates that changed within the period.
  std::int16_t rate_in_force(int n) const {
    const auto i = static_cast<std::size_t>(n);
    return rate_on(hist_[i], rates_[i].rate, range_.to);
  }
  void print_rate_changes() {
    bool any = false;
    for (int n = 1; n <= kVatRates && !stopped(); ++n) {
      const RateHistory& h = hist_[static_cast<std::size_t>(n)];
      for (std::size_t i = 1; i < h.entries.size(); ++i) {
        const std::int32_t from = h.entries[i].from;
        // A change on the first day is left out, since the new rate then covers the whole period,
        // while one on the last day is noted. For 01.04.26 to 30.06.26, a change on 01.04.26 is
        // skipped and one on 30.06.26 printed.
        if (range_.from != 0 && date_order(from) <= date_order(range_.from)) continue;
        if (range_.to != 0 && date_order(from) > date_order(range_.to)) continue;
        if (!any) print("");
        any = true;
        print("RATE " + std::to_string(n) + " WAS " + rate_text(h.entries[i - 1].rate) +
              "% UNTIL " + format_date(from) + ", " + rate_text(h.entries[i].rate) + "% FROM THEN");
      }
    }
  }

  // The next line starts a page (with the headings then in force), unless
  // nothing has been printed on the current one yet.
  void new_page() { NewPage(k_); }

  // A row of amounts named in the description column.
  void csv_amounts(const Text& section, const Text& label, std::int64_t gross, std::int64_t vat) {
    CsvRow(k_, {section, "", "", "", "", "", "", "", "", "", "", "", label, csv_amount(gross),
                csv_amount(vat), csv_amount(gross - vat)});
  }

  void print_detail(const std::vector<DetailItem>& items) {
    e_.heading[6] = detail_heading();
    std::int64_t out_gross = 0, out_vat = 0, in_gross = 0, in_vat = 0;
    // On a printer or file run the lines that fit the page go out as one
    // block (the keyboard looked at once for it, not at every line), the
    // bytes those of one line at a time.
    std::string block;
    int gathered = 0;
    const auto flush = [&] {
      if (gathered > 0) PrintBlock(k_, block, gathered);
      block.clear();
      gathered = 0;
    };
    for (const DetailItem& d : items) {
      if (stopped()) return;
      const Text shown = detail_line(d, rates_, nominals_);
      if (e_.output_file != 0 && e_.lines_left > gathered && shown.find('~') == Text::npos) {
        block += shown;  // detail_line leaves no trailing blanks
        block += "\r\n";
        ++gathered;
      } else {
        flush();
        print(shown);
      }
      CsvRow(k_, {"DETAIL", csv_date(d.date), Text(1, d.side), Text{d.account_type, d.account_no},
                  std::to_string(d.page_no), shown_text(d.tran_no, 5), shown_text(d.reference, 9),
                  nominal_label(nominals_, d.nominal), shown_text(d.details, 20),
                  std::to_string(d.vat_code), code_label(rates_, d.vat_code), "", "",
                  csv_amount(d.total), csv_amount(d.vat), csv_amount(d.total - d.vat)});
      (d.side == 'R' ? out_gross : in_gross) += d.total;
      (d.side == 'R' ? out_vat : in_vat) += d.vat;
    }
    flush();
    if (items.empty()) print("NO LINES FALL WITHIN THE DATES OF THIS REPORT");
    e_.keep_together = 4;
    print("");
    Text rule(kWidth, ' ');
    put(rule, kDetailGrossCol, Text(kDetailVatEnd - kDetailGrossCol + 1, '-'));
    print(trim_right(rule));
    for (const bool outputs : {true, false}) {
      Text t(kWidth, ' ');
      put(t, 1, outputs ? "TOTAL OF RECEIPTS LISTED" : "TOTAL OF PAYMENTS LISTED");
      put(t, kDetailGrossCol, money(outputs ? out_gross : in_gross, kDetailGrossEnd - kDetailGrossCol + 1));
      put(t, kDetailGrossEnd + 1, money(outputs ? out_vat : in_vat, kDetailVatEnd - kDetailGrossEnd));
      print(trim_right(t));
      csv_amounts("DETAIL", outputs ? "TOTAL OF RECEIPTS LISTED" : "TOTAL OF PAYMENTS LISTED",
                  outputs ? out_gross : in_gross, outputs ? out_vat : in_vat);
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
    // The loop goes one past the rates to take in the uncoded row, so the side's total covers
    // those items too.
    for (int n = 1; n <= kNoCodeRow && !stopped(); ++n) {
      const RateTotals& t = totals_.rate[static_cast<std::size_t>(n)];
      const std::int64_t g = outputs ? t.out_gross : t.in_gross;
      const std::int64_t v = outputs ? t.out_vat : t.in_vat;
      gross += g;
      vat += v;
      Text left(35, ' ');
      const Text section = outputs ? "OUTPUTS" : "INPUTS";
      if (n == kNoCodeRow) {
        // Only when some line carries no valid code: its amounts still count.
        if (g == 0 && v == 0) continue;
        put(left, 1, "    ---  NO VALID VAT CODE");
        csv_amounts(section, "NO VALID VAT CODE", g, v);
      } else {
        const VatRateRecord& r = rates_[static_cast<std::size_t>(n)];
        put(left, 1, right(std::to_string(n), 3));
        put(left, 6, shown_text(r.code, kCodeWidth));
        // The rate shown is the one at the period's end, but the amounts beside it are sums of
        // stored figures and are not recomputed from it.
        put(left, 11, right(rate_text(rate_in_force(n)), 5) + "%");
        put(left, 20, shown_text(r.description, kDescriptionWidth));
        CsvRow(k_, {section, "", "", "", "", "", "", "", "", std::to_string(n),
                    trim_right(shown_text(r.code, kCodeWidth)), csv_amount(rate_in_force(n)),
                    trim_right(shown_text(r.description, kDescriptionWidth)), csv_amount(g),
                    csv_amount(v), csv_amount(g - v)});
      }
      print(amounts_line(left, g, v));
    }
    e_.keep_together = 3;
    Text rule(kWidth, ' ');
    // The rule is 66 + 14 - 36 = 44 dashes, from the start of the gross column to the end of net
    // in column 79.
    put(rule, kGrossCol, Text(kNetCol + kAmountWidth - kGrossCol, '-'));
    print(trim_right(rule));
    print(amounts_line(outputs ? "TOTAL OUTPUTS" : "TOTAL INPUTS", gross, vat));
    csv_amounts(outputs ? "OUTPUTS" : "INPUTS", outputs ? "TOTAL OUTPUTS" : "TOTAL INPUTS", gross,
                vat);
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
      CsvRow(k_, {"SUMMARY", "", "", "", "", "", "", "", "", "", "", "", label, "", "",
                  csv_amount(amount)});
    };
    figure("VAT ON OUTPUTS (RECEIPTS)", out);
    figure("VAT ON INPUTS (PAYMENTS)", in);
    // The label carries the sign here too: outputs of 500.00 less inputs of 620.50 give -120.50,
    // printed as NET VAT REPAYABLE 120.50. A net of zero counts as payable.
    figure(net >= 0 ? "NET VAT PAYABLE" : "NET VAT REPAYABLE", net >= 0 ? net : -net);
    print(Text(kWidth, '='));
    print_rate_changes();
  }
};

}  // namespace

bool print_vat_report(Kit& k, SharedState& s, const RateTable& rates, const RateHistories& hist,
                      const NominalTable& nominals, const FiledBooks& books, const DateRange& range,
                      bool with_detail, const std::vector<Receipt>& receipts) {
  return VatPrint(k, s, rates, hist, nominals, books, range, receipts).run(with_detail);
}

}  // namespace torv::vat
