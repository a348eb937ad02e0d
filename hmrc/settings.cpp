// SPDX-License-Identifier: GPL-3.0-or-later
#include "hmrc/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "hmrc/http.h"
#include "hmrc/private_files.h"

namespace torv::hmrc {

namespace {

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return "";
  const auto last = s.find_last_not_of(" \t\r");
  return std::string(s.substr(first, last - first + 1));
}

std::string home() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

std::string xdg(const char* name, const char* fallback) {
  if (const char* v = std::getenv(name); v && *v == '/') return v;
  return home() + "/" + fallback;
}

}  // namespace

SettingsRead parse_settings(std::string_view text, const std::string& source) {
  SettingsRead r;
  Settings& s = r.settings;
  int line_no = 0;
  std::size_t pos = 0;
  auto fail = [&](const std::string& what) {
    r.error = source + (line_no > 0 ? ":" + std::to_string(line_no) : std::string()) + ": " + what;
    return r;
  };
  while (pos <= text.size()) {
    auto end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++line_no;
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) return fail("not a `key = value` line");
    const std::string key = trim(std::string_view(line).substr(0, eq));
    const std::string value = trim(std::string_view(line).substr(eq + 1));
    if (key == "client_id") {
      s.client_id = value;
    } else if (key == "client_secret") {
      s.client_secret = value;
    } else if (key == "environment") {
      if (value != "sandbox" && value != "production")
        return fail("environment is sandbox or production, not " + value);
      s.environment = value;
    } else if (key == "api_base" || key == "auth_base") {
      std::string base = value;
      while (!base.empty() && base.back() == '/') base.pop_back();
      if (const std::string why = url_refusal(base + "/"); !why.empty()) return fail(key + ": " + why);
      (key == "api_base" ? s.api_base : s.auth_base) = base;
    } else if (key == "redirect_port") {
      char* stop = nullptr;
      const long port = std::strtol(value.c_str(), &stop, 10);
      if (value.empty() || *stop != '\0' || port < 0 || port > 65535)
        return fail("redirect_port is a port number (1 to 65535), not " + value);
      s.redirect_port = static_cast<int>(port);
    } else {
      // The value is left out of the message: it may be a secret mistyped.
      return fail("unknown setting " + key);
    }
    if (end == text.size()) break;
  }
  line_no = 0;
  if (s.client_id.empty())
    return fail("no client_id: give your HMRC Developer Hub application's client ID");
  if (s.client_secret.empty())
    return fail("no client_secret: give your HMRC Developer Hub application's client secret");
  const bool production = s.environment == "production";
  if (s.api_base.empty())
    s.api_base = production ? "https://api.service.hmrc.gov.uk" : "https://test-api.service.hmrc.gov.uk";
  if (s.auth_base.empty())
    s.auth_base = production ? "https://www.tax.service.gov.uk" : "https://test-www.tax.service.gov.uk";
  r.ok = true;
  return r;
}

Places places_from_environment() {
  Places p;
  if (const char* c = std::getenv("TORV_HMRC_CONFIG"); c && *c)
    p.config_file = c;
  else
    p.config_file = xdg("XDG_CONFIG_HOME", ".config") + "/torvalen/hmrc.conf";
  p.data_dir = xdg("XDG_DATA_HOME", ".local/share") + "/torvalen";
  return p;
}

SettingsRead load_settings(const Places& places) {
  const PrivateRead f = read_private_file(places.config_file);
  SettingsRead r;
  if (!f.error.empty()) {
    r.error = f.error;
    return r;
  }
  if (!f.found) {
    r.error = "no HMRC settings in " + places.config_file +
              ": write client_id and client_secret of your HMRC Developer Hub application there "
              "(mode 600; see the README, \"Making Tax Digital\")";
    return r;
  }
  return parse_settings(f.text, places.config_file);
}

std::string token_file(const Places& places, const Settings& settings) {
  return places.data_dir + "/hmrc-" + settings.environment + "-tokens.json";
}

std::string device_id_file(const Places& places) { return places.data_dir + "/hmrc-device-id"; }

}  // namespace torv::hmrc
