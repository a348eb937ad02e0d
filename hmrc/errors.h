// SPDX-License-Identifier: GPL-3.0-or-later
// What went wrong in a call to HMRC, as a value: the kind (which tells a
// caller whether anything may have reached HMRC), HMRC's code and a message
// for the user that says what to do. Every API client of hmrc/ returns these.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hmrc/http.h"

namespace torv::hmrc {

enum class Failure {
  none,
  settings,   // hmrc.conf missing or wrong, a file refused: nothing was sent
  sign_in,    // not signed in, or the sign-in is over: torvmtd login
  refused,    // HMRC answered and refused (4xx other than the ones below)
  invalid,    // HMRC found the request ill-formed (INVALID_REQUEST and its field errors)
  busy,       // 429 still after the retries
  server,     // 5xx: HMRC did not process it
  no_answer,  // nothing came back (network, timeout): HMRC may or may not have it
  bad_answer, // an answer that could not be read
};

struct ApiError {
  Failure kind = Failure::none;
  long http_status = 0;
  std::string code;                       // HMRC's code, e.g. DUPLICATE_SUBMISSION
  std::string message;                    // for the user: what happened and what to do
  std::vector<std::string> field_errors;  // INVALID_REQUEST: "path: CODE - message"
  std::string correlation_id;             // X-CorrelationId, to quote to HMRC
  bool failed() const { return kind != Failure::none; }
};

// A result or the error that stopped it.
template <class T>
struct Outcome {
  std::optional<T> value;
  ApiError error;
  bool ok() const { return value.has_value(); }
};

// What each of HMRC's codes means to the user, for one API (code -> text).
using CodeMessages = std::map<std::string, std::string>;

// The error for an answer that is not 2xx (or no answer at all). `api`
// gives the texts of the API's own codes; the codes every API shares
// (credentials, authorisation, NOT_FOUND, INVALID_REQUEST, 429, 5xx) are
// known here. An unknown code keeps HMRC's own words.
ApiError error_from_answer(const HttpResponse& answer, const CodeMessages& api);

}  // namespace torv::hmrc
