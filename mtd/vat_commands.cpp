// SPDX-License-Identifier: GPL-3.0-or-later
// torvmtd login, obligations and view.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "hmrc/fraud_check.h"
#include "hmrc/vat_api.h"
#include "mtd/commands.h"

namespace torv::mtd {

namespace {

bool iso_date(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (i != 4 && i != 7 && !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  const int m = std::stoi(s.substr(5, 2)), d = std::stoi(s.substr(8, 2));
  return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// Days since 1970-01-01 of a yyyy-mm-dd date (the civil calendar).
long day_number(const std::string& iso) {
  int y = std::stoi(iso.substr(0, 4));
  const int m = std::stoi(iso.substr(5, 2)), d = std::stoi(iso.substr(8, 2));
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<long>(era) * 146097 + doe - 719468;
}


}  // namespace

int run_login(MtdContext& ctx, const std::vector<std::string>& args) {
  const auto o = parse_options(ctx, "login", args, {}, {});
  if (!o) return kExitUsage;
  std::unique_ptr<hmrc::Connection> c = open_connection(ctx);
  if (!c) return kExitRefused;
  hmrc::SignInOptions so;
  so.scopes = login_scopes();
  so.timeout_seconds = ctx.sign_in_timeout_seconds;
  so.open = ctx.open;
  so.show = [&](const std::string& url) {
    ctx.out << "Sign in to HMRC (" << c->settings().environment
            << ") in a browser, at this address:\n\n" << url << "\n\n"
            << "Waiting for the sign-in (at most " << so.timeout_seconds / 60 << " minutes) ..." << std::endl;
  };
  const hmrc::ApiError e = hmrc::sign_in(*c, so);
  if (e.failed()) return report(ctx, e);
  ctx.out << "Signed in to HMRC (" << c->settings().environment << "). The sign-in lasts 18 months." << std::endl;
  return kExitOk;
}

int run_obligations(MtdContext& ctx, const std::vector<std::string>& args) {
  const auto o = parse_options(ctx, "obligations", args, {"company", "vrn", "from", "to", "status"}, {"json"});
  if (!o) return kExitUsage;
  hmrc::ObligationQuery q;
  // By default the 366 days around today: three quarters back, one ahead.
  q.from = o->count("from") ? o->at("from") : date_from_today(ctx, -273);
  q.to = o->count("to") ? o->at("to") : date_from_today(ctx, 92);
  if (!iso_date(q.from) || !iso_date(q.to)) return usage(ctx, "obligations", "dates are given as YYYY-MM-DD");
  if (q.to < q.from) return usage(ctx, "obligations", "--to is before --from");
  if (day_number(q.to) - day_number(q.from) > 365)
    return usage(ctx, "obligations", "HMRC lists at most 366 days at a time: give a shorter range");
  if (o->count("status")) {
    q.status = o->at("status");
    if (q.status != "O" && q.status != "F") return usage(ctx, "obligations", "--status is O (open) or F (fulfilled)");
  }
  const std::optional<std::string> vrn = vat_registration(ctx, *o);
  if (!vrn) return kExitUsage;
  std::unique_ptr<hmrc::Connection> c = open_connection(ctx);
  if (!c) return kExitRefused;
  hmrc::VatClient vat(*c);
  const auto r = vat.obligations(*vrn, q);
  if (!r.ok()) return report(ctx, r.error);
  if (o->count("json")) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const hmrc::Obligation& ob : *r.value) {
      nlohmann::ordered_json j = {{"periodKey", ob.period_key}, {"start", ob.start}, {"end", ob.end},
                          {"due", ob.due},              {"status", ob.status}};
      if (!ob.received.empty()) j["received"] = ob.received;
      list.push_back(j);
    }
    ctx.out << list.dump(2) << "\n";
    return kExitOk;
  }
  if (r.value->empty()) {
    ctx.out << "HMRC lists no obligations from " << q.from << " to " << q.to << ".\n";
    return kExitOk;
  }
  ctx.out << "Period key  Start       End         Due         Status     Received\n";
  for (const hmrc::Obligation& ob : *r.value) {
    char line[160];
    std::snprintf(line, sizeof line, "%-10s  %-10s  %-10s  %-10s  %-9s  %s", ob.period_key.c_str(),
                  ob.start.c_str(), ob.end.c_str(), ob.due.c_str(),
                  ob.status == "O" ? "open" : ob.status == "F" ? "fulfilled" : ob.status.c_str(),
                  ob.received.c_str());
    std::string s = line;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    ctx.out << s << "\n";
  }
  return kExitOk;
}

int run_view(MtdContext& ctx, const std::vector<std::string>& args) {
  const auto o = parse_options(ctx, "view", args, {"company", "vrn", "period-key"}, {"json"});
  if (!o) return kExitUsage;
  if (!o->count("period-key") || o->at("period-key").empty()) return usage(ctx, "view", "--period-key is needed");
  const std::optional<std::string> vrn = vat_registration(ctx, *o);
  if (!vrn) return kExitUsage;
  std::unique_ptr<hmrc::Connection> c = open_connection(ctx);
  if (!c) return kExitRefused;
  hmrc::VatClient vat(*c);
  const auto r = vat.view(*vrn, o->at("period-key"));
  if (!r.ok()) return report(ctx, r.error);
  const hmrc::ViewedReturn& v = *r.value;
  if (o->count("json")) {
    hmrc::ReturnBody b = v;
    b.finalised = true;
    ctx.out << hmrc::return_body_json(b) << "\n";
    return kExitOk;
  }
  struct Row {
    const char* label;
    std::string value;
  };
  const Row rows[] = {
      {"Box 1  VAT due on sales and other outputs", hmrc::amount_text(v.vat_due_sales)},
      {"Box 2  VAT due on acquisitions from the EU", hmrc::amount_text(v.vat_due_acquisitions)},
      {"Box 3  Total VAT due", hmrc::amount_text(v.total_vat_due)},
      {"Box 4  VAT reclaimed on purchases and inputs", hmrc::amount_text(v.vat_reclaimed_curr_period)},
      {"Box 5  Net VAT to pay or reclaim", hmrc::amount_text(v.net_vat_due)},
      {"Box 6  Total sales excluding VAT", std::to_string(v.total_value_sales_ex_vat)},
      {"Box 7  Total purchases excluding VAT", std::to_string(v.total_value_purchases_ex_vat)},
      {"Box 8  Supplies of goods to the EU excluding VAT", std::to_string(v.total_value_goods_supplied_ex_vat)},
      {"Box 9  Acquisitions of goods from the EU excluding VAT", std::to_string(v.total_acquisitions_ex_vat)},
  };
  ctx.out << "VAT return held by HMRC for period key " << v.period_key << " (VRN " << *vrn << ")\n";
  for (const Row& row : rows) {
    char line[160];
    std::snprintf(line, sizeof line, "%-54s %14s", row.label, row.value.c_str());
    ctx.out << line << "\n";
  }
  return kExitOk;
}

int run_check_headers(MtdContext& ctx, const std::vector<std::string>& args) {
  const auto o = parse_options(ctx, "check-headers", args, {}, {});
  if (!o) return kExitUsage;
  std::unique_ptr<hmrc::Connection> c = open_connection(ctx);
  if (!c) return kExitRefused;
  if (c->settings().environment == "production") {
    ctx.err << "torvmtd: HMRC checks the fraud-prevention headers in the sandbox only (environment = sandbox)\n";
    return kExitRefused;
  }
  const auto r = hmrc::validate_fraud_headers(*c);
  if (!r.ok()) return report(ctx, r.error);
  ctx.out << "HMRC's check of the fraud-prevention headers: " << r.value->code;
  if (!r.value->message.empty()) ctx.out << " (" << r.value->message << ")";
  ctx.out << "\n";
  for (const std::string& e : r.value->errors) ctx.out << "  error: " << e << "\n";
  for (const std::string& w : r.value->warnings) ctx.out << "  warning: " << w << "\n";
  return r.value->errors.empty() ? kExitOk : kExitRefused;
}

}  // namespace torv::mtd
