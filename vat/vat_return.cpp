// SPDX-License-Identifier: GPL-3.0-or-later
#include "vat/vat_return.h"

#include <cstdio>

#include "company/company.h"
#include "company/money_date.h"
#include "console/screen.h"
#include "services/files.h"
#include "services/report_engine.h"

namespace torv::vat {

int VatReturn::late_count() const {
  int n = 0;
  for (const ReturnLine& l : lines) n += l.late ? 1 : 0;
  return n;
}

namespace {

char scope_of(const NominalTable& nominals, int n) {
  if (n < 1 || static_cast<std::size_t>(n) >= nominals.size()) return NominalRecord::kScopeByCode;
  return nominals[static_cast<std::size_t>(n)].vat_scope();
}

}  // namespace

VatReturn build_return(Kit& k, SharedState& s, const NominalTable& nominals,
                       const FiledBooks& books, const DateRange& period) {
  VatReturn r;
  r.period = period;
  r.number = books.next_number();
  BoxSums sums;
  walk_lines(k, s, period, [&](const PageRecord& page, const TranRecord& line,
                               const TranRecord& item, char side) {
    const char scope = scope_of(nominals, item.nominal);
    if (!add_to_boxes(side, scope, item.vat_code, item.total, item.vat, sums)) return;
    r.lines.push_back({{line.date, page.account_type, page.account_no, page.page_no, side,
                        item.details, line.tran_no, line.reference, item.nominal, item.total,
                        item.vat, item.vat_code},
                       scope,
                       false});
  });
  for (const LateLine& l : books.late) {
    if (l.for_return != r.number) continue;
    const char scope = scope_of(nominals, l.nominal);
    if (!add_to_boxes(l.side, scope, l.vat_code, l.total, l.vat, sums)) continue;
    r.lines.push_back({{l.date, l.account_type, l.account_no, l.page_no, l.side, l.details,
                        l.tran_no, l.reference, l.nominal, l.total, l.vat, l.vat_code},
                       scope,
                       true});
  }
  r.boxes = boxes_of(sums);
  return r;
}

DateRange proposed_period(const FiledBooks& books, std::int32_t run_date) {
  if (!books.filed.empty()) {
    const std::int32_t from = next_day(books.filed.back().to);
    return {from, month_end(from, 2)};
  }
  const std::int32_t to = month_end(run_date, -1);
  const std::int32_t start = month_end(run_date, -4);
  return {next_day(start), to};
}

Text box_label(int n) {
  static const char* const kLabels[] = {
      "",
      "VAT due on sales and other outputs",
      "VAT due on acquisitions of goods from the EU",
      "Total VAT due (box 1 + box 2)",
      "VAT reclaimed on purchases and other inputs",
      "Net VAT to pay or reclaim (box 3 - box 4)",
      "Total sales and other outputs excluding VAT",
      "Total purchases and other inputs excluding VAT",
      "Supplies of goods to the EU excluding VAT",
      "Acquisitions of goods from the EU excluding VAT",
  };
  return n >= 1 && n <= 9 ? kLabels[n] : "";
}

Text box_value(const Boxes& b, int n) {
  if (n > 5) return std::to_string(b[static_cast<std::size_t>(n)]);
  const std::int64_t v = b[static_cast<std::size_t>(n)];
  const Text t = money_in(n == 5 && v < 0 ? -v : v, 24);
  return t.substr(t.find_first_not_of(' '));
}

std::vector<ReturnItem> return_items(const VatReturn& r, const RateTable& rates,
                                     const NominalTable& nominals) {
  std::vector<ReturnItem> out;
  for (const ReturnLine& l : r.lines) {
    const DetailItem& d = l.item;
    out.push_back({d.date, d.side, d.account_type, d.account_no, d.page_no, d.tran_no, d.reference,
                   d.details, trim_right(nominal_label(nominals, d.nominal)), d.total, d.vat,
                   trim_right(code_label(rates, d.vat_code)), l.late});
  }
  return out;
}

Text return_file_stem(const SharedState& s, const DateRange& period) {
  auto six = [](std::int32_t d) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06d", d % 1000000);
    return Text(buf);
  };
  return s.data_drive + "VR" + six(period.from) + "-" + six(period.to) + s.extension_text;
}

