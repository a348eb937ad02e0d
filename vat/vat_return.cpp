// SPDX-License-Identifier: GPL-3.0-or-later
#include "vat/vat_return.h"

#include <cstdio>

#include "company/book_walk.h"
#include "company/company.h"
#include "company/mtd_vat.h"
#include "console/screen.h"
#include "records/money_date.h"
#include "services/csv.h"
#include "services/file_swap.h"
#include "services/files.h"
#include "services/report_engine.h"

namespace torv::vat {

int VatReturn::late_count() const {
  int n = 0;
  for (const ReturnLine& l : lines) n += l.late ? 1 : 0;
  return n;
}

VatReturn build_return(Kit& k, SharedState& s, const NominalTable& nominals,
                       const FiledBooks& books, const DateRange& period) {
  bool complete = true;
  const std::vector<ReturnSource> items = period_items(k, s, period.from, period.to, complete);
  const WorkedReturn w =
      work_out_return(books, period.from, period.to, books.next_number(), items, nominals);
  VatReturn r;
  r.period = period;
  r.number = w.number;
  r.boxes = w.boxes;
  r.complete = complete;
  for (const WorkedReturn::Counted& c : w.lines) {
    const ReturnSource& d = c.item;
    r.lines.push_back({{d.date, d.account_type, d.account_no, static_cast<std::int16_t>(d.page_no),
                        d.side, d.details, d.tran_no, d.reference, d.nominal, d.total, d.vat,
                        d.vat_code},
                       c.scope,
                       c.late});
  }
  return r;
}

DateRange proposed_period(const FiledBooks& books, std::int32_t run_date) {
  if (!books.filed.empty()) {
    // A return filed to 260630 gives 260701 to 260930: the month of `from` and the two after it.
    const std::int32_t from = next_day(books.filed.back().to);
    return {from, month_end(from, 2)};
  }
  // Run date 261220: `to` is 261130, `start` is 260831, and the day after `start` makes the period
  // begin on 260901.
  const std::int32_t to = month_end(run_date, -1);
  const std::int32_t start = month_end(run_date, -4);
  return {next_day(start), to};
}

Text box_value(const Boxes& b, int n) {
  // Boxes 6 to 9 are already whole pounds. There is no range check here, so n must be 1 to 9.
  if (n > 5) return std::to_string(b[static_cast<std::size_t>(n)]);
  const std::int64_t v = b[static_cast<std::size_t>(n)];
  // Box 5 loses its minus sign, since the caller's word says the direction: -750 becomes "7.50".
  // The padding on the left is cut below.
  const Text t = money_in(n == 5 && v < 0 ? -v : v, 24);
  return t.substr(t.find_first_not_of(' '));
}

std::vector<ReturnItem> return_items(const VatReturn& r, const RateTable& rates,
                                     const NominalTable& nominals) {
  WorkedReturn w;
  for (const ReturnLine& l : r.lines) {
    const DetailItem& d = l.item;
    w.lines.push_back({{d.date, d.side, d.account_type, d.account_no, d.page_no, d.tran_no,
                        d.reference, d.details, d.nominal, d.total, d.vat, d.vat_code},
                       l.scope,
                       l.late});
  }
  return vat::return_items(w, nominals, rates);
}

Text return_file_stem(const SharedState& s, const DateRange& period) {
  // Pads dates that lose leading zeros as integers: 101, 1 January 2000, becomes "000101".
  auto six = [](std::int32_t d) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06d", d % 1000000);
    return Text(buf);
  };
  return s.data_drive + "VR" + six(period.from) + "-" + six(period.to) + s.extension_text;
}

