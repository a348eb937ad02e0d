// SPDX-License-Identifier: GPL-3.0-or-later
// The nominal summary: the lines of the selected pages gathered by nominal
// account, net of VAT, printed as a trading summary or, for a company
// without trading groups, an income/expenditure statement.
#include <cmath>

#include "company/pages.h"
#include "console/screen.h"
#include "reports/report_run.h"
#include "services/report_engine.h"

namespace torv::reports {

namespace {
constexpr double kLookEvery = 0.03;  // seconds between looks for Esc
constexpr int kClockPages = 16;
}  // namespace

void accumulate(ReportRun& r, NominalTotals& t) {
  t = NominalTotals{};
  read_books(r, true);
  auto take = [&](const TranRecord::Figures& rec, char side) {
    if (rec.nominal >= 1 && rec.nominal <= kNominalCount)
      t.net[static_cast<std::size_t>(rec.nominal)] += std::int64_t{rec.total} - rec.vat;
    (side == 'R' ? t.vat_outputs : t.vat_inputs) += rec.vat;
  };
  double looked = -1;  // the clock at the last look for Esc
  int pages = 0;
  for (int position = 1; position <= kAccounts; ++position) {
    if (slot(r, position).include != 'Y') continue;
    int first = 0, last = 0;
    page_range(r, position, first, last);
    t.first_page = first;
    t.last_page = last;
    for (int page_no = first; page_no <= last; ++page_no) {
      // Esc is looked for while the figures are gathered, before any line:
      // at the first page, then once the clock (read every kClockPages
      // pages) has moved on kLookEvery: each look at the keyboard costs
      // system calls, a page very little.
      if (pages++ % kClockPages == 0) {
        const double now = r.k.p->clock();
        if (looked < 0 || now - looked >= kLookEvery || now < looked) {
          looked = now;
          if (CheckStop(r.k)) return;
        }
      }
      PageRecord page;
      if (!find_account_page(r, position, page_no, page)) break;
      if (page_no == first) t.opening[static_cast<std::size_t>(position)] = page.opening_balance;
      t.closing[static_cast<std::size_t>(position)] = page.closing_balance;
      for (char side : {'R', 'P'}) {
        int rec = side == 'R' ? page.receipts_first : page.payments_first;
        const int count = side == 'R' ? page.receipts_count : page.payments_count;
        // The count's lines along the links, under the walks' list guard.
        for (ListGuard guard(count); guard.room(); guard.took()) {
          const TranRecord::Figures line = figures_at(r, rec);
          if (line.analysis_rec > 0) {
            // The block is its six records from its first, whatever their
            // links hold, as every walk of the books takes it.
            for (int i = 0; i < kAnalysisRecords; ++i) take(figures_at(r, line.analysis_rec + i), side);
          } else {
            take(line, side);
          }
          rec = line.next_tran_rec;
        }
      }
    }
  }
}

namespace {

class SummaryPrint {
 public:
  SummaryPrint(ReportRun& r) : r_(r), e_(PRN05(r.k)) {}

