// SPDX-License-Identifier: GPL-3.0-or-later
// The reconciliation statement of a bank account: the statement balance,
// less the cheques not yet presented, plus the lodgements not yet credited
// (a block banking as one amount with its block reference), set against the
// cash book balance at the statement date; printed through the report engine.
#include <algorithm>

#include "check/reconcile.h"
#include "company/company.h"
#include "console/screen.h"
#include "console/text.h"
#include "records/money_date.h"
#include "services/csv.h"
#include "services/report_engine.h"

namespace torv::check {
namespace {

// Works out the reconciliation and prints it. reconciliation_of() goes once through the account's
// lines up to the statement date, adding up the cash book balance and sorting what the bank has
// not yet shown into payments and receipts. print_reconciliation() takes those figures, sets up
// the report engine and its headings, and then writes the printed lines and the CSV rows side by
// side. Amounts stay in whole pence until they are formatted, and entries are indexes into a.all,
// so the account must not change in between.
bool on_or_before(const Account& a, const TranRecord& t) { return !after_statement(a, t); }

Text money(std::int64_t pence, int width) { return money_text(pence, width); }

// Stored text as it may be printed: "~" would start a print code.
Text printable(const Text& stored) {
  // Zero bytes become blanks first, so that trailing ones are removed by the trim as well.
  Text t = shown_text(stored);
  std::replace(t.begin(), t.end(), '~', '-');
  return trim_right(t);
}

}  // namespace

Reconciliation reconciliation_of(const Account& a) {
  Reconciliation rec;
  rec.statement = a.stmt().balance;
  // Starting from the balance before the first page, the loop adds each line up to the date. With
  // 10000 at the start, a reconciled receipt of 5000 and an open payment of 3000, the book stands
  // at 12000; a statement balance of 15000 less the 3000 agrees with it.
  rec.book_balance = a.start;
  std::vector<bool> done(a.all.size(), false);
  for (std::size_t i = 0; i < a.all.size(); ++i) {
    const TranRecord& t = a.all[i].t;
    if (!on_or_before(a, t)) continue;
    // Comes before the test for reconciled or done lines, because the cash book counts each line
    // by itself, including the later lines of a block already entered.
    rec.book_balance += signed_amount(t);
    if (reconciled(t) || done[i]) continue;
    std::vector<int> entry = block_of(a, static_cast<int>(i));
    // A block counts as one entry only while none of it is through.
    const bool whole = !entry.empty() && std::none_of(entry.begin(), entry.end(), [&](int j) {
      const TranRecord& x = a.all[static_cast<std::size_t>(j)].t;
      return reconciled(x) || !on_or_before(a, x);
    });
    // If a line of the block is reconciled or dated after the statement, the current line stands
    // alone and its open companions get entries of their own.
    if (!whole) entry = {static_cast<int>(i)};
    std::int64_t total = 0;
    for (int j : entry) {
      done[static_cast<std::size_t>(j)] = true;
      // Totals are added without a sign, since the side below selects the list and adjusted()
      // subtracts one total and adds the other.
      total += a.all[static_cast<std::size_t>(j)].t.total;
    }
    if (t.side == 'P') {
      rec.unpresented.push_back(entry);
      rec.unpresented_total += total;
    } else {
      rec.lodgements.push_back(entry);
      rec.lodgements_total += total;
    }
  }
  return rec;
}

void print_reconciliation(Run& r, const Account& a) {
  Kit& k = r.k;
  const Reconciliation rec = reconciliation_of(a);
  ReportEngine& e = PRN05(k);
  if (e.printer.name.empty()) {
    e.printer.key = r.s.printer_code;
    LoadPrinterDriver(k);
  }
  select_print_output(k, r.s.printout_dest != 0, report_file(r.s, "Bank Reconciliation"));
  const Text company = trim_right(Text(r.s.control_record.begin(), r.s.control_record.begin() + 30));
  const Text date = a.stmt().date == 0 ? Text("(no statement date)") : format_date(a.stmt().date);
  e.heading[1] = "~C~" + company;
  e.heading[2] = r.s.run_date + Text(72, ' ');
  e.heading[3] = "~C~BANK RECONCILIATION STATEMENT";
  e.heading[4] = "~C~BANK ACCOUNT " + std::to_string(a.no) + " : " +
                 printable(r.s.bank[static_cast<std::size_t>(a.no - 1)].name);
  e.heading[5] = Text(80, '-');
  e.heading_count = 5;
  SCR50(k, "Printing The Reconciliation Statement - Please Wait");
  StartPrintRun(k);

  // A CSV file run gets each figure as a row: what it is, its date,
  // reference, details and amount.
  CsvRow(k, {"item", "date", "reference", "details", "amount"});
  const auto csv = [&](const Text& item, std::int32_t d, const Text& ref, const Text& details,
                       std::int64_t v) {
    CsvRow(k, {item, csv_date(d), ref, details,
               csv_amount(static_cast<double>(v))});
  };
  const auto amount_line = [&](const Text& label, std::int64_t v, int col) {
    Text line;
    put(line, 1, label);
    put(line, col, money(v, 12));
    PrintLine(k, line);
  };
  const auto entries = [&](const std::vector<std::vector<int>>& list, const Text& item) {
    for (const std::vector<int>& entry : list) {
      const TranRecord& t = a.all[static_cast<std::size_t>(entry.front())].t;
      std::int64_t total = 0;
      for (int j : entry) total += a.all[static_cast<std::size_t>(j)].t.total;
      const Text details = entry.size() > 1
                               ? "Block banking, " + std::to_string(entry.size()) + " items"
                               : printable(t.details);
      Text line;
      put(line, 5, format_date(t.date));
      put(line, 15, printable(t.reference).substr(0, 9));
      put(line, 26, details);
      put(line, 55, money(total, 12));
      PrintLine(k, line);
      csv(item, t.date, printable(t.reference), details, total);
    }
    if (list.empty()) PrintLine(k, "    (none)");
  };

  amount_line("Balance per bank statement at " + date, rec.statement, 68);
  csv("statement balance", a.stmt().date, "", "", rec.statement);
  PrintLine(k, "");
  PrintLine(k, "Less: cheques and payments not yet presented");
  PrintLine(k, "    Date      Cheque no  Details");
  entries(rec.unpresented, "not yet presented");
  amount_line("    Total not yet presented", -rec.unpresented_total, 68);
  csv("total not yet presented", 0, "", "", -rec.unpresented_total);
  PrintLine(k, "");
  PrintLine(k, "Plus: lodgements not yet credited");
  PrintLine(k, "    Date      Reference  Details");
  entries(rec.lodgements, "not yet credited");
  amount_line("    Total not yet credited", rec.lodgements_total, 68);
  csv("total not yet credited", 0, "", "", rec.lodgements_total);
  Text rule;
  put(rule, 68, Text(12, '-'));
  PrintLine(k, rule);
  amount_line("Equals: balance per cash book at " + date, rec.adjusted(), 68);
  csv("adjusted statement balance", a.stmt().date, "", "", rec.adjusted());
  amount_line("Cash book balance at " + date, rec.book_balance, 68);
  csv("cash book balance", a.stmt().date, "", "", rec.book_balance);
  csv("difference", a.stmt().date, "", "", rec.difference());
  if (rec.difference() != 0)
    amount_line("*** DIFFERENCE (statement side - cash book)", rec.difference(), 68);
  else
    PrintLine(k, "The statement and the cash book agree.");
  EndPrintRun(k);
}

}  // namespace torv::check
