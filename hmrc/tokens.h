// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in's tokens as kept in the user's data directory (never in the
// books): the access token (4 hours), the single-use refresh token, the
// scopes granted and when the user signed in (the grant lasts 18 months).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torv::hmrc {

struct Tokens {
  std::string access_token;
  std::string refresh_token;
  std::string scope;                   // space-separated, as granted
  std::int64_t access_expires_at = 0;  // Unix seconds
  std::int64_t granted_at = 0;         // Unix seconds of the sign-in in the browser
};

// HMRC ends a grant 18 months after the sign-in; the suite counts 548 days.
inline constexpr std::int64_t kGrantSeconds = 548LL * 24 * 3600;

std::string tokens_to_json(const Tokens& t);
// The tokens of a token file, or nothing when it is not one.
std::optional<Tokens> tokens_from_json(std::string_view text);

// Whether every space-separated scope of `needed` is in `granted`.
bool scopes_cover(const std::string& granted, const std::string& needed);

}  // namespace torv::hmrc