  void run() {
    Kit& k = r_.k;
    trading_ = false;
    // One account in a T group is enough, whether or not it has any movement.
    for (int n = 1; n <= kNominalCount; ++n)
      if (r_.nominal[static_cast<std::size_t>(n)].group[0] == 'T') trading_ = true;
    const Text name = trading_ ? "Trading Summary" : "Income/Expenditure Statement";
    const Text income = trading_ ? "OTHER INCOME" : "INCOME";
    const Text expense = trading_ ? "OVERHEADS" : "EXPENDITURE";
    const Text result = trading_ ? "NET PROFIT" : "EXCESS OF INCOME OVER EXPENDITURE";

    SCR50(k, "Printing " + name + " - Please Wait");
    open_output(r_, "Nominal Summary");
    StartPrintRun(k);
    // Must come before heading 4, which takes its page numbers from these totals.
    accumulate(r_, t_);
    e_.heading_count = 6;
    e_.heading[1] = "~C~" + company_heading(r_);
    e_.heading[2] = r_.s.run_date + Text(72, ' ');
    e_.heading[3] = trading_ ? "~C~TRADING SUMMARY (Ex-Vat)" : "~C~INCOME/EXPENDITURE STATEMENT (Ex-Vat)";
    e_.heading[4] = "~C~PAGES" + with_blank(t_.first_page) + " TO" + with_blank(t_.last_page);
    e_.heading[5] = Text(kLineWidth, '-');
    e_.heading[6] = "";

    CsvRow(k, {"group", "account", "code", "description", "amount"});
    // Stays 0 without trading groups, so the sums below serve both forms of the statement.
    double gross = 0;
    if (trading_ && !stopped()) {
      print_title(r_, "TURNOVER");
      const double ti = group("TI");
      print_total_line(r_, "TOTAL TURNOVER", ti);
      print_title(r_, "COST OF SALES");
      const double tp = group("TP");
      print_total_line(r_, "TOTAL COST OF SALES", tp);
      gross = ti - tp;
      gross_profit_block(gross, ti);
    }
    double oi = 0, net = 0;
    if (!stopped()) {
      print_title(r_, income);
      oi = group("OI");
      print_total_line(r_, "TOTAL " + income, oi);
      print_banner(r_, "TOTAL INCOME", '-', oi + gross);
    }
    if (!stopped()) {
      print_title(r_, expense);
      const double ex = group("EX");
      print_total_line(r_, "TOTAL " + expense, ex);
      net = oi - ex + gross;
      print_banner(r_, result, '-', net);
    }
    double other_receipts = 0, other_payments = 0;
    if (!stopped()) {
      print_title(r_, "add OTHER RECEIPTS");
      vat_line("VAT ON OUTPUTS", t_.vat_outputs);
      // The groups are net of VAT, so the VAT is added back here: 500 of receipts and 1800 of VAT
      // give 2300.
      other_receipts = group("OR") + static_cast<double>(t_.vat_outputs);
      print_total_line(r_, "TOTAL OTHER RECEIPTS", other_receipts);
    }
    if (!stopped()) {
      print_title(r_, "less OTHER PAYMENTS");
      vat_line("VAT ON INPUTS", t_.vat_inputs);
      other_payments = group("OP") + static_cast<double>(t_.vat_inputs);
      print_total_line(r_, "TOTAL OTHER PAYMENTS", other_payments);
    }
    if (!stopped())
      print_banner(r_, "NET CASH INCREASE (DECREASE)", '=',
                   other_receipts - other_payments + net);
    // Reached after a stop too, so the run begun above is always ended.
    EndPrintRun(k);
  }

 private:
  ReportRun& r_;
  ReportEngine& e_;
  NominalTotals t_;
  bool trading_ = false;

  bool stopped() const { return e_.cancelled; }

  // Lists the accounts of one group; returns the group total.
  double group(const char* wanted) {
    double total = 0;
    for (int n = 1; n <= kNominalCount && !stopped(); ++n) {
      const NominalRecord& a = r_.nominal[static_cast<std::size_t>(n)];
      const std::int64_t amount = t_.net[static_cast<std::size_t>(n)];
      // An account without movement is left out unless it is marked automatic, which lists it at
      // 0.00.
      if (a.group != wanted || (amount == 0 && a.automatic != 'Y')) continue;
      total = std::trunc(total + static_cast<double>(amount));
      Text line(kLineWidth, ' ');
      put(line, 1, right(std::to_string(n), 3));
      put(line, 6, printable(a.description));
      put(line, 51, money(amount, 10));
      print(r_, line);
      CsvRow(r_.k, {wanted, std::to_string(n), printable(a.code), printable(a.description),
                    csv_amount(static_cast<double>(amount))});
    }
    return total;
  }

  // Prints even a zero amount and adds to no total; run() adds the VAT itself.
  void vat_line(const char* label, std::int64_t amount) {
    Text line(kLineWidth, ' ');
    put(line, 1, "***");
    put(line, 6, label);
    put(line, 51, money(amount, 10));
    print(r_, line);
    CsvRow(r_.k, {"", "", "***", label, csv_amount(static_cast<double>(amount))});
  }

  void gross_profit_block(double gross, double turnover) {
    // Double width makes the 12 letters take 24 columns, so 46 blanks replace 58 and the amount
    // still ends in column 80.
    Text line = "~DN~GROSS PROFIT~DF~" + Text(double_in_effect(r_) ? 46 : 58, ' ') + money(gross, 10);
    double percent = 0;
    // In hundredths of a percent, so that money() can format it: 7000 on 12000 gives 5833, shown
    // as 58.33. A loss gives -1, which prints no percentage; no turnover leaves 0.
    if (turnover != 0) percent = gross >= 0 ? gross * 10000 / turnover : -1;
    if (percent >= 0) {
      Text figure = money(percent, 6);
      figure.erase(0, figure.find_first_not_of(' '));
      // Column 45 counts the eight characters of the width codes, so on a plain printer the figure
      // ends in column 46.
      put(line, 45, right("(" + figure + "%)", 10));
    }
    keep_together(r_, 4);
    CsvRow(r_.k, {"", "", "", "GROSS PROFIT", csv_amount(gross)});
    print(r_, "");
    print(r_, Text(kLineWidth, '-'));
    print(r_, line);
    print(r_, Text(kLineWidth, '-'));
    print(r_, "");
  }
};

}  // namespace

void print_nominal_summary(ReportRun& r) { SummaryPrint(r).run(); }

}  // namespace torv::reports
