// SPDX-License-Identifier: GPL-3.0-or-later
#include "mtd/commands.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <iostream>
#include <sstream>

#include "hmrc/itsa_api.h"
#include "hmrc/vat_api.h"

namespace torv::mtd {

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"login", "login", run_login},
      {"obligations",
       "obligations [--company NNN | --vrn VRN] [--from YYYY-MM-DD --to YYYY-MM-DD] [--status O|F] [--json]",
       run_obligations, hmrc::kVatScopes},
      {"view", "view [--company NNN | --vrn VRN] --period-key KEY [--json]", run_view, hmrc::kVatScopes},
      {"check-headers", "check-headers", run_check_headers},
      {"itsa",
       "itsa login | setup [--company NNN] --nino NINO [--business-id ID] [--vat-registered yes|no] "
       "[--calendar-quarters yes|no] | obligations [--company NNN] [--json] | summary [--company NNN] "
       "--tax-year 2026-27 --to DDMMYY [--csv] | submit [--company NNN] --tax-year 2026-27 --to DDMMYY "
       "[--yes] [--json]",
       run_itsa, hmrc::kItsaScopes},
      {"submit", "submit [--company NNN] --period-key KEY [--yes]", run_vat_submit, hmrc::kVatScopes},
      {"vrn", "vrn [--company NNN] [VRN]", run_vrn},
  };
  return table;
}

std::string login_scopes() {
  std::vector<std::string> all;
  for (const Command& c : commands()) {
    std::istringstream in(c.scopes ? c.scopes : "");
    for (std::string s; in >> s;)
      if (std::find(all.begin(), all.end(), s) == all.end()) all.push_back(s);
  }
  std::string out;
  for (const std::string& s : all) out += (out.empty() ? "" : " ") + s;
  return out;
}

namespace {

void usage_lines(std::ostream& o) {
  o << "usage:\n";
  for (const Command& c : commands()) o << "  torvmtd " << c.synopsis << "\n";
}

}  // namespace

int usage(MtdContext& ctx, const std::string& command, const std::string& why) {
  ctx.err << "torvmtd " << command << ": " << why << "\n";
  for (const Command& c : commands())
    if (command == c.name) ctx.err << "usage: torvmtd " << c.synopsis << "\n";
  return kExitUsage;
}

std::optional<Options> parse_options(MtdContext& ctx, const std::string& command,
                                     const std::vector<std::string>& args,
                                     const std::vector<std::string>& with_value,
                                     const std::vector<std::string>& flags) {
  Options o;
  auto is_in = [](const std::vector<std::string>& v, const std::string& s) {
    for (const std::string& x : v)
      if (x == s) return true;
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      usage(ctx, command, "unexpected " + a);
      return std::nullopt;
    }
    const std::string name = a.substr(2);
    if (is_in(flags, name)) {
      o[name] = "yes";
    } else if (is_in(with_value, name)) {
      if (i + 1 >= args.size()) {
        usage(ctx, command, a + " needs a value");
        return std::nullopt;
      }
      o[name] = args[++i];
    } else {
      usage(ctx, command, "unknown option " + a);
      return std::nullopt;
    }
  }
  return o;
}

int run_torvmtd(MtdContext& ctx, const std::vector<std::string>& args) {
  if (args.empty()) {
    usage_lines(ctx.err);
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    ctx.out << "Usage: torvmtd\n";
    usage_lines(ctx.out);
    return kExitOk;
  }
  if (args[0] == "--version" || args[0] == "-V") {
    ctx.out << "torvmtd " << TORV_VERSION << "\n";
    return kExitOk;
  }
  for (const Command& c : commands())
    if (args[0] == c.name) return c.run(ctx, std::vector<std::string>(args.begin() + 1, args.end()));
  ctx.err << "torvmtd: unknown command " << args[0] << "\n";
  usage_lines(ctx.err);
  return kExitUsage;
}

std::unique_ptr<hmrc::Connection> open_connection(MtdContext& ctx) {
  const hmrc::SettingsRead s = hmrc::load_settings(ctx.places);
  if (!s.ok) {
    ctx.err << "torvmtd: " << s.error << "\n";
    return nullptr;
  }
  return std::make_unique<hmrc::Connection>(s.settings, ctx.places, ctx.connection);
}

int report(MtdContext& ctx, const hmrc::ApiError& e) {
  ctx.err << "torvmtd: " << e.message << "\n";
  for (const std::string& f : e.field_errors) ctx.err << "  " << f << "\n";
  if (!e.correlation_id.empty()) ctx.err << "  (HMRC's reference for this answer: " << e.correlation_id << ")\n";
  return kExitRefused;
}

std::optional<std::string> vat_registration(MtdContext& ctx, const Options& o) {
  if (const auto v = o.find("vrn"); v != o.end()) {
    const std::string& vrn = v->second;
    bool digits = vrn.size() == 9;
    for (const char c : vrn) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (!digits) {
      ctx.err << "torvmtd: a VAT registration number is 9 digits, not " << vrn << "\n";
      return std::nullopt;
    }
    return vrn;
  }
  int company = 1;
  if (const auto c = o.find("company"); c != o.end()) {
    const std::string& v = c->second;
    if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos) {
      ctx.err << "torvmtd: bad company number '" << v << "'\n";
      return std::nullopt;
    }
    company = std::stoi(v);
  }
  return company_vrn(ctx, company);
}

std::string date_from_today(MtdContext& ctx, int days) {
  std::tm tm{};
  if (ctx.today) {
    const std::string t = ctx.today();
    tm.tm_year = std::stoi(t.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(t.substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(t.substr(8, 2));
  } else {
    const std::time_t now = std::time(nullptr);
    ::localtime_r(&now, &tm);
  }
  tm.tm_hour = 12;
  tm.tm_mday += days;
  tm.tm_isdst = -1;
  std::mktime(&tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

}  // namespace torv::mtd
