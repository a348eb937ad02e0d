// SPDX-License-Identifier: GPL-3.0-or-later
// Test support: the memory platform with faults injected, for the kill
// sweeps and failure tests of every multi-record update (a crash at the k-th
// write, failing writes to chosen files, a directory that cannot be made).
#pragma once

#include <cerrno>
#include <map>
#include <set>
#include <string>

#include "platform/memory/memory_platform.h"
#include "services/journal.h"

namespace torv::testing {

// The memory platform with faults: the k-th write of any file is cut short
// and the program dies there (a crash or power cut), record writes and
// plain writes to files whose name holds `fail_in` fail with EIO `failures`
// times (-1 always), and with `no_directories` no directory can be made. Counts the
// journals put in place; closes what a crash left open.
class FaultPlatform : public MemoryPlatform {
 public:
  using MemoryPlatform::MemoryPlatform;
  ~FaultPlatform() override {
    for (int fd : open_) MemoryPlatform::file_close(fd);
  }
  int crash_at = 0;  // 0: never
  int writes = 0;
  std::string fail_in = "\x01";
  int failures = 0;
  int journal_saves = 0;

  Status file_open(const std::string& name, OpenMode mode, int& fd) override {
    const Status st = MemoryPlatform::file_open(name, mode, fd);
    if (st.ok()) {
      open_.insert(fd);
      names_[fd] = name;
    }
    return st;
  }
  Status file_close(int fd) override {
    open_.erase(fd);
    return MemoryPlatform::file_close(fd);
  }
  Status file_write(int fd, const std::uint8_t* buf, std::size_t n) override {
    if (++writes == crash_at) {
      MemoryPlatform::file_write(fd, buf, n / 2);
      end_program(99);
    }
    if (names_[fd].find(fail_in) != std::string::npos && failures != 0) {
      if (failures > 0) --failures;
      return Status::Errno(EIO);
    }
    return MemoryPlatform::file_write(fd, buf, n);
  }
  Status file_pwrite(int fd, std::uint64_t off, const std::uint8_t* buf, std::size_t n) override {
    if (++writes == crash_at) {
      MemoryPlatform::file_pwrite(fd, off, buf, n / 2);
      end_program(99);
    }
    if (names_[fd].find(fail_in) != std::string::npos && failures != 0) {
      if (failures > 0) --failures;
      return Status::Errno(EIO);
    }
    return MemoryPlatform::file_pwrite(fd, off, buf, n);
  }
  bool no_directories = false;
  Status make_directory(const std::string& name) override {
    if (no_directories) return Status::Errno(EACCES);
    return MemoryPlatform::make_directory(name);
  }
  Status rename_file(const std::string& from, const std::string& to) override {
    if (to.find(kJournalStem) != std::string::npos) ++journal_saves;
    return MemoryPlatform::rename_file(from, to);
  }

 private:
  std::set<int> open_;
  std::map<int, std::string> names_;
};

}  // namespace torv::testing
