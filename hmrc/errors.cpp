// SPDX-License-Identifier: GPL-3.0-or-later
#include "hmrc/errors.h"

#include <nlohmann/json.hpp>

namespace torv::hmrc {

namespace {

using nlohmann::json;

std::string text_of(const json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const CodeMessages& shared_messages() {
  static const CodeMessages m = {
      {"INVALID_CREDENTIALS",
       "HMRC did not accept the sign-in: sign in again (torvmtd login)."},
      {"CLIENT_OR_AGENT_NOT_AUTHORISED",
       "The HMRC sign-in is not authorised for this business: sign in again (torvmtd login) as "
       "the business itself, or as its agent with its authorisation."},
      {"NOT_FOUND", "HMRC has nothing for this: check the registration number, the dates or the "
                    "period key."},
      {"MATCHING_RESOURCE_NOT_FOUND",
       "HMRC has nothing for this: check the registration number, the dates or the period key."},
      {"INVALID_REQUEST", "HMRC refused the request as ill-formed; nothing was accepted. This is a "
                          "fault of the program: please report it with the lines below."},
      {"MISSING_OR_INVALID_HEADERS",
       "HMRC refused the request's headers; nothing was accepted. Please report this fault."},
      {"INVALID_SCOPE", "The sign-in does not cover this service: sign in again (torvmtd login)."},
      {"FORBIDDEN", "HMRC refused access: sign in again (torvmtd login) as the business itself."},
  };
  return m;
}

}  // namespace

ApiError error_from_answer(const HttpResponse& answer, const CodeMessages& api) {
  ApiError e;
  e.http_status = answer.status;
  e.correlation_id = answer.header("x-correlationid");
  if (answer.status == 0) {
    e.kind = Failure::no_answer;
    e.message = std::string(answer.timed_out ? "HMRC did not answer in time" : "No answer from HMRC") +
                " (" + answer.failure +
                "): check the connection and try again. A return sent may or may not have reached "
                "HMRC: view the period before sending it again.";
    return e;
  }
  json body = json::parse(answer.body, nullptr, false);
  if (body.is_object()) {
    e.code = text_of(body, "code");
    const auto errs = body.find("errors");
    if (errs != body.end() && errs->is_array())
      for (const json& fe : *errs) {
        if (!fe.is_object()) continue;
        std::string line = text_of(fe, "path");
        if (!line.empty()) line += ": ";
        line += text_of(fe, "code");
        if (const std::string m = text_of(fe, "message"); !m.empty()) line += " - " + m;
        e.field_errors.push_back(line);
      }
  }
  const std::string hmrc_words = body.is_object() ? text_of(body, "message") : std::string();
  if (answer.status == 429) {
    e.kind = Failure::busy;
    e.message = "HMRC is busy (too many requests): wait a minute and try again; nothing was accepted.";
    return e;
  }
  if (answer.status >= 500) {
    e.kind = Failure::server;
    e.message = "HMRC's service is not available now (HTTP " + std::to_string(answer.status) +
                "): try again later; nothing was accepted.";
    return e;
  }
  if (answer.status == 401 && e.code.empty()) e.code = "INVALID_CREDENTIALS";
  if (answer.status == 404 && e.code.empty()) e.code = "NOT_FOUND";
  e.kind = e.code == "INVALID_REQUEST" ? Failure::invalid
           : (e.code == "INVALID_CREDENTIALS" || answer.status == 401) ? Failure::sign_in
                                                                         : Failure::refused;
  if (const auto it = api.find(e.code); it != api.end())
    e.message = it->second;
  else if (const auto s = shared_messages().find(e.code); s != shared_messages().end())
    e.message = s->second;
  else
    e.message = "HMRC refused the request (HTTP " + std::to_string(answer.status) +
                (e.code.empty() ? std::string() : ", " + e.code) + ")" +
                (hmrc_words.empty() ? std::string(".") : ": " + hmrc_words);
  return e;
}

}  // namespace torv::hmrc
