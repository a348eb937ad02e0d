// SPDX-License-Identifier: GPL-3.0-or-later
#include "hmrc/fraud.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>

#include "hmrc/private_files.h"

#ifndef TORV_VERSION
#define TORV_VERSION "0"
#endif

namespace torv::hmrc {

namespace {

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
    line.pop_back();
  return line;
}

std::string login_name() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  for (const char* v : {"USER", "LOGNAME"})
    if (const char* s = std::getenv(v); s && *s) return s;
  return "";
}

void read_interfaces(DeviceFacts& f) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return;
  std::set<std::string> macs;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK)) continue;
    char buf[INET6_ADDRSTRLEN] = {};
    const int family = a->ifa_addr->sa_family;
    if (family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      if (::inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf)) f.local_ips.emplace_back(buf);
    } else if (family == AF_INET6) {
      const auto* in = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      if (::inet_ntop(AF_INET6, &in->sin6_addr, buf, sizeof buf)) f.local_ips.emplace_back(buf);
    } else if (family == AF_PACKET) {
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
      if (ll->sll_halen != 6) continue;
      if (std::all_of(ll->sll_addr, ll->sll_addr + 6, [](unsigned char b) { return b == 0; })) continue;
      char mac[18];
      std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", ll->sll_addr[0], ll->sll_addr[1],
                    ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
      macs.insert(mac);
    }
  }
  ::freeifaddrs(list);
  f.mac_addresses.assign(macs.begin(), macs.end());
}

// Displays wired to this machine, from the kernel's DRM connectors.
void read_screens(DeviceFacts& f) {
  DIR* d = ::opendir("/sys/class/drm");
  if (!d) return;
  std::string depth_text = first_line("/sys/class/graphics/fb0/bits_per_pixel");
  const int depth = depth_text.empty() ? 24 : std::atoi(depth_text.c_str());
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    const std::string dir = "/sys/class/drm/" + n;
    if (first_line(dir + "/status") != "connected") continue;
    int w = 0, h = 0;
    if (std::sscanf(first_line(dir + "/modes").c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
      f.screens.push_back({w, h, 1, depth > 0 ? depth : 24});
  }
}

std::string utc_timestamp_ms(std::chrono::system_clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  ::gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return buf;
}

std::string join_encoded(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& i : items) {
    if (!out.empty()) out += ',';
    out += percent_encode(i);
  }
  return out;
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

DeviceFacts collect_device_facts() {
  DeviceFacts f;
  f.login = login_name();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  f.utc_offset_minutes = static_cast<int>(local.tm_gmtoff / 60);
  read_interfaces(f);
  f.local_ips_timestamp = utc_timestamp_ms(std::chrono::system_clock::now());
  read_screens(f);
  for (int fd : {1, 0, 2}) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      f.window_width = ws.ws_xpixel;
      f.window_height = ws.ws_ypixel;
      break;
    }
  }
  utsname u{};
  if (::uname(&u) == 0) {
    f.os_family = u.sysname;
    f.os_version = u.release;
  }
  f.device_manufacturer = first_line("/sys/class/dmi/id/sys_vendor");
  f.device_model = first_line("/sys/class/dmi/id/product_name");
  return f;
}

std::string vendor_product_name() { return "TORVALEN"; }
std::string vendor_version() { return TORV_VERSION; }

Headers fraud_headers(const DeviceFacts& f, const std::string& device_id) {
  Headers h;
  h.emplace_back("Gov-Client-Connection-Method", "DESKTOP_APP_DIRECT");
  h.emplace_back("Gov-Client-Device-ID", device_id);
  h.emplace_back("Gov-Client-User-IDs", "os=" + percent_encode(f.login));
  const int off = f.utc_offset_minutes;
  char tz[16];
  std::snprintf(tz, sizeof tz, "UTC%c%02d:%02d", off < 0 ? '-' : '+', std::abs(off) / 60, std::abs(off) % 60);
  h.emplace_back("Gov-Client-Timezone", tz);
  h.emplace_back("Gov-Client-Local-IPs", join_encoded(f.local_ips));
  h.emplace_back("Gov-Client-Local-IPs-Timestamp", f.local_ips_timestamp);
  h.emplace_back("Gov-Client-MAC-Addresses", join_encoded(f.mac_addresses));
  std::string screens;
  for (const Screen& s : f.screens) {
    if (!screens.empty()) screens += ',';
    screens += "width=" + std::to_string(s.width) + "&height=" + std::to_string(s.height) +
               "&scaling-factor=" + number(s.scaling_factor) + "&colour-depth=" + std::to_string(s.colour_depth);
  }
  h.emplace_back("Gov-Client-Screens", screens);
  h.emplace_back("Gov-Client-Window-Size",
                 f.window_width > 0 && f.window_height > 0
                     ? "width=" + std::to_string(f.window_width) + "&height=" + std::to_string(f.window_height)
                     : std::string());
  h.emplace_back("Gov-Client-User-Agent", "os-family=" + percent_encode(f.os_family) +
                                              "&os-version=" + percent_encode(f.os_version) +
                                              "&device-manufacturer=" + percent_encode(f.device_manufacturer) +
                                              "&device-model=" + percent_encode(f.device_model));
  h.emplace_back("Gov-Vendor-Product-Name", percent_encode(vendor_product_name()));
  h.emplace_back("Gov-Vendor-Version", percent_encode(vendor_product_name()) + "=" + percent_encode(vendor_version()));
  return h;
}

std::string random_uuid() {
  unsigned char b[16] = {};
  std::size_t got = 0;
  while (got < sizeof b) {
    const ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

namespace {
bool is_uuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}
}  // namespace

DeviceId device_id(const std::string& path) {
  DeviceId d;
  const PrivateRead r = read_private_file(path);
  if (!r.error.empty()) {
    d.error = r.error;
    return d;
  }
  std::string kept = r.text;
  while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.pop_back();
  if (r.found && is_uuid(kept)) {
    d.id = kept;
    return d;
  }
  // None yet, or one damaged: a new one, as HMRC asks when the ID is lost.
  const std::string id = random_uuid();
  if (const std::string e = write_private_file(path, id + "\n"); !e.empty()) {
    d.error = e;
    return d;
  }
  d.id = id;
  return d;
}

}  // namespace torv::hmrc
