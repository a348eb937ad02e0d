// SPDX-License-Identifier: GPL-3.0-or-later
// The company's change log: its name, turning it on, reading and checking
// it, and the year end's archive of it.
#include "company/change_log.h"

#include <ctime>

#include "company/company_files.h"
#include "services/journal.h"
#include "services/whole_file.h"

namespace torv {
namespace {

bool missing(Platform& p, const std::string& name) { return p.find_first(name) != -1; }

// The year of a change log time (seconds since 1970, UTC).
int utc_year(std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  if (::gmtime_r(&t, &tm) == nullptr) return 0;
  return tm.tm_year + 1900;
}

// True when an archived log of a year near `year` ends with `first`: the
// log that follows it was started from it by the year end.
bool archived_before(Platform& p, const SharedState& s, const std::vector<std::uint8_t>& log,
                     std::uint64_t first_length, int year) {
  for (int y = year - 2; y <= year + 1; ++y) {
    for (char letter = 0; letter <= 'Z'; letter = letter == 0 ? 'B' : static_cast<char>(letter + 1)) {
      const std::string name = archived_change_log_name(s, y, letter);
      if (missing(p, name)) {
        if (letter == 0) continue;
        break;
      }
      std::vector<std::uint8_t> bytes;
      std::string failure;
      if (!read_whole_file(p, name, bytes, failure) || bytes.size() < first_length) continue;
      if (std::equal(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(first_length),
                     bytes.end() - static_cast<std::ptrdiff_t>(first_length)))
        return true;
    }
  }
  return false;
}

}  // namespace

std::string change_log_name(const SharedState& s) { return company_file_name(s, kChangeLogStem); }

std::string archived_change_log_name(const SharedState& s, int year, char letter) {
  std::string stem = "CHG" + std::to_string(year);
  if (letter != 0) stem.push_back(letter);
  return company_file_name(s, stem);
}

void start_change_log(Kit& k, const SharedState& s) {
  if (k.read_only || s.data_drive.empty() || s.extension_text.empty()) return;
  std::vector<std::string> files;
  for (const JournalTarget& t : journal_targets(s)) files.push_back(t.file);
  set_change_log(k, s, files);
}

bool read_company_change_log(Platform& p, const SharedState& s, std::vector<std::uint8_t>& bytes,
                             std::string& failure) {
  bytes.clear();
  const std::string name = change_log_name(s);
  if (missing(p, name)) return true;
  return read_whole_file(p, name, bytes, failure);
}

ChangeLogReading check_company_change_log(Platform& p, const SharedState& s,
                                          std::string& failure) {
  std::vector<std::uint8_t> bytes;
  if (!read_company_change_log(p, s, bytes, failure)) return {};
  ChangeLogReading reading = read_change_log(bytes);
  if (reading.fault.empty() || reading.fault_offset != 0 || bytes.size() < kChangeLogTail)
    return reading;
  // The first entry may be an archived year's last, where the year end
  // started this log: then the chain goes on from that entry's own.
  const std::uint64_t length = static_cast<std::uint64_t>(bytes[4]) | bytes[5] << 8 |
                               bytes[6] << 16 | static_cast<std::uint64_t>(bytes[7]) << 24;
  if (length < kChangeLogTail || length > bytes.size()) return reading;
  ChangeHash prev{};
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(length - 64),
            bytes.begin() + static_cast<std::ptrdiff_t>(length - 32), prev.begin());
  if (prev == ChangeHash{}) return reading;
  ChangeLogReading continued = read_change_log(bytes, prev);
  if (continued.entries.empty()) return reading;
  if (archived_before(p, s, bytes, length, utc_year(continued.entries[0].time))) return continued;
  reading.fault = "entry 1 follows neither the start of the books nor an archived year's log";
  return reading;
}

std::string change_log_break(const SharedState& s, const ChangeLogReading& reading) {
  const std::size_t sound = reading.entries.size();
  return "The change log (" + change_log_name(s) + ") breaks after " + std::to_string(sound) +
         (sound == 1 ? " sound entry: " : " sound entries: ") + reading.fault;
}

void add_change_log_findings(Kit& k, const SharedState& s, std::vector<check::Finding>& findings) {
  std::string failure;
  const ChangeLogReading reading = check_company_change_log(*k.p, s, failure);
  if (!failure.empty()) {
    findings.push_back({"The change log cannot be read: " + failure, false});
    return;
  }
  if (reading.fault.empty()) return;
  findings.push_back({change_log_break(s, reading), false});
}

std::string archive_change_log(Platform& p, const SharedState& s, int year) {
  std::vector<std::uint8_t> bytes;
  std::string failure;
  if (!read_company_change_log(p, s, bytes, failure)) return failure;
  if (bytes.empty()) return {};
  if (bytes.size() < kChangeLogTail) return "the change log is too short to hold an entry";
  // The last entry as its tail gives it; a damaged end is archived as it is
  // and the new log is not started from it.
  std::uint64_t seq = 0;
  ChangeHash hash{};
  if (!change_log_tail(bytes.data() + bytes.size() - kChangeLogTail, seq, hash))
    return "the change log's last entry is damaged: run the data check";
  const std::uint8_t* tail = bytes.data() + bytes.size() - kChangeLogTail;
  const std::uint64_t length = tail[8] | tail[9] << 8 | tail[10] << 16 |
                               static_cast<std::uint64_t>(tail[11]) << 24;
  if (length > bytes.size()) return "the change log's last entry is damaged: run the data check";
  std::string archive = archived_change_log_name(s, year);
  for (char letter = 'B'; !missing(p, archive); ++letter) {
    if (letter > 'Z') return "every archive name of the year's change log is taken";
    archive = archived_change_log_name(s, year, letter);
  }
  if (!write_verified(p, archive, bytes, failure)) return failure;
  const std::vector<std::uint8_t> last(bytes.end() - static_cast<std::ptrdiff_t>(length),
                                       bytes.end());
  const std::string draft = company_file_name(s, "CHGNEW");
  if (!write_verified(p, draft, last, failure)) return failure;
  const std::string log = change_log_name(s);
  if (!p.rename_file(draft, log).ok() || !p.directory_sync(log).ok())
    return "the new change log could not be put in place of " + log;
  return {};
}

}  // namespace torv