Text write_return_files(Kit& k, const SharedState& s, const VatReturn& r, const RateTable& rates,
                        const NominalTable& nominals) {
  const Text stem = return_file_stem(s, r.period);
  const std::vector<ReturnItem> items = return_items(r, rates, nominals);
  for (const bool json : {false, true}) {
    const Text name = stem + (json ? ".JSON" : ".CSV");
    int f = FIL10(k, name);
    if (f <= 0) return "THE FILE " + name + " WAS NOT WRITTEN";
    const int w = write_text(k, f, json ? return_json(r.period.from, r.period.to, r.boxes, items)
                                        : return_csv(r.period.from, r.period.to, r.boxes, items));
    FIL30(k, f);
    if (w != 0) return "THE FILE " + name + " WAS NOT WRITTEN";
  }
  return "";
}

namespace {

constexpr int kWidth = 80;

class ReturnPrint {
 public:
  ReturnPrint(Kit& k, SharedState& s) : k_(k), s_(s), e_(PRN05(k)) {}

  void start(const Text& title, const Text& period_line) {
    select_print_output(k_, s_.printout_dest != 0);
    StartPrintRun(k_);
    e_.heading_count = 7;
    e_.heading[1] = "~C~" + company_heading(s_);
    e_.heading[2] = s_.run_date + Text(72, ' ');
    e_.heading[3] = "~C~" + title;
    e_.heading[4] = "~C~" + period_line;
    e_.heading[5] = Text(kWidth, '-');
    e_.heading[6] = "";
    e_.heading[7] = Text(kWidth, '-');
  }
  void end() { EndPrintRun(k_); }
  bool stopped() const { return e_.cancelled; }
  void print(const Text& line) { PrintLine(k_, CentreTitle(k_, line)); }
  ReportEngine& engine() { return e_; }

  void boxes(const Boxes& b) {
    e_.keep_together = 11;
    for (int n = 1; n <= 9 && !stopped(); ++n) {
      Text line(kWidth, ' ');
      put(line, 1, "BOX " + std::to_string(n));
      put(line, 8, box_label(n));
      put(line, 57, right(box_value(b, n), 14));
      if (n == 5) put(line, 72, b[5] < 0 ? "REPAYABLE" : "PAYABLE");
      if (n >= 6) put(line, 72, "POUNDS");
      print(trim_right(line));
    }
    print("");
  }

 private:
  Kit& k_;
  SharedState& s_;
  ReportEngine& e_;
};

}  // namespace

void print_return(Kit& k, SharedState& s, const RateTable& rates, const NominalTable& nominals,
                  const FiledBooks& books, const VatReturn& r, bool with_detail) {
  ReturnPrint p(k, s);
  p.start("VAT RETURN " + std::to_string(r.number) + " (CASH BASIS)",
          "PERIOD " + format_date(r.period.from) + " TO " + format_date(r.period.to));
  p.boxes(r.boxes);
  if (with_detail && !p.stopped()) {
    p.engine().heading[6] = detail_heading();
    for (const bool late : {false, true}) {
      if (p.stopped()) break;
      p.engine().keep_together = 3;
      p.print(late ? "LATE ADJUSTMENTS FOR RETURNS ALREADY FILED" : "LINES OF THE PERIOD");
      int n = 0;
      for (const ReturnLine& l : r.lines) {
        if (l.late != late || p.stopped()) continue;
        p.print(detail_line(l.item, rates, nominals));
        ++n;
      }
      if (n == 0) p.print("  NONE");
      p.print("");
    }
    p.engine().heading[6] = "";
  }
  if (!p.stopped()) print_filed_list(k, books);
  p.end();
}

void print_filed_return(Kit& k, SharedState& s, const FiledBooks& books, int number) {
  const FiledReturn& f = books.filed[static_cast<std::size_t>(number - 1)];
  ReturnPrint p(k, s);
  p.start("VAT RETURN " + std::to_string(number) + " AS FILED ON " + format_date(f.filed_on),
          "PERIOD " + format_date(f.from) + " TO " + format_date(f.to));
  p.boxes(f.boxes);
  if (!p.stopped())
    p.print("LATE ADJUSTMENT LINES TAKEN: " + std::to_string(f.late_lines));
  p.end();
}

}  // namespace torv::vat
