// SPDX-License-Identifier: GPL-3.0-or-later
// Test support for the walks of the books: the memory platform with its
// files on disk whose whole read of a chosen file fails, for the tests of
// what a report or return built after an ignored read says and refuses.
#pragma once

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "records/records.h"
#include "platform/memory/memory_platform.h"

namespace torv::testing {

// The books on disk read through a platform whose next `failures` whole
// reads (more than one record) of a file whose name holds `fail_in` fail
// with EIO, as a bad sector would.
class FailingWholeRead : public MemoryPlatform {
 public:
  using MemoryPlatform::MemoryPlatform;
  std::string fail_in = "TRAN.";
  int failures = 1;
  Status file_open(const std::string& name, OpenMode mode, int& fd) override {
    const Status st = MemoryPlatform::file_open(name, mode, fd);
    if (st.ok() && name.find(fail_in) != std::string::npos) fds_.push_back(fd);
    return st;
  }
  Status file_close(int fd) override {
    fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
    return MemoryPlatform::file_close(fd);
  }
  Status file_pread(int fd, std::uint64_t off, std::uint8_t* buf, std::size_t n,
                    std::size_t& got) override {
    const bool watched = std::find(fds_.begin(), fds_.end(), fd) != fds_.end();
    if (watched && n > TranRecord::kSize && failures > 0) {
      --failures;
      return Status::Errno(EIO);
    }
    return MemoryPlatform::file_pread(fd, off, buf, n, got);
  }

 private:
  std::vector<int> fds_;
};

}  // namespace torv::testing
