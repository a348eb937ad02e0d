// SPDX-License-Identifier: GPL-3.0-or-later
// The user's hmrc.conf (parse_settings) and the kept token file
// (tokens_from_json), both read from outside bytes: the first byte chooses.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hmrc/http.h"
#include "hmrc/settings.h"
#include "hmrc/tokens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torv::hmrc;
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    const auto t = tokens_from_json(text);
    // What is read writes out to a file that reads back the same.
    if (t) {
      const auto again = tokens_from_json(tokens_to_json(*t));
      if (!again || again->access_token != t->access_token || again->refresh_token != t->refresh_token ||
          again->scope != t->scope || again->access_expires_at != t->access_expires_at ||
          again->granted_at != t->granted_at)
        std::abort();
    }
    return 0;
  }
  const SettingsRead r = parse_settings(text, "hmrc.conf");
  if (r.ok) {
    // Taken settings always name an application and servers that may be used.
    if (r.settings.client_id.empty() || r.settings.client_secret.empty()) std::abort();
    if (!url_refusal(r.settings.api_base + "/").empty() || !url_refusal(r.settings.auth_base + "/").empty())
      std::abort();
    if (r.settings.environment != "sandbox" && r.settings.environment != "production") std::abort();
  } else if (r.error.rfind("hmrc.conf", 0) != 0) {
    std::abort();  // every refusal names the file
  }
  return 0;
}
