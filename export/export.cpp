// SPDX-License-Identifier: GPL-3.0-or-later
// Options, then the books, then the output: each step's failure is a
// message and a status, and nothing is written anywhere before the books
// have been read whole.
#include "export/export.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>

#include "export/audit.h"
#include "export/books.h"
#include "export/formats.h"
#include "company/company.h"
#include "records/money_date.h"
#include "services/change_log.h"

namespace torv::exporting {
namespace {

const char* const kUsage =
    "Usage: torvexport [--company NNN] [--from DDMMYY] [--to DDMMYY]\n"
    "                  -f csv|ledger|beancount|vat-return|mtd-vat|audit [-o FILE]\n"
    "Writes the posted lines of a company of the TORVALEN cash book suite, read\n"
    "read-only from the books in the current directory (drive C:), as CSV or as\n"
    "a ledger or beancount journal whose balances are the trial balance's.\n"
    "\n"
    "  -c, --company NNN  the company number (default 1, the one the suite starts on)\n"
    "      --from DDMMYY  only the lines from this date on (the journal opens with\n"
    "                     the balances on that date)\n"
    "      --to DDMMYY    only the lines up to this date\n"
    "  -f, --format F     csv, ledger or beancount; vat-return: the VAT return for\n"
    "                     --from to --to (both needed) as JSON; a period filed\n"
    "                     already gives the return as filed\n"
    "      --recompute    vat-return: today's figures for a period returns were\n"
    "                     filed for, with the lines changed since\n"
    "                     audit: the change log as JSON lines, the changes made\n"
    "                     from --from to --to (UTC dates)\n"
    "      --period-key K mtd-vat: the body sent to HMRC for --from to --to (both\n"
    "                     needed) under HMRC's period key K, as JSON\n"
    "  -o, --output FILE  write to FILE instead of standard output\n"
    "  -h, --help         show this text and exit\n"
    "  -V, --version      show the version and exit\n";

struct Options {
  int company = kDefaultCompany;
  Period period;
  bool have_format = false;
  Format format = Format::Csv;
  bool recompute = false;
  std::string period_key;
  std::string output;
};

// One line saying what is wrong and where the help is, as command-line
// tools answer a mistyped command.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// True when `output` is or would be `name`: the same file, or a name not yet
// made that the books' own lookup would take for it (same folder, the name in
// any case), such as an update journal that is not there between updates.
bool is_books_name(const HostFiles& here, const std::string& output, const std::string& name) {
  if (here.same_file(output, name)) return true;
  const std::string a = output.substr(output.rfind('/') + 1), b = name.substr(name.rfind('/') + 1);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return here.same_file(folder_of(output), folder_of(name));
}

ExportRun usage_error(const std::string& message) {
  return {kExitUsage, "", "torvexport: " + message + "\nTry 'torvexport --help' for more information.\n"};
}

// The long name of a short option that takes a value; "" for none.
std::string long_name(char c) {
  switch (c) {
    case 'c': return "--company";
    case 'f': return "--format";
    case 'o': return "--output";
    default: return "";
  }
}

}  // namespace

ExportRun run_export(const std::vector<std::string>& args, HostFiles& books, HostFiles& here) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") return {0, kUsage, ""};
    if (a == "-V" || a == "--version") return {0, std::string("torvexport ") + TORV_VERSION + "\n", ""};
    std::string name = a, value;
    bool have_value = false;
    const std::size_t eq = a.find('=');
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      have_value = true;
    } else if (a.size() >= 2 && a[0] == '-' && a[1] != '-' && !long_name(a[1]).empty()) {
      // -o FILE, or -oFILE as one word.
      name = long_name(a[1]);
      if (a.size() > 2) {
        value = a.substr(2);
        have_value = true;
      }
    }
    const bool takes_value = name == "--company" || name == "--from" || name == "--to" ||
                             name == "--format" || name == "--output" || name == "--period-key";
    if (takes_value && !have_value) {
      if (i + 1 >= args.size()) return usage_error("option '" + a + "' needs a value");
      value = args[++i];
    }
    if (name == "--company") {
      const bool digits = !value.empty() && value.size() <= 3 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
      if (!digits) return usage_error("bad company number '" + value + "'");
      o.company = std::stoi(value);
    } else if (name == "--from" || name == "--to") {
      const std::int32_t d = parse_date(value);
      if (d == 0) return usage_error("bad date '" + value + "' for " + name + " (DDMMYY, such as 311226)");
      (name == "--from" ? o.period.from : o.period.to) = d;
    } else if (name == "--format") {
      o.have_format = true;
      if (value == "csv") o.format = Format::Csv;
      else if (value == "ledger") o.format = Format::Ledger;
      else if (value == "beancount") o.format = Format::Beancount;
      else if (value == "vat-return") o.format = Format::VatReturn;
      else if (value == "mtd-vat") o.format = Format::MtdVat;
      else if (value == "audit") o.format = Format::Audit;
      else return usage_error("unknown format '" + value + "' (csv, ledger, beancount, vat-return, mtd-vat or audit)");
    } else if (name == "--output") {
      if (value.empty()) return usage_error("--output needs a file name");
      o.output = value;
    } else if (name == "--period-key") {
      // HMRC's keys are four characters, such as 18A1 or #001.
      const bool shaped = value.size() == 4 && std::all_of(value.begin(), value.end(), [](char c) {
        return c > ' ' && c < 0x7f;
      });
      if (!shaped) return usage_error("bad period key '" + value + "' (HMRC's four characters, such as 27A1)");
      o.period_key = value;
    } else if (name == "--recompute" && !have_value) {
      o.recompute = true;
    } else {
      return usage_error("unknown option '" + a + "'");
    }
  }
  if (!o.have_format) return usage_error("--format is needed");
  if (o.format == Format::VatReturn && (o.period.from == 0 || o.period.to == 0))
    return usage_error("--format vat-return needs --from and --to");
  if (o.format == Format::MtdVat && (o.period.from == 0 || o.period.to == 0 || o.period_key.empty()))
    return usage_error("--format mtd-vat needs --period-key, --from and --to");
  if (!o.period_key.empty() && o.format != Format::MtdVat)
    return usage_error("--period-key is for --format mtd-vat");
  if (o.recompute && o.format != Format::VatReturn)
    return usage_error("--recompute is for --format vat-return");
  if (o.period.from != 0 && o.period.to != 0 &&
      iso_date(o.period.from) > iso_date(o.period.to))
    return usage_error("the --from date is after the --to date");

  Books b;
  const ReadError e = read_books(books, o.company, b);
  if (e.failed) return {kExitBooks, "", "torvexport: " + e.message + "\n"};
  std::string text;
  std::string warning;
  if (o.format == Format::Audit) {
    SharedState s;
    s.data_drive = b.data_drive;
    set_company_extension(s, b.company);
    const std::string log = company_file_name(s, kChangeLogStem);
    std::vector<std::uint8_t> bytes;
    int fd = -1;
    Status st = books.open(log, OpenMode::Input, fd);
    if (st.ok()) {
      std::uint64_t size = 0;
      st = books.size(fd, size);
      std::size_t got = 0;
      if (st.ok()) {
        bytes.resize(static_cast<std::size_t>(size));
        st = books.pread(fd, 0, bytes.data(), bytes.size(), got);
        bytes.resize(got);
      }
      books.close(fd);
    }
    if (!st.ok() && st.error != ENOENT)
      return {kExitBooks, "", "torvexport: cannot read " + log + ": " + std::strerror(st.error) + "\n"};
    std::string fault;
    text = write_audit(bytes, o.period, fault);
    // The sound entries are written; the break is told and the status says so.
    if (!fault.empty()) warning = "torvexport: the change log " + log + " breaks: " + fault + "\n";
  } else if (o.format == Format::VatReturn || o.format == Format::MtdVat) {
    std::string error;
    text = o.format == Format::VatReturn ? write_vat_return(b, o.period, o.recompute, error)
                                         : write_mtd_vat_body(b, o.period, o.period_key, error);
    if (!error.empty()) return {kExitBooks, "", "torvexport: " + error + "\n"};
  } else {
    text = o.format == Format::Csv ? write_csv(b, o.period) : write_journal(b, o.period, o.format);
  }
  const int done = warning.empty() ? 0 : kExitBooks;
  if (o.output.empty()) return {done, std::move(text), warning};

  for (const std::vector<std::string>* names : {&b.files, &b.company_names})
    for (const std::string& name : *names)
      if (is_books_name(here, here.resolve(o.output), name))
        return {kExitUsage, "", "torvexport: --output " + o.output + " is a file of the books; nothing written\n"};
  int fd = -1;
  Status st = here.open(o.output, OpenMode::Output, fd);
  if (st.ok()) {
    st = here.write(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const Status closed = here.close(fd);
    if (st.ok()) st = closed;
  }
  if (!st.ok())
    return {kExitBooks, "", "torvexport: cannot write " + o.output + ": " + std::strerror(st.error) + "\n"};
  return {done, "", warning};
}

}  // namespace torv::exporting
