// SPDX-License-Identifier: GPL-3.0-or-later
// Signing in to HMRC from the terminal: OAuth 2.0's authorisation code grant
// with PKCE (S256). The sign-in page's address is printed (and opened in the
// browser on a desktop), a one-shot listener on 127.0.0.1 takes the redirect,
// its state is checked and the code is exchanged for tokens, which the
// connection keeps. Used by torvmtd login and the VAT screens.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hmrc/connection.h"

namespace torv::hmrc {

struct Pkce {
  std::string verifier;   // 64 characters of [A-Za-z0-9-._~]
  std::string challenge;  // BASE64URL(SHA-256(verifier)), no padding
};
Pkce make_pkce();
// `bytes` random bytes as unpadded base64url.
std::string random_urlsafe(std::size_t bytes);
std::string pkce_challenge(const std::string& verifier);

// The address of HMRC's sign-in page for these scopes.
std::string authorize_url(const Settings& s, const std::string& scopes, const std::string& redirect_uri,
                          const std::string& state, const std::string& code_challenge);

// One redirect taken on 127.0.0.1: the first request to "/" ends it.
class RedirectListener {
 public:
  RedirectListener();
  ~RedirectListener();
  // Listens on the port (0: any free one). Returns "" or why not.
  std::string start(int port);
  int port() const;
  struct Answer {
    std::string code;   // the authorisation code
    std::string error;  // why there is none (refused, state wrong, timed out)
    bool cancelled = false;  // `cancel` answered true before the redirect came
  };
  // Waits up to `timeout_seconds` for the redirect carrying `state`; when
  // `cancel` is given it is asked every 0.2 seconds whether to stop waiting.
  Answer wait(const std::string& state, int timeout_seconds,
              const std::function<bool()>& cancel = {});

  struct State;

 private:
  std::unique_ptr<State> s_;
};

struct SignInOptions {
  std::string scopes = "read:vat write:vat";
  int timeout_seconds = 300;
  // Shows the page's address to the user (before the wait starts).
  std::function<void(const std::string& url)> show;
  // Opens it in the browser: by default xdg-open when DISPLAY or
  // WAYLAND_DISPLAY is set.
  std::function<void(const std::string& url)> open;
  // Asked while the redirect is awaited: true stops the wait (the listener
  // closed), and sign_in answers with kCancelledCode.
  std::function<bool()> cancel;
};

// ApiError::code of a sign-in the user stopped while it waited.
inline constexpr const char* kCancelledCode = "SIGN_IN_CANCELLED";

// The whole sign-in; the tokens are kept when it returns no error. The
// scopes asked for are the options' and those the kept tokens were granted.
ApiError sign_in(Connection& connection, const SignInOptions& options);

// Starts xdg-open on `url` without waiting, when a desktop is there.
void open_in_browser(const std::string& url);

}  // namespace torv::hmrc