namespace {

// Writes `content` as file `name` whole or not at all: under the temporary
// name first, synced, then renamed over `name` (a guarded step, so a failed
// rename meets the I/O error dialog). A write cut short leaves the earlier
// file, or none, and at most the temporary beside it. True when written.
bool write_whole(Kit& k, const Text& name, const std::string& content) {
  const Text temporary = swap_temporary_name(name);
  int f = FIL10(k, temporary);
  if (f <= 0) return false;
  int w = write_text(k, f, content);
  if (w == 0) {
    const int fd = k.files[static_cast<std::size_t>(f)].fd;
    k.op_text = "saving '" + temporary + "'";
    k.error_flag = 'N';
    if (!guarded_step(k, [&] {
          const Status st = k.p->file_sync(fd);
          return st.ok() ? 0 : error_number_for(k, st.error, temporary);
        }))
      w = -1;
  }
  FIL30(k, f);
  if (w == 0) {
    k.op_text = "replacing '" + name + "'";
    k.error_flag = 'N';
    if (guarded_step(k, [&] {
          const Status st = k.p->rename_file(temporary, name);
          return st.ok() ? 0 : error_number_for(k, st.error, name);
        })) {
      // The new name lasts a power cut only once its directory is synced;
      // after Ignore here the file is in place, its entry perhaps not yet.
      return guarded_step(k, [&] {
        const Status st = k.p->directory_sync(name);
        return st.ok() ? 0 : error_number_for(k, st.error, name);
      });
    }
  }
  k.p->file_remove(temporary);
  return false;
}

}  // namespace

Text write_return_files(Kit& k, const SharedState& s, const VatReturn& r, const RateTable& rates,
                        const NominalTable& nominals) {
  const Text stem = return_file_stem(s, r.period);
  const std::vector<ReturnItem> items = return_items(r, rates, nominals);
  for (const bool json : {false, true}) {
    const Text name = stem + (json ? ".JSON" : ".CSV");
    const std::string content = json ? return_json(r.period.from, r.period.to, r.boxes, items)
                                     : return_csv(r.period.from, r.period.to, r.boxes, items);
    if (!write_whole(k, name, content)) return "THE FILE " + name + " WAS NOT WRITTEN";
  }
  return "";
}

namespace {

constexpr int kWidth = 80;

class ReturnPrint {
 public:
  ReturnPrint(Kit& k, SharedState& s) : k_(k), s_(s), e_(PRN05(k)) {}

  void start(const Text& title, const Text& period_line) {
    select_print_output(k_, s_.printout_dest != 0, report_file(s_, "VAT Return"));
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
    CsvRow(k_, {"section", "box", "description", "date", "side", "account", "page", "transaction",
                "reference", "nominal", "details", "code", "gross", "vat"});
    for (int n = 1; n <= 9 && !stopped(); ++n) {
      const std::int64_t v = b[static_cast<std::size_t>(n)];
      CsvRow(k_, {"BOX", std::to_string(n), box_label(n), "", "", "", "", "", "", "", "", "",
                  csv_decimal(n <= 5 ? v : v * 100), ""});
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
                  const FiledBooks& books, const VatReturn& r, bool with_detail,
                  const std::vector<Receipt>& receipts) {
  ReturnPrint p(k, s);
  p.start("VAT RETURN " + std::to_string(r.number) + " (CASH BASIS)",
          "PERIOD " + format_date(r.period.from) + " TO " + format_date(r.period.to));
  if (!r.complete) {
    p.print(kIncompleteNote);
    p.print("");
  }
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
        const DetailItem& d = l.item;
        CsvRow(k, {late ? "LATE" : "LINE", "", "", csv_date(d.date), Text(1, d.side),
                   Text{d.account_type, d.account_no}, std::to_string(d.page_no),
                   shown_text(d.tran_no, 5), shown_text(d.reference, 9),
                   nominal_label(nominals, d.nominal), shown_text(d.details, 20),
                   code_label(rates, d.vat_code), csv_amount(d.total), csv_amount(d.vat)});
        ++n;
      }
      if (n == 0) p.print("  NONE");
      p.print("");
    }
    p.engine().heading[6] = "";
  }
  if (!p.stopped()) print_filed_list(k, books, receipts);
  p.end();
}

void print_filed_return(Kit& k, SharedState& s, const FiledBooks& books, int number,
                        const Receipt* receipt) {
  const FiledReturn& f = books.filed[static_cast<std::size_t>(number - 1)];
  ReturnPrint p(k, s);
  p.start("VAT RETURN " + std::to_string(number) + " AS FILED ON " + format_date(f.filed_on),
          "PERIOD " + format_date(f.from) + " TO " + format_date(f.to));
  p.boxes(f.boxes);
  if (!p.stopped())
    p.print("LATE ADJUSTMENT LINES TAKEN: " + std::to_string(f.late_lines));
  if (receipt && !p.stopped()) {
    p.print("");
    for (const std::string& line : receipt_lines(*receipt)) p.print(line);
  }
  p.end();
}

}  // namespace torv::vat
