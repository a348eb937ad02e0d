// SPDX-License-Identifier: GPL-3.0-or-later
#include "hmrc/fraud_check.h"

#include <nlohmann/json.hpp>

namespace torv::hmrc {

using nlohmann::json;

namespace {

bool findings(const json& j, const char* key, std::vector<std::string>& out) {
  const auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_array()) return false;
  for (const json& f : *it) {
    if (!f.is_object() || !f.contains("message") || !f["message"].is_string()) return false;
    std::string names;
    if (f.contains("headers") && f["headers"].is_array())
      for (const json& h : f["headers"])
        if (h.is_string()) names += (names.empty() ? "" : ", ") + h.get<std::string>();
    out.push_back((names.empty() ? std::string() : names + ": ") + f["message"].get<std::string>());
  }
  return true;
}

}  // namespace

std::optional<FraudCheck> fraud_check_from_json(std::string_view text) {
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("code") || !j["code"].is_string()) return std::nullopt;
  FraudCheck c;
  c.code = j["code"].get<std::string>();
  if (j.contains("message") && j["message"].is_string()) c.message = j["message"].get<std::string>();
  if (!findings(j, "errors", c.errors) || !findings(j, "warnings", c.warnings)) return std::nullopt;
  return c;
}

Outcome<FraudCheck> validate_fraud_headers(Connection& c) {
  Outcome<FraudCheck> out;
  ApiCall call;
  call.path = "/test/fraud-prevention-headers/validate";
  call.accept = "application/vnd.hmrc.1.0+json";
  Outcome<HttpResponse> a = c.call(call);
  if (!a.ok()) {
    out.error = a.error;
    return out;
  }
  out.value = fraud_check_from_json(a.value->body);
  if (!out.value) {
    out.error.kind = Failure::bad_answer;
    out.error.http_status = a.value->status;
    out.error.message = "HMRC's validator gave an answer that could not be read.";
  }
  return out;
}

}  // namespace torv::hmrc
