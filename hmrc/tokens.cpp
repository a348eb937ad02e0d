// SPDX-License-Identifier: GPL-3.0-or-later
#include "hmrc/tokens.h"

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace torv::hmrc {

using nlohmann::json;

std::string tokens_to_json(const Tokens& t) {
  const json j = {{"access_token", t.access_token},           {"refresh_token", t.refresh_token},
                  {"scope", t.scope},                         {"access_expires_at", t.access_expires_at},
                  {"granted_at", t.granted_at}};
  return j.dump(1) + "\n";
}

std::optional<Tokens> tokens_from_json(std::string_view text) {
  const json j = json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  Tokens t;
  auto text_field = [&](const char* key, std::string& out) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  auto time_field = [&](const char* key, std::int64_t& out) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    out = it->get<std::int64_t>();
    return true;
  };
  if (!text_field("access_token", t.access_token) || !text_field("refresh_token", t.refresh_token) ||
      !text_field("scope", t.scope) || !time_field("access_expires_at", t.access_expires_at) ||
      !time_field("granted_at", t.granted_at))
    return std::nullopt;
  return t;
}

bool scopes_cover(const std::string& granted, const std::string& needed) {
  std::set<std::string> have;
  std::istringstream g(granted);
  for (std::string s; g >> s;) have.insert(s);
  std::istringstream n(needed);
  for (std::string s; n >> s;)
    if (!have.count(s)) return false;
  return true;
}

}  // namespace torv::hmrc
