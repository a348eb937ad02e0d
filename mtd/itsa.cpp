// SPDX-License-Identifier: GPL-3.0-or-later
// torvmtd itsa: Making Tax Digital for Income Tax from the command line.
// login (the income-tax scopes with the VAT ones), setup (the company's NINO,
// business, basis and VAT registration, in its ITSA file), obligations,
// summary (the quarter's figures printed or as CSV, nothing sent) and
// submit (the cumulative update, then its receipt kept through the books'
// update journal). The books are read as torvexport reads them; a write
// takes the company's lock, as a session would.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "company/company.h"
#include "company/itsa_category.h"
#include "company/itsa_figures.h"
#include "company/itsa_settings.h"
#include "company/session.h"
#include "console/screen.h"
#include "export/books.h"
#include "hmrc/itsa_api.h"
#include "hmrc/sign_in.h"
#include "mtd/commands.h"
#include "platform/host_files.h"
#include "platform/memory/memory_platform.h"
#include "services/csv.h"
#include "services/files.h"
#include "vat/itsa_update.h"

namespace torv::mtd {
namespace {

constexpr const char* kCommand = "itsa";

// DDMMYY as YYYYMMDD (years from 50 on the 1900s, the suite's rule); 0 when
// it is not a date.
std::int32_t from_ddmmyy(const std::string& t) {
  if (t.size() != 6 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  const int d = std::stoi(t.substr(0, 2)), m = std::stoi(t.substr(2, 2)), y = std::stoi(t.substr(4, 2));
  if (m < 1 || m > 12 || d < 1 || d > 31) return 0;
  return (y >= 50 ? 1900 + y : 2000 + y) * 10000 + m * 100 + d;
}

bool company_number(MtdContext& ctx, const Options& o, int& n) {
  n = exporting::kDefaultCompany;
  if (!o.count("company")) return true;
  const std::string& t = o.at("company");
  const bool digits = !t.empty() && t.size() <= 3 &&
                      std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  n = digits ? std::stoi(t) : 0;
  if (n >= 1 && n <= 100) return true;
  usage(ctx, kCommand, "--company is a number from 1 to 100");
  return false;
}

// The company's books read whole, read-only, its lock shared while they are read.
bool read_company(MtdContext& ctx, int company, exporting::Books& b) {
  HostFiles files(".", drives_from_environment());
  const exporting::ReadError e = exporting::read_books(files, company, b);
  // Read whole: the shared lock goes, so that a write may take the lock.
  files.lock_release_all();
  if (e.failed) ctx.err << "torvmtd: " << e.message << "\n";
  return !e.failed;
}

SharedState company_state(const exporting::Books& b) {
  SharedState s;
  s.data_drive = b.data_drive;
  s.control_drive = s.data_path = b.control_drive;
  s.extension_text = extension_for(b.company);
  std::copy(s.extension_text.begin(), s.extension_text.end(), s.extension.begin());
  return s;
}

// The host path of the company's ITSA file.
std::string itsa_path(const exporting::Books& b) {
  const std::string name = std::string(itsa::kStem) + extension_for(b.company);
  for (const std::string& p : b.company_names)
    if (std::filesystem::path(p).filename() == name) return p;
  return name;
}

bool read_itsa(MtdContext& ctx, const exporting::Books& b, itsa::Settings& st,
               std::vector<itsa::Receipt>* receipts = nullptr) {
  std::vector<std::uint8_t> bytes;
  if (std::ifstream in{itsa_path(b), std::ios::binary})
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::string bad = itsa::parse_settings(bytes, st);
  if (bad.empty() && receipts) bad = itsa::parse_receipts(bytes, *receipts);
  if (!bad.empty()) ctx.err << "torvmtd: the income-tax file " << itsa_path(b) << " is damaged: " << bad << "\n";
  return bad.empty();
}

// Runs `body` over the books with a kit of its own (no screen is shown),
// the company's lock taken as a session takes it and an update a crash cut
// short finished first. False after the message when a session has the
// books or a write failed.
bool write_books(MtdContext& ctx, const exporting::Books& b, const std::function<int(Kit&, SharedState&)>& body) {
  MemoryPlatform p(std::filesystem::current_path().string(), drives_from_environment());
  SharedState s = company_state(b);
  std::string why;
  const RunOutcome o = p.run([&] {
    std::string holder;
    if (p.lock_take(company_lock_name(s), holder).error != 0) {
      why = "the books of company " + std::to_string(b.company) + " are open in a session" +
            (holder.empty() ? "" : " (" + holder + ")") + ": leave it, then run this again";
      return;
    }
    Kit k(p);
    SCR00(k);
    k.program_name = "TORVMTD";
    if (recover_journal(k, s) != 0 || body(k, s) != 0) why = "a file of the books could not be written";
    close_all_files(k);
  });
  if (why.empty() && (o.ended || o.script_exhausted)) why = "a file of the books could not be written";
  if (!why.empty()) ctx.err << "torvmtd: " << why << "\n";
  return why.empty();
}

std::string account_name(const exporting::Books& b, int n) { return itsa::account_name(b.nominal, n); }

// The quarterly summary: each figure with the accounts and line counts
// behind it and, when one was sent before for the tax year, what changed.
void print_summary(std::ostream& out, const exporting::Books& b, const itsa::Settings& st, int year,
                   const itsa::QuarterFigures& q, const itsa::Receipt* last) {
  out << "Income tax quarterly update: " << b.company_name << ", tax year " << itsa::tax_year_text(year) << "\n"
      << "From " << itsa::iso(q.from) << " to " << itsa::iso(q.to) << ", "
      << (q.vat_registered ? "net of VAT (VAT registered)" : "gross (not VAT registered)")
      << ", NINO " << st.nino << ", business " << st.business_id << "\n";
  if (last)
    out << "Changes against the update sent for the quarter to " << itsa::iso(last->to) << " (" << last->accepted_at
        << ")\n";
  for (const std::string& l : itsa::summary_lines(q, last, [&](int n) { return account_name(b, n); }))
    out << l << "\n";
}

void print_unset(std::ostream& err, const exporting::Books& b, const itsa::QuarterFigures& q) {
  if (!q.complete) err << "torvmtd: the books could not be read whole: nothing is sent\n";
  if (q.unset.empty()) return;
  err << "torvmtd: these accounts have lines in the period but no income-tax category: set each in nominal "
         "maintenance (F2 on the account), then run this again\n";
  for (const std::string& l : itsa::unset_lines(q, [&](int n) { return account_name(b, n); })) err << l << "\n";
}

void print_csv(std::ostream& out, const exporting::Books& b, const itsa::QuarterFigures& q, int year) {
  std::string csv;
  for (const std::vector<std::string>& row : itsa::csv_rows(q, year, b.nominal)) csv_line(csv, row);
  out << csv;
}

// What setup, summary and submit share: options read, the company's books
// and settings, the period.
struct Quarter {
  exporting::Books books;
  itsa::Settings settings;
  std::vector<itsa::Receipt> receipts;
  int year = 0, quarter = 0;
  itsa::QuarterFigures figures;
};

int load_quarter(MtdContext& ctx, const std::string& sub, const Options& o, Quarter& q) {
  int company = 0;
  if (!company_number(ctx, o, company)) return kExitUsage;
  if (!o.count("tax-year") || !o.count("to")) return usage(ctx, kCommand, sub + " needs --tax-year and --to");
  q.year = itsa::tax_year_from_text(o.at("tax-year"));
  if (q.year == 0) return usage(ctx, kCommand, "--tax-year is given as 2026-27");
  const std::int32_t to = from_ddmmyy(o.at("to"));
  if (to == 0) return usage(ctx, kCommand, "--to is the quarter's last day as DDMMYY");
  if (!read_company(ctx, company, q.books) || !read_itsa(ctx, q.books, q.settings, &q.receipts)) return kExitRefused;
  const itsa::Settings& st = q.settings;
  if (st.nino.empty() || st.business_id.empty() || st.vat_registered == '\0') {
    ctx.err << "torvmtd: company " << company << " has no income-tax settings yet: run torvmtd itsa setup "
            << "--company " << company << " --nino NINO --vat-registered yes|no\n";
    return kExitRefused;
  }
  q.quarter = itsa::quarter_ending(q.year, to, st.basis);
  if (q.quarter == 0)
    return usage(ctx, kCommand, "--to " + o.at("to") + " is not the end of a quarter of " + o.at("tax-year") +
                                    (st.basis == itsa::Basis::kCalendar ? " (calendar quarters)" : ""));
  q.figures = itsa::quarter_figures(q.books.walk, q.books.nominal, st.vat_registered == 'Y',
                                    itsa::tax_year_start(q.year, st.basis), to);
  return kExitOk;
}

const itsa::Receipt* last_sent(const Quarter& q) { return itsa::last_sent(q.receipts, q.year, q.quarter); }

int run_itsa_setup(MtdContext& ctx, const std::vector<std::string>& args) {
  const auto o = parse_options(ctx, kCommand, args,
                               {"company", "nino", "business-id", "vat-registered", "calendar-quarters"}, {});
  if (!o) return kExitUsage;
  int company = 0;
  if (!company_number(ctx, *o, company)) return kExitUsage;
  if (!o->count("nino")) return usage(ctx, kCommand, "setup needs --nino");
  const std::string nino = o->at("nino");
  if (!itsa::nino_valid(nino))
    return usage(ctx, kCommand, "a National Insurance number is two letters, six digits and A to D, such as "
                                "AB123456C (capitals), not " + nino);
  for (const char* yes_no : {"vat-registered", "calendar-quarters"})
    if (o->count(yes_no) && o->at(yes_no) != "yes" && o->at(yes_no) != "no")
      return usage(ctx, kCommand, std::string("--") + yes_no + " is yes or no");
  exporting::Books b;
  itsa::Settings st;
  if (!read_company(ctx, company, b) || !read_itsa(ctx, b, st)) return kExitRefused;
  st.nino = nino;
  if (o->count("vat-registered")) st.vat_registered = o->at("vat-registered") == "yes" ? 'Y' : 'N';
  if (o->count("calendar-quarters"))
    st.basis = o->at("calendar-quarters") == "yes" ? itsa::Basis::kCalendar : itsa::Basis::kStandard;
  if (o->count("business-id")) {
    st.business_id = o->at("business-id");
    if (!itsa::business_id_valid(st.business_id))
      return usage(ctx, kCommand, "a business ID is X, a letter or digit, IS and eleven digits, not " + st.business_id);
  } else {
    std::unique_ptr<hmrc::Connection> c = open_connection(ctx);
    if (!c) return kExitRefused;
    const auto list = hmrc::ItsaClient(*c).businesses(nino);
    if (!list.ok()) return report(ctx, list.error);
    std::vector<hmrc::Business> own;
    for (const hmrc::Business& x : *list.value)
      if (x.type_of_business == "self-employment") own.push_back(x);
    if (own.size() != 1) {
      ctx.err << "torvmtd: HMRC lists " << own.size() << " self-employment businesses for " << nino
              << (own.empty() ? "" : ": give the one these books keep with --business-id") << "\n";
      for (const hmrc::Business& x : own) ctx.err << "  " << x.business_id << "  " << x.trading_name << "\n";
      return kExitRefused;
    }
    st.business_id = own[0].business_id;
  }
  if (!write_books(ctx, b, [&](Kit& k, SharedState& s) { return itsa::write_settings(k, s, st); }))
    return kExitRefused;
  ctx.out << "Company " << company << " (" << b.company_name << "): NINO " << st.nino << ", business "
          << st.business_id << ", quarters "
          << (st.basis == itsa::Basis::kCalendar ? "to each month's end from 1 April" : "to the 5th from 6 April")
          << ", " << (st.vat_registered == 'Y'   ? "VAT registered (figures net of VAT)"
                      : st.vat_registered == 'N' ? "not VAT registered (figures gross)"
                                                 : "VAT registration not said yet (--vat-registered yes|no)")
          << "\n";
  return kExitOk;
}

int run_itsa_obligations(MtdContext& ctx, const std::vector<std::string>& args) {
  const auto o = parse_options(ctx, kCommand, args, {"company"}, {"json"});
  if (!o) return kExitUsage;
  int company = 0;
  if (!company_number(ctx, *o, company)) return kExitUsage;
  exporting::Books b;
  itsa::Settings st;
  if (!read_company(ctx, company, b) || !read_itsa(ctx, b, st)) return kExitRefused;
  if (st.nino.empty() || st.business_id.empty()) {
    ctx.err << "torvmtd: company " << company << " has no income-tax settings yet: run torvmtd itsa setup\n";
    return kExitRefused;
  }
  std::unique_ptr<hmrc::Connection> c = open_connection(ctx);
  if (!c) return kExitRefused;
  // The quarters of the tax year of today.
  const std::string today = date_from_today(ctx, 0);
  const int year = std::stoi(today.substr(0, 4)) - (today.substr(5) < "04-06" ? 1 : 0);
  const auto r = hmrc::ItsaClient(*c).obligations(st.nino, st.business_id, itsa::iso(itsa::tax_year_start(year, st.basis)),
                                                  itsa::iso(itsa::quarter_end(year, 4, st.basis)));
  if (!r.ok()) return report(ctx, r.error);
  if (o->count("json")) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const hmrc::ItsaObligation& ob : *r.value) {
      nlohmann::ordered_json j = {{"start", ob.start}, {"end", ob.end}, {"due", ob.due}, {"status", ob.status}};
      if (!ob.received.empty()) j["received"] = ob.received;
      list.push_back(j);
    }
    ctx.out << list.dump(2) << "\n";
    return kExitOk;
  }
  if (r.value->empty()) ctx.out << "HMRC lists no quarterly obligations for " << st.business_id << ".\n";
  for (const hmrc::ItsaObligation& ob : *r.value)
    ctx.out << ob.start << " to " << ob.end << "  due " << ob.due << "  " << ob.status
            << (ob.received.empty() ? "" : " (received " + ob.received + ")") << "\n";
  return kExitOk;
}

int run_itsa_summary(MtdContext& ctx, const std::vector<std::string>& args) {
  const auto o = parse_options(ctx, kCommand, args, {"company", "tax-year", "to"}, {"csv"});
  if (!o) return kExitUsage;
  Quarter q;
  if (const int st = load_quarter(ctx, "summary", *o, q); st != kExitOk) return st;
  if (o->count("csv"))
    print_csv(ctx.out, q.books, q.figures, q.year);
  else
    print_summary(ctx.out, q.books, q.settings, q.year, q.figures, last_sent(q));
  print_unset(ctx.err, q.books, q.figures);
  return q.figures.refused() ? kExitRefused : kExitOk;
}

int run_itsa_submit(MtdContext& ctx, const std::vector<std::string>& args) {
  const auto o = parse_options(ctx, kCommand, args, {"company", "tax-year", "to"}, {"yes", "json"});
  if (!o) return kExitUsage;
  Quarter q;
  if (const int st = load_quarter(ctx, "submit", *o, q); st != kExitOk) return st;
  if (q.figures.refused()) {
    print_unset(ctx.err, q.books, q.figures);
    return kExitRefused;
  }
  const hmrc::CumulativeBody body = itsa::cumulative_body(q.figures);
  if (o->count("json")) ctx.out << hmrc::cumulative_body_json(body) << "\n";
  else print_summary(ctx.out, q.books, q.settings, q.year, q.figures, last_sent(q));
  if (!o->count("yes")) {
    ctx.out << "Send these figures to HMRC as the update for " << itsa::tax_year_text(q.year) << " to "
            << itsa::iso(q.figures.to) << " [y/N]? " << std::flush;
    std::string answer;
    std::getline(ctx.in, answer);
    if (answer != "y" && answer != "Y") {
      ctx.out << "Nothing was sent.\n";
      return kExitRefused;
    }
  }
  std::unique_ptr<hmrc::Connection> c = open_connection(ctx);
  if (!c) return kExitRefused;
  const auto sent = hmrc::ItsaClient(*c).submit(q.settings.nino, q.settings.business_id,
                                                itsa::tax_year_text(q.year), body);
  if (!sent.ok()) {
    const int st = report(ctx, sent.error);
    if (sent.error.kind == hmrc::Failure::no_answer)
      ctx.err << "torvmtd: HMRC may have taken the update: sending it again is safe (the next cumulative "
                 "update replaces it), and torvmtd itsa obligations shows whether the quarter is fulfilled\n";
    return st;
  }
  const itsa::Receipt r = itsa::receipt_for(q.year, q.quarter, q.settings.basis, q.figures, body,
                                            sent.value->correlation_id, static_cast<std::time_t>(c->now()));
  ctx.out << "HMRC accepted the update for " << itsa::tax_year_text(q.year) << " to " << itsa::iso(r.to)
          << " (HMRC's reference " << r.correlation_id << ", " << r.accepted_at << ").\n";
  if (!write_books(ctx, q.books, [&](Kit& k, SharedState& s) { return itsa::store_receipt(k, s, r); })) {
    ctx.err << "torvmtd: the receipt could not be kept in the books: HMRC's reference is " << r.correlation_id
            << "\n";
    return kExitRefused;
  }
  return kExitOk;
}

int run_itsa_login(MtdContext& ctx, const std::vector<std::string>& args) {
  const auto o = parse_options(ctx, kCommand, args, {}, {});
  if (!o) return kExitUsage;
  std::unique_ptr<hmrc::Connection> c = open_connection(ctx);
  if (!c) return kExitRefused;
  hmrc::SignInOptions so;
  // One sign-in serves both: the VAT scopes stay with the income-tax ones.
  so.scopes = std::string("read:vat write:vat ") + hmrc::kItsaScopes;
  so.timeout_seconds = ctx.sign_in_timeout_seconds;
  so.open = ctx.open;
  so.show = [&](const std::string& url) {
    ctx.out << "Sign in to HMRC (" << c->settings().environment << ") in a browser, at this address:\n\n"
            << url << "\n\nWaiting for the sign-in ..." << std::endl;
  };
  const hmrc::ApiError e = hmrc::sign_in(*c, so);
  if (e.failed()) return report(ctx, e);
  ctx.out << "Signed in to HMRC (" << c->settings().environment << ") for VAT and income tax." << std::endl;
  return kExitOk;
}

}  // namespace

int run_itsa(MtdContext& ctx, const std::vector<std::string>& args) {
  static const struct {
    const char* name;
    int (*run)(MtdContext&, const std::vector<std::string>&);
  } subs[] = {{"login", run_itsa_login},   {"setup", run_itsa_setup},   {"obligations", run_itsa_obligations},
              {"summary", run_itsa_summary},    {"submit", run_itsa_submit}};
  if (!args.empty())
    for (const auto& s : subs)
      if (args[0] == s.name) return s.run(ctx, std::vector<std::string>(args.begin() + 1, args.end()));
  return usage(ctx, kCommand, args.empty() ? "which itsa command?" : "unknown itsa command " + args[0]);
}

}  // namespace torv::mtd
