// SPDX-License-Identifier: GPL-3.0-or-later
// The user's HMRC settings (hmrc.conf: the Developer Hub application, the
// environment, the servers) and where the sign-in's files live. Read by
// torvmtd and the VAT screens; none of it is kept in the books directory.
#pragma once

#include <string>
#include <string_view>

namespace torv::hmrc {

struct Settings {
  std::string client_id;
  std::string client_secret;
  std::string environment = "sandbox";  // sandbox or production
  std::string api_base;                 // the APIs and the token endpoint
  std::string auth_base;                // the sign-in page (/oauth/authorize)
  int redirect_port = 8421;             // the loopback redirect http://127.0.0.1:PORT/; 0: any free
};

struct SettingsRead {
  bool ok = false;
  Settings settings;
  std::string error;  // what is wrong and where, when !ok
};

// Parses `key = value` lines (blank lines and lines starting with # are
// skipped). Unknown keys, a missing client_id or client_secret, and a base
// that may not be used (hmrc/http.h url_refusal) are refused; bases left out
// follow the environment. `source` names the file in messages.
SettingsRead parse_settings(std::string_view text, const std::string& source);

// Where things live, from the environment: the settings file
// (TORV_HMRC_CONFIG, else ${XDG_CONFIG_HOME:-~/.config}/torvalen/hmrc.conf)
// and the directory of the tokens and device ID
// (${XDG_DATA_HOME:-~/.local/share}/torvalen).
struct Places {
  std::string config_file;
  std::string data_dir;
};
Places places_from_environment();

// Reads and parses the settings file (refused when others can read it).
SettingsRead load_settings(const Places& places);

// The token file of the settings' environment, in `places.data_dir`.
std::string token_file(const Places& places, const Settings& settings);
std::string device_id_file(const Places& places);

}  // namespace torv::hmrc
