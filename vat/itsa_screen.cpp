// SPDX-License-Identifier: GPL-3.0-or-later
#include "vat/itsa_screen.h"

#include <cstdlib>
#include <memory>

#include "company/book_walk.h"
#include "company/itsa_figures.h"
#include "company/itsa_settings.h"
#include "company/session.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/list.h"
#include "console/screen.h"
#include "hmrc/itsa_api.h"
#include "hmrc/settings.h"
#include "company/company.h"
#include "records/money_date.h"
#include "services/report_engine.h"
#include "vat/hmrc_return.h"
#include "vat/hmrc_text.h"
#include "vat/itsa_update.h"
#include "vat/report.h"

namespace torv::vat {
namespace {

constexpr int kLabelCol = 4, kValueCol = 32;
constexpr int kListRow = 12, kLastRow = 23;

const Text kPrompt = "O Obligations And Updates   Esc Return";

// 20270105 for "2027-01-05"; 0 when it is not such a date.
std::int32_t day_of(const std::string& iso) {
  const std::int32_t yymmdd = stored_date(iso);
  return yymmdd == 0 ? 0 : std::atoi(iso.substr(0, 4).c_str()) * 10000 + yymmdd % 10000;
}

// DD.MM.YY of a YYYYMMDD day.
std::string dotted(std::int32_t yyyymmdd) { return format_date(yyyymmdd % 1000000); }

// The lines fitted to the list's 78 columns: the padding before an amount
// narrowed, else cut at a blank with the rest indented below.
std::vector<std::string> fitted(const std::vector<std::string>& lines) {
  constexpr std::size_t kWidth = 78;
  std::vector<std::string> out;
  for (std::string l : lines) {
    // First the padding between a figure's name and its amount gives way.
    while (l.size() > kWidth) {
      const std::size_t pad = l.find("   ", l.find_first_not_of(' '));
      if (pad == std::string::npos) break;
      l.erase(pad, 1);
    }
    while (l.size() > kWidth) {
      std::size_t cut = l.rfind(' ', kWidth);
      if (cut == std::string::npos || cut < 10) cut = kWidth;
      out.push_back(l.substr(0, cut));
      const std::size_t rest = l.find_first_not_of(' ', cut);
      l = rest == std::string::npos ? "" : "        " + l.substr(rest);
    }
    if (!l.empty()) out.push_back(l);
  }
  return out;
}

// The summary on the screen printed through the report engine (printer,
// screen preview or report file; a CSV file gets one row per figure and
// account).
void print_update(Kit& k, SharedState& s, const Text& title, const Text& who, const std::vector<std::string>& lines,
                  const std::vector<std::vector<std::string>>& csv) {
  ReportEngine& e = PRN05(k);
  select_print_output(k, s.printout_dest != 0, report_file(s, "Income Tax Update"));
  StartPrintRun(k);
  e.heading_count = 5;
  e.heading[1] = "~C~" + company_heading(s);
  e.heading[2] = s.run_date + Text(72, ' ');
  e.heading[3] = "~C~" + title;
  e.heading[4] = "~C~" + who;
  e.heading[5] = Text(80, '-');
  for (const std::vector<std::string>& row : csv) CsvRow(k, row);
  for (const std::string& l : lines) {
    if (e.cancelled) break;
    PrintLine(k, CentreTitle(k, l));
  }
  EndPrintRun(k);
}

struct Screen {
  explicit Screen(ItsaScreen& screen) : h(screen) {}
  ItsaScreen& h;
  hmrc::Places places = hmrc::places_from_environment();
  std::unique_ptr<hmrc::Connection> connection;
  std::string settings_error;
  itsa::Settings st;
  std::string message;

  Kit& k() { return h.k; }
  bool set_up() const { return !st.nino.empty() && !st.business_id.empty() && st.vat_registered != '\0'; }

  // The tax year of the run date (the year it starts in).
  int tax_year() const {
    const int year = 2000 + h.today / 10000;
    return h.today % 10000 >= (st.basis == itsa::Basis::kCalendar ? 401 : 406) ? year : year - 1;
  }

  std::string open() {
    if (const std::string bad = itsa::read_settings(k(), h.s, st); !bad.empty()) return bad;
    const hmrc::SettingsRead read = hmrc::load_settings(places);
    if (!read.ok) {
      settings_error = read.error;
      return "";
    }
    hmrc::ConnectionOptions options;
    if (const char* sc = std::getenv("TORV_HMRC_TEST_SCENARIO"); sc && *sc) options.test_scenario = sc;
    connection = std::make_unique<hmrc::Connection>(read.settings, places, options);
    return "";
  }

