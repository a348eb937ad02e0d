// SPDX-License-Identifier: GPL-3.0-or-later
// One user's connection to HMRC: the settings, the kept tokens (refreshed
// when due, the new refresh token stored before the access token is used),
// the fraud-prevention headers of every request, a bounded wait after 429,
// and HMRC's answers turned into results or ApiErrors. The API clients
// (hmrc/vat_api.h, income tax beside it) make their calls through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "hmrc/errors.h"
#include "hmrc/fraud.h"
#include "hmrc/http.h"
#include "hmrc/settings.h"
#include "hmrc/tokens.h"

namespace torv::hmrc {

struct ConnectionOptions {
  Transport* transport = nullptr;           // null: libcurl, with the timeout below
  long timeout_seconds = 60;                // the longest wait for one answer
  std::function<std::int64_t()> now;        // Unix seconds; null: the system clock
  std::function<void(int seconds)> sleep;   // the wait before a retry; null: sleeps
  std::function<DeviceFacts()> facts;       // null: collect_device_facts
  int busy_retries = 3;                     // retries after 429 before giving up
  int longest_wait_seconds = 30;            // a Retry-After longer than this is not waited for
  std::string test_scenario;                // Gov-Test-Scenario; never sent to production
};

// One call of an API.
struct ApiCall {
  std::string method = "GET";
  std::string path;   // from the API base, e.g. /organisations/vat/123456789/obligations
  Headers query;      // name=value pairs, percent-encoded here
  std::string body;   // JSON, for POST and PUT
  std::string accept; // e.g. application/vnd.hmrc.1.0+json
  std::string scope;  // the scopes the call needs, e.g. "read:vat"
  const CodeMessages* codes = nullptr;  // the texts of the API's own error codes
};

class Connection {
 public:
  Connection(Settings settings, Places places, ConnectionOptions options = {});
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  const Settings& settings() const { return settings_; }
  const Places& places() const { return places_; }

  // Makes the call: tokens refreshed when they are due, and once more when
  // HMRC turns the access token down; a 429 waited for and tried again a
  // bounded number of times. A 2xx answer comes back as the value.
  Outcome<HttpResponse> call(const ApiCall& call);

  // The kept tokens, or an error that says to sign in.
  Outcome<Tokens> signed_in();

  // Exchanges the code of the browser sign-in for tokens and keeps them
  // (with the scopes asked for, when HMRC's answer does not list them).
  ApiError take_code(const std::string& code, const std::string& code_verifier,
                     const std::string& redirect_uri, const std::string& scopes);

  // Uses the kept refresh token once; the new pair is stored before the call
  // returns. Returns the new tokens or why the user must sign in again.
  // Refreshes are serialised between processes by a lock file beside the
  // tokens: when another process has renewed the access token that
  // `in_use` names meanwhile, its new tokens are taken and nothing is spent.
  Outcome<Tokens> refresh(const std::string& in_use = "");

  std::int64_t now() const;

 private:
  Outcome<Tokens> token_request(const Headers& form, std::int64_t granted_at, const std::string& old_scope);
  Transport& transport();

  Settings settings_;
  Places places_;
  ConnectionOptions options_;
  std::unique_ptr<Transport> own_transport_;
};

}  // namespace torv::hmrc
