// SPDX-License-Identifier: GPL-3.0-or-later
// torvmtd submit and torvmtd vrn: the commands that read and write the books.
// They take the company lock as a session does (refused while torvalen has
// the company open), finish an update a crash left, and read and write
// through the file layer and its update journal on a platform without a
// screen: an I/O error there ends the command, nothing half written.
#include <cctype>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>

#include "company/company.h"
#include "company/control.h"
#include "company/defaults.h"
#include "company/mtd_vat.h"
#include "company/nominal.h"
#include "company/pages.h"
#include "company/session.h"
#include "console/screen.h"
#include "mtd/commands.h"
#include "platform/host_files.h"
#include "records/money_date.h"
#include "records/records.h"
#include "services/files.h"
#include "vat/hmrc_return.h"

namespace torv::mtd {
namespace {

// The end of a command on the platform below (an Abort at the I/O error
// dialog, which it answers at once).
struct BooksEnded {
  int status = 0;
};

// The books' files without a terminal: every key is A, so that the I/O
// error dialog aborts, and the end of the program unwinds to the command.
class BooksPlatform : public HostFilePlatform {
 public:
  explicit BooksPlatform(const std::string& dir)
      : HostFilePlatform(HostFiles(dir, drives_from_environment())) {}
  bool read_key(std::string& raw) override {
    raw = "A";
    return true;
  }
  void wait_input(double) override {}
  void tone(int, double) override {}
  double clock() override {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec;
  }
  Date today() override {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
  }
  void sleep(double) override {}
  int printer_status() override { return 0; }
  std::string shipped_file(const std::string&) override { return {}; }
  std::optional<std::string> setting(const std::string& name) override {
    if (const char* v = std::getenv(name.c_str())) return std::string(v);
    return std::nullopt;
  }
  void set_setting(const std::string&, const std::string&) override {}
  std::vector<std::uint8_t> take_handover() override { return {}; }
  Status start_program(const std::string&, const std::vector<std::uint8_t>&) override {
    return Status::Errno(ENOENT);
  }
  void say_at_end(const std::string& line) override { said += line + "\n"; }
  [[noreturn]] void end_program(int status) override { throw BooksEnded{status}; }
  int run_shell() override { return -1; }

  std::string said;
};

// One company's books opened for a command: its lock held, an update left
// by a crash finished, its name in s.
struct OpenBooks {
  explicit OpenBooks(const std::string& dir) : p(dir), k(p) {}
  ~OpenBooks() {
    if (!s.data_drive.empty()) p.lock_release(company_lock_name(s));
  }
  OpenBooks(const OpenBooks&) = delete;
  OpenBooks& operator=(const OpenBooks&) = delete;
  BooksPlatform p;
  Kit k;
  SharedState s;
};

// Opens company `company` of the books in the current directory; "" or why
// not. Runs inside the BooksEnded catch.
std::string open_books(OpenBooks& b, int company) {
  Kit& k = b.k;
  SharedState& s = b.s;
  SCR00(k);
  if (read_data_path(k, s) != 0 || s.data_path.empty())
    return "no books here (no DATAPATH.TRV): run torvmtd in the books directory";
  SystemHeader header;
  if (open_system_control(k, s, header) != 0) return "the system control file could not be read";
  if (company < 1 || company > kMaxCompanies || company + 1 >= s.control_rec_count)
    return "no such company " + std::to_string(company);
  set_company_extension(s, company);
  s.extension_text = std::string(s.extension.begin(), s.extension.end());
  if (read_control(k, s, company + 1) != 0) return "the system control file could not be read";
  const ControlRecord profile = ControlRecord::unpack(s.control_record.data());
  if (profile.drive == ControlRecord::kDeletedDrive || !std::isalpha(static_cast<unsigned char>(profile.drive)))
    return "no such company " + std::to_string(company);
  int control = s.control_file;
  FIL30(k, control);
  s.control_file = 0;
  s.company_name = trim_right(profile.name);
  s.data_drive = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(profile.drive)))) + ":";
  s.control_drive = s.data_drive;
  std::string holder;
  const Status st = b.p.lock_take(company_lock_name(s), holder);
  if (st.error == EWOULDBLOCK)
    return "the books of company " + std::to_string(company) + " are open in another session (" +
           (holder.empty() ? std::string("unknown") : holder) + "): close it first";
  if (!st.ok()) return "cannot take the lock " + company_lock_name(s) + ": " + std::strerror(st.error);
  if (recover_journal(k, s) != 0) return "an unfinished update of the books could not be finished";
  // The company's working record: the counters the walk of its pages reads.
  control = FIL25(k, company_file_name(s, kControlStem), kControlRecordLength);
  if (control <= 0) return "the company's control file could not be read";
  s.control_file = static_cast<std::int16_t>(control);
  if (read_control(k, s, 1) != 0) return "the company's control file could not be read";
  const ControlRecord working = ControlRecord::unpack(s.control_record.data());
  s.next_free_page = working.next_free_page;
  s.next_free_tran = working.next_free_tran;
  return "";
}