  void draw() {
    Kit& kk = k();
    clear_rows(kk, 5, 23);
    SCR95(kk, "f");
    SCR30(kk, 5, kLabelCol, "INCOME TAX QUARTERLY UPDATES");
    SCR30(kk, 6, kLabelCol, "National Insurance number");
    SCR30(kk, 7, kLabelCol, "Self-employment business");
    SCR30(kk, 8, kLabelCol, "Quarters");
    SCR30(kk, 9, kLabelCol, "VAT registered");
    SCR30(kk, 10, kLabelCol, "Connection to HMRC");
    SCR95(kk, "g");
    SCR30(kk, 6, kValueCol, st.nino.empty() ? Text("not set") : Text(st.nino));
    SCR30(kk, 7, kValueCol, st.business_id.empty() ? Text("not set") : Text(st.business_id));
    SCR30(kk, 8, kValueCol,
          st.basis == itsa::Basis::kCalendar ? "to each month's end from 1 April" : "to the 5th from 6 April");
    SCR30(kk, 9, kValueCol,
          st.vat_registered == 'Y'   ? "yes: the figures are net of VAT"
          : st.vat_registered == 'N' ? "no: the figures are gross"
                                     : "not set");
    if (connection) {
      const hmrc::Settings& cs = connection->settings();
      SCR30(kk, 10, kValueCol, shown(cs.environment + ", " + cs.api_base, 46));
    } else {
      SCR30(kk, 10, kValueCol, shown(settings_error, 46));
    }
    if (!set_up()) {
      SCR30(kk, kListRow, kLabelCol, "Set the income-tax settings from the command line first:");
      SCR30(kk, kListRow + 1, kLabelCol, "torvmtd itsa setup --company N --nino NINO --vat-registered yes|no");
      SCR30(kk, kListRow + 2, kLabelCol, "(N the company's number; README: Making Tax Digital)");
    } else if (connection && !connection->signed_in().ok()) {
      SCR30(kk, kListRow, kLabelCol, "Not signed in to HMRC for income tax: run torvmtd itsa login");
    }
  }

  void obligations() {
    Kit& kk = k();
    if (!connection) return;
    if (!set_up()) {
      message = "THE INCOME-TAX SETTINGS ARE NEEDED FIRST: TORVMTD ITSA SETUP~B~";
      return;
    }
    hmrc::ItsaClient client(*connection);
    const int year = tax_year();
    for (;;) {
      progress(kk, "Contacting HMRC ... the quarterly obligations of " + itsa::tax_year_text(year));
      const auto got = client.obligations(st.nino, st.business_id, itsa::iso(itsa::tax_year_start(year, st.basis)),
                                          itsa::iso(itsa::quarter_end(year, 4, st.basis)));
      if (!got.ok()) {
        message = shown(error_text(got.error), 70) + "~B~";
        return;
      }
      const std::vector<hmrc::ItsaObligation>& list = *got.value;
      draw();
      clear_rows(kk, kListRow, kLastRow);
      SCR95(kk, "f");
      SCR30(kk, kListRow, kLabelCol,
            list.empty() ? Text("HMRC lists no quarterly obligation for " + itsa::tax_year_text(year))
                         : Text("Quarterly obligations from HMRC, tax year " + itsa::tax_year_text(year) + ":"));
      SCR95(kk, "g");
      std::vector<Text> lines;
      for (const hmrc::ItsaObligation& o : list) {
        Text line = dotted(day_of(o.start)) + " to " + dotted(day_of(o.end)) + "  due " + dotted(day_of(o.due)) +
                    "  " + shown(o.status, 10);
        if (!o.received.empty()) line += " (received " + dotted(day_of(o.received)) + ")";
        lines.push_back(line);
      }
      const int picked = pick_numbered(kk, kListRow + 2, kLabelCol, lines, "No obligation - Press any key",
                                       "The Update Of That Quarter   Esc Return", message);
      if (picked < 0) return;
      quarter(client, year, day_of(list[static_cast<std::size_t>(picked)].end));
    }
  }

