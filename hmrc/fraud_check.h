// SPDX-License-Identifier: GPL-3.0-or-later
// HMRC's test service for the fraud-prevention headers (sandbox only): the
// headers this machine sends, as HMRC's validator judges them. Used by
// torvmtd check-headers.
#pragma once

#include <string>
#include <vector>

#include "hmrc/connection.h"

namespace torv::hmrc {

struct FraudCheck {
  std::string code;                   // VALID_HEADERS, POTENTIALLY_INVALID_HEADERS or INVALID_HEADERS
  std::string message;
  std::vector<std::string> errors;    // "Header-Name: message"
  std::vector<std::string> warnings;
};

// Reads the validator's answer; nothing when it is not one.
std::optional<FraudCheck> fraud_check_from_json(std::string_view text);

Outcome<FraudCheck> validate_fraud_headers(Connection& c);

}  // namespace torv::hmrc
