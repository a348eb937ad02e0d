// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files through the platform's file calls, in chunks, every write
// synced and read back.
#include "services/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace torv {
namespace {

// Large enough for a TRAN file of 32767 records in a few calls.
constexpr std::size_t kChunk = 64 * 1024;

std::string describe(const Status& st) { return std::strerror(st.error); }

}  // namespace

bool read_whole_file(Platform& p, const std::string& name, std::vector<std::uint8_t>& bytes,
                     std::string& failure) {
  bytes.clear();
  int fd = -1;
  Status st = p.file_open(name, OpenMode::Input, fd);
  if (!st.ok()) {
    failure = "cannot open " + name + " (" + describe(st) + ")";
    return false;
  }
  std::uint64_t size = 0;
  st = p.file_size(fd, size);
  if (st.ok()) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (st.ok() && done < bytes.size()) {
      std::size_t got = 0;
      const std::size_t want = std::min(kChunk, bytes.size() - done);
      st = p.file_pread(fd, done, bytes.data() + done, want, got);
      if (st.ok() && got != want) st = Status::Errno(EIO);  // the file shrank under us
      done += got;
    }
  }
  const Status closed = p.file_close(fd);
  if (st.ok()) st = closed;
  if (!st.ok()) {
    failure = "cannot read " + name + " (" + describe(st) + ")";
    return false;
  }
  return true;
}

bool write_verified(Platform& p, const std::string& name, const std::vector<std::uint8_t>& bytes,
                    std::string& failure) {
  int fd = -1;
  Status st = p.file_open(name, OpenMode::Output, fd);
  if (!st.ok()) {
    failure = "cannot create " + name + " (" + describe(st) + ")";
    return false;
  }
  for (std::size_t done = 0; st.ok() && done < bytes.size(); done += kChunk)
    st = p.file_pwrite(fd, done, bytes.data() + done, std::min(kChunk, bytes.size() - done));
  // The copy must be on the disk, name and all, before the books change.
  if (st.ok()) st = p.file_sync(fd);
  const Status closed = p.file_close(fd);
  if (st.ok()) st = closed;
  if (st.ok()) st = p.directory_sync(name);
  if (!st.ok()) {
    failure = "cannot write " + name + " (" + describe(st) + ")";
    return false;
  }
  std::vector<std::uint8_t> back;
  if (!read_whole_file(p, name, back, failure)) return false;
  if (back != bytes) {
    failure = "the copy " + name + " does not match its original";
    return false;
  }
  return true;
}

}  // namespace torv
