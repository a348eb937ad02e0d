// SPDX-License-Identifier: GPL-3.0-or-later
// HMRC's fraud-prevention headers for a program on the user's own machine
// that talks to HMRC directly (DESKTOP_APP_DIRECT): the facts of the device,
// collected just before each request, and their headers, keys and values
// percent-encoded with the separators (= & ,) left as they are.
#pragma once

#include <string>
#include <vector>

#include "hmrc/http.h"

namespace torv::hmrc {

struct Screen {
  int width = 0;
  int height = 0;
  double scaling_factor = 1;
  int colour_depth = 24;
};

struct DeviceFacts {
  std::string login;                         // the operating-system user
  int utc_offset_minutes = 0;                // local time less UTC
  std::vector<std::string> local_ips;        // IPv4 and IPv6, loopback left out
  std::string local_ips_timestamp;           // when they were read: yyyy-MM-ddThh:mm:ss.sssZ
  std::vector<std::string> mac_addresses;    // aa:bb:cc:dd:ee:ff, lower case
  std::vector<Screen> screens;               // displays attached to this machine, if any
  int window_width = 0, window_height = 0;   // the terminal's pixels when it tells them; 0 unknown
  std::string os_family = "Linux";
  std::string os_version;                    // the kernel release
  std::string device_manufacturer;           // from the firmware's DMI table
  std::string device_model;
};

// Reads the facts of this machine now (login, zone, interfaces, displays,
// the terminal's window on standard input/output, the DMI names).
DeviceFacts collect_device_facts();

// The headers for `facts`, with the device ID kept for this user. A value
// that could not be collected is sent empty, as HMRC asks.
Headers fraud_headers(const DeviceFacts& facts, const std::string& device_id);

// The product's name and version as sent to HMRC.
std::string vendor_product_name();
std::string vendor_version();

// The device ID kept in `path`: read, or made once (a random UUID, version
// 4) and written 0600. On failure the id is empty and error says why.
struct DeviceId {
  std::string id;
  std::string error;
};
DeviceId device_id(const std::string& path);

// A random UUID version 4 in lower case.
std::string random_uuid();

}  // namespace torv::hmrc
