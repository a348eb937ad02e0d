// SPDX-License-Identifier: GPL-3.0-or-later
// The change log as JSON lines.
#include "export/audit.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "services/change_log.h"

namespace torv::exporting {
namespace {

std::string iso_time(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (::gmtime_r(&t, &tm) == nullptr) return "";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

std::string hex(const std::vector<std::uint8_t>& b) { return hex_bytes(b.data(), b.size()); }

// The chain read from the start, or on from the first entry's own previous
// hash when the log does not begin with the books (the year end's new log).
ChangeLogReading read_log(const std::vector<std::uint8_t>& bytes) {
  ChangeLogReading r = read_change_log(bytes);
  if (r.fault.empty() || r.fault_offset != 0 || bytes.size() < kChangeLogTail) return r;
  const std::uint64_t length = static_cast<std::uint64_t>(bytes[4]) | bytes[5] << 8 |
                               bytes[6] << 16 | static_cast<std::uint64_t>(bytes[7]) << 24;
  if (length < kChangeLogTail || length > bytes.size()) return r;
  ChangeHash prev{};
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(length - 64),
            bytes.begin() + static_cast<std::ptrdiff_t>(length - 32), prev.begin());
  ChangeLogReading on = read_change_log(bytes, prev);
  return on.entries.empty() ? r : on;
}

}  // namespace

std::string write_audit(const std::vector<std::uint8_t>& bytes, const Period& period,
                        std::string& fault) {
  const ChangeLogReading r = read_log(bytes);
  fault = r.fault;
  const std::string from = period.from != 0 ? iso_date(period.from) : "";
  const std::string to = period.to != 0 ? iso_date(period.to) : "";
  std::string out;
  for (const ChangeEntry& e : r.entries) {
    const std::string time = iso_time(e.time);
    const std::string day = time.substr(0, 10);
    if ((!from.empty() && day < from) || (!to.empty() && day > to)) continue;
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const ChangeRecord& c : e.records) {
      nlohmann::ordered_json one;
      one["file"] = c.file;
      one["record"] = c.record;
      one["before"] = c.before ? nlohmann::ordered_json(hex(*c.before)) : nlohmann::ordered_json();
      one["after"] = hex(c.after);
      records.push_back(std::move(one));
    }
    nlohmann::ordered_json j;
    j["seq"] = e.seq;
    j["time"] = time;
    j["user"] = e.user;
    j["terminal"] = e.terminal;
    j["program"] = e.program;
    j["kind"] = e.kind;
    j["records"] = std::move(records);
    j["prev_hash"] = hex_bytes(e.prev.data(), e.prev.size());
    j["hash"] = hex_bytes(e.hash.data(), e.hash.size());
    out += j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out += '\n';
  }
  return out;
}

}  // namespace torv::exporting