  // The update of the quarter of tax year `year` ending on `to`: its
  // figures shown, sent on Y.
  void quarter(hmrc::ItsaClient& client, int year, std::int32_t to) {
    Kit& kk = k();
    const int q = itsa::quarter_ending(year, to, st.basis);
    if (q == 0) {
      message = "HMRC'S OBLIGATION ENDS ON NO QUARTER'S END OF THE BOOKS' BASIS~B~";
      return;
    }
    progress(kk, "Working Out The Quarterly Update - Please Wait");
    BookWalk books;
    (void)read_book_walk(kk, h.s, books);  // a failed read leaves books.complete false
    const itsa::QuarterFigures f = itsa::quarter_figures(books, h.nominals, st.vat_registered == 'Y',
                                                         itsa::tax_year_start(year, st.basis), to);
    std::vector<itsa::Receipt> receipts;
    if (const std::string bad = itsa::read_receipts(kk, h.s, receipts); !bad.empty()) {
      message = shown("THE INCOME-TAX FILE IS DAMAGED: " + bad, 70) + "~B~";
      return;
    }
    const itsa::Receipt* last = itsa::last_sent(receipts, year, q);
    const auto name = [&](int n) { return itsa::account_name(h.nominals, n); };
    std::vector<std::string> lines;
    lines.push_back("Cumulative from " + dotted(f.from) + " to " + dotted(f.to) + ", " +
                    (f.vat_registered ? "net of VAT" : "gross"));
    if (last)
      lines.push_back("Changes against the update sent for the quarter to " + dotted(last->to) + " (" +
                      last->accepted_at + ")");
    if (f.refused()) {
      if (!f.complete) lines.push_back("NOT SENT: the books could not be read whole");
      if (!f.unset.empty()) {
        lines.push_back("NOT SENT: these accounts have lines in the period but no income-tax category:");
        lines.push_back("set each in nominal maintenance (F2 on the account)");
        for (const std::string& l : itsa::unset_lines(f, name)) lines.push_back(l);
      }
      lines.push_back("The figures as they stand:");
    } else {
      lines.push_back("Lines that carry no category: none");
    }
    for (const std::string& l : itsa::summary_lines(f, last, name)) lines.push_back(l);
    lines = fitted(lines);

    const Text title = "INCOME TAX UPDATE " + itsa::tax_year_text(year) + " QUARTER " + std::to_string(q);
    const Text who = shown("NINO " + st.nino + "  BUSINESS " + st.business_id, 60);
    ListWindow w;
    w.size = static_cast<int>(lines.size());
    w.rows = kLastRow - 7 + 1;
    w.current = 0;
    ListRules rules{list_moves(true)};
    ListView view;
    view.top = 7;
    view.before = [&] {
      clear_rows(kk, 5, 23);
      SCR95(kk, "f");
      SCR30(kk, 5, kLabelCol, title);
      SCR30(kk, 6, kLabelCol, who);
    };
    view.row = [&](int entry, int row, bool) {
      SCR95(kk, "g");
      SCR30(kk, row, 1, Text(80, ' '));
      if (entry >= 0) SCR30(kk, row, 2, shown(lines[static_cast<std::size_t>(entry)], 78));
    };
    const Text prompt = f.refused() ? Text("Up Down PgUp PgDn Look   P Print   NOT SENT: Esc Return")
                                    : Text("Up Down PgUp PgDn Look   P Print   Y Send To HMRC   Esc Do Not Send");
    view.moved = [&] { set_prompt(kk, prompt); };
    for (;;) {
      set_prompt(kk, prompt);
      const Text a = run_list(kk, w, rules, view);
      if (a == kKeyEsc) {
        message = "Not sent";
        return;
      }
      if (a == "P" || a == "p") {
        SCR50(kk, "Printing The Quarterly Update - Please Wait");
        print_update(kk, h.s, title, who, lines, itsa::csv_rows(f, year, h.nominals));
        continue;
      }
      if ((a == "Y" || a == "y") && !f.refused()) break;
    }
    if (refused_read_only(kk, h.s)) return;
    const hmrc::CumulativeBody body = itsa::cumulative_body(f);
    progress(kk, "Contacting HMRC ... sending the update for " + itsa::tax_year_text(year) + " to " + dotted(to));
    const auto sent = client.submit(st.nino, st.business_id, itsa::tax_year_text(year), body);
    clear_rows(kk, 19, 23);
    SCR95(kk, "g");
    if (!sent.ok()) {
      int row = 19;
      for (const std::string& l : wrapped(error_text(sent.error), 76))
        if (row <= 22) SCR30(kk, row++, kLabelCol, shown(l, 76));
      if (sent.error.kind == hmrc::Failure::no_answer)
        SCR30(kk, 23, kLabelCol, "HMRC may have it: sending again is safe (the next update replaces it)");
      SCR50(kk, "NOT SENT: NOTHING IS KEPT - Press any key~B~");
      KEY70(kk);
      message = "Not sent~B~";
      return;
    }
    const itsa::Receipt r = itsa::receipt_for(year, q, st.basis, f, body, sent.value->correlation_id,
                                              static_cast<std::time_t>(connection->now()));
    SCR30(kk, 19, kLabelCol, "HMRC accepted the update for " + itsa::tax_year_text(year) + " to " + dotted(to));
    SCR30(kk, 20, kLabelCol, "HMRC's reference " + shown(r.correlation_id, 64));
    SCR30(kk, 21, kLabelCol, "Accepted at " + shown(r.accepted_at, 32));
    if (itsa::store_receipt(kk, h.s, r) != 0) {
      SCR30(kk, 22, kLabelCol, "THE RECEIPT COULD NOT BE KEPT IN THE BOOKS: note HMRC's reference");
      SCR50(kk, "Press any key~B~");
    } else {
      SCR30(kk, 22, kLabelCol, "The receipt is kept with the company's books");
      SCR50(kk, "Sent - Press any key");
    }
    KEY70(kk);
  }
};

}  // namespace

void itsa_screen(ItsaScreen& h) {
  Screen sc(h);
  Kit& k = h.k;
  if (const std::string bad = sc.open(); !bad.empty()) {
    SCR50(k, shown(bad, 60) + " - Press any key~B~");
    KEY70(k);
    return;
  }
  for (;;) {
    sc.draw();
    set_prompt(k, kPrompt);
    if (!sc.message.empty()) {
      SCR50(k, sc.message);
      sc.message.clear();
    }
    const Text a = INP30(k, "O~");
    if (a == "\x1b") return;
    if (a == "O") sc.obligations();
  }
}

}  // namespace torv::vat