int company_of(MtdContext& ctx, const std::string& command, const Options& o, int& company) {
  company = 1;
  if (const auto c = o.find("company"); c != o.end()) {
    const std::string& v = c->second;
    if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos)
      return usage(ctx, command, "bad company number '" + v + "'");
    company = std::stoi(v);
  }
  return kExitOk;
}

// Runs `body` on the opened books; the books' failures are reported here.
int with_books(MtdContext& ctx, const std::string& command, int company,
               const std::function<int(OpenBooks&)>& body) {
  OpenBooks b(ctx.books);
  try {
    if (const std::string bad = open_books(b, company); !bad.empty()) {
      ctx.err << "torvmtd " << command << ": " << bad << "\n";
      return kExitRefused;
    }
    return body(b);
  } catch (const BooksEnded&) {
    ctx.err << "torvmtd " << command << ": a file of the books could not be read or written"
            << (b.p.said.empty() ? std::string(".\n") : ":\n" + b.p.said);
    return kExitRefused;
  }
}

std::string money(std::int64_t pence) {
  const std::int64_t a = pence < 0 ? -pence : pence;
  std::string t = std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100);
  return pence < 0 ? "-" + t : t;
}

}  // namespace

int run_vrn(MtdContext& ctx, const std::vector<std::string>& args) {
  std::vector<std::string> options;
  std::string typed;
  bool have_typed = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) == 0) {
      options.push_back(args[i]);
      if (args[i].find('=') == std::string::npos && i + 1 < args.size()) options.push_back(args[++i]);
    } else if (!have_typed) {
      typed = args[i];
      have_typed = true;
    } else {
      return usage(ctx, "vrn", "one VAT registration number at most");
    }
  }
  const auto o = parse_options(ctx, "vrn", options, {"company"}, {});
  if (!o) return kExitUsage;
  int company = 0;
  if (const int bad = company_of(ctx, "vrn", *o, company); bad != kExitOk) return bad;
  std::string vrn;
  if (have_typed) {
    if (const std::string why = vat::check_vrn(typed, vrn); !why.empty())
      return usage(ctx, "vrn", why);
  }
  return with_books(ctx, "vrn", company, [&](OpenBooks& b) {
    if (have_typed) {
      if (vat::write_vrn(b.k, b.s, vrn) != 0) {
        ctx.err << "torvmtd vrn: the VAT registration number could not be written\n";
        return kExitRefused;
      }
      ctx.out << "Company " << company << " (" << b.s.company_name << "): VAT registration number "
              << vrn << " kept\n";
      return kExitOk;
    }
    std::string kept;
    if (const std::string bad = vat::read_vrn(b.k, b.s, kept); !bad.empty()) {
      ctx.err << "torvmtd vrn: " << bad << "\n";
      return kExitRefused;
    }
    if (kept.empty()) {
      ctx.err << "torvmtd vrn: company " << company << " keeps no VAT registration number "
              << "(set it with torvmtd vrn --company " << company << " NUMBER)\n";
      return kExitRefused;
    }
    ctx.out << kept << "\n";
    return kExitOk;
  });
}

std::optional<std::string> company_vrn(MtdContext& ctx, int company) {
  std::optional<std::string> out;
  const int status = with_books(ctx, "vrn", company, [&](OpenBooks& b) {
    std::string kept;
    if (const std::string bad = vat::read_vrn(b.k, b.s, kept); !bad.empty()) {
      ctx.err << "torvmtd: " << bad << "\n";
      return kExitRefused;
    }
    if (kept.empty()) {
      ctx.err << "torvmtd: company " << company << " keeps no VAT registration number: set it with "
              << "torvmtd vrn --company " << company << " NUMBER (or give --vrn)\n";
      return kExitRefused;
    }
    out = kept;
    return kExitOk;
  });
  if (status != kExitOk) return std::nullopt;
  return out;
}

int run_vat_submit(MtdContext& ctx, const std::vector<std::string>& args) {
  const auto o = parse_options(ctx, "submit", args, {"company", "period-key"}, {"yes"});
  if (!o) return kExitUsage;
  int company = 0;
  if (const int bad = company_of(ctx, "submit", *o, company); bad != kExitOk) return bad;
  const auto key = o->find("period-key");
  if (key == o->end() || key->second.empty()) return usage(ctx, "submit", "--period-key is needed");
  const std::string period_key = key->second;
  const bool yes = o->count("yes") != 0;
  std::unique_ptr<hmrc::Connection> c = open_connection(ctx);
  if (!c) return kExitRefused;
  const std::int32_t today = vat::stored_date(date_from_today(ctx, 0));

  return with_books(ctx, "submit", company, [&](OpenBooks& b) {
    Kit& k = b.k;
    SharedState& s = b.s;
    std::string vrn;
    if (const std::string bad = vat::read_vrn(k, s, vrn); !bad.empty() || vrn.empty()) {
      ctx.err << "torvmtd submit: "
              << (bad.empty() ? "company " + std::to_string(company) +
                                    " keeps no VAT registration number: set it with torvmtd vrn --company " +
                                    std::to_string(company) + " NUMBER"
                              : bad)
              << "\n";
      return kExitRefused;
    }
    // The obligation's dates are HMRC's: the period key is never worked out here.
    hmrc::VatClient client(*c);
    hmrc::ObligationQuery q;
    q.from = date_from_today(ctx, -365);
    q.to = date_from_today(ctx, 0);
    const hmrc::Outcome<std::vector<hmrc::Obligation>> got = client.obligations(vrn, q);
    if (!got.ok()) return report(ctx, got.error);
    const hmrc::Obligation* ob = nullptr;
    for (const hmrc::Obligation& x : *got.value)
      if (x.period_key == period_key) ob = &x;
    if (ob == nullptr) {
      ctx.err << "torvmtd submit: HMRC lists no obligation with period key " << period_key << " from "
              << q.from << " to " << q.to << " (torvmtd obligations lists them)\n";
      return kExitRefused;
    }
    const std::int32_t from = vat::stored_date(ob->start), to = vat::stored_date(ob->end);
    if (from == 0 || to == 0) {
      ctx.err << "torvmtd submit: HMRC's obligation " << period_key << " has dates the books cannot take\n";
      return kExitRefused;
    }
    // The nominal accounts' scopes decide which lines count.
    std::vector<NominalRecord> nominals(kNominalRecords + 1);
    int nf = FIL25(k, company_file_name(s, "NOMINAL"), NominalRecord::kSize);
    s.nominal_file = static_cast<std::int16_t>(nf > 0 ? nf : 0);
    for (int n = 1; nf > 0 && n <= kNominalRecords; ++n)
      if (read_nominal(k, s, n, nominals[static_cast<std::size_t>(n)]) != 0) nf = 0;
    if (nf <= 0 || open_page_files(k, s) != 0) {
      ctx.err << "torvmtd submit: the books could not be read\n";
      return kExitRefused;
    }
    const vat::HmrcReturn r = vat::prepare_hmrc_return(k, s, nominals, period_key, from, to, today);
    if (!r.refusal.empty()) {
      ctx.err << "torvmtd submit: not sent: " << r.refusal << "\n";
      return kExitRefused;
    }
    const hmrc::ReturnBody body = vat::return_body(period_key, r.worked.boxes);
    ctx.out << "VAT return " << r.worked.number << " of company " << company << " (" << s.company_name
            << "), VRN " << vrn << ", period key " << period_key << ": " << format_date(from) << " to "
            << format_date(to) << "\n";
    const std::int64_t shown[] = {0, body.vat_due_sales, body.vat_due_acquisitions, body.total_vat_due,
                                  body.vat_reclaimed_curr_period, body.net_vat_due};
    for (int n = 1; n <= 9; ++n) {
      std::string v = n <= 5 ? money(shown[n]) : std::to_string(r.worked.boxes[static_cast<std::size_t>(n)]);
      ctx.out << "  Box " << n << "  " << vat::box_label(n) << ": " << v;
      if (n == 5) ctx.out << (r.worked.boxes[5] < 0 ? " repayable" : " payable");
      ctx.out << "\n";
    }
    if (!yes) {
      ctx.out << "\n" << vat::kHmrcDeclaration << "\n\nType Y to make the declaration and send the return: "
              << std::flush;
      std::string answer;
      std::getline(ctx.in, answer);
      if (answer != "Y" && answer != "y") {
        ctx.err << "torvmtd submit: not sent\n";
        return kExitRefused;
      }
    }
    const vat::SendOutcome out = vat::send_hmrc_return(
        k, s, client, vrn, r, today, [&](const std::string& t) { ctx.err << t << "\n"; });
    if (out.end == vat::SendEnd::filed || out.end == vat::SendEnd::found) {
      ctx.out << out.message << "\n";
      for (const std::string& line : vat::receipt_lines(out.receipt)) ctx.out << "  " << line << "\n";
      return kExitOk;
    }
    ctx.err << "torvmtd submit: " << out.message << "\n";
    if (!out.error.correlation_id.empty())
      ctx.err << "  (HMRC's reference for this answer: " << out.error.correlation_id << ")\n";
    return kExitRefused;
  });
}

}  // namespace torv::mtd
