// SPDX-License-Identifier: GPL-3.0-or-later
// Drives, names and files on the host file system, shared by the terminal
// and the in-memory platforms: drive letters map to directories, DOS-style
// names resolve case-insensitively, records move with positioned I/O.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <sys/types.h>
#include <vector>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace torv {

class HostFiles {
 public:
  // Drive C: is `default_dir` unless `drives` maps it; other letters exist
  // only when mapped (the TORV_DRIVE_<L> settings).
  HostFiles(std::string default_dir, std::map<char, std::string> drives);

  char current_drive() const { return 'C'; }
  std::optional<std::string> drive_dir(char letter) const;
  // Host path for a DOS-style name; an existing file is found whatever the
  // case of its name. Empty when the drive is not installed.
  std::string resolve(const std::string& name) const;

  std::int64_t free_bytes(char drive) const;  // saturated at 2^31-1
  int find_first(const std::string& pattern) const;
  Status open(const std::string& name, OpenMode mode, int& fd) const;
  Status close(int fd) const;
  Status read(int fd, std::uint8_t* buf, std::size_t n, std::size_t& got) const;
  Status write(int fd, const std::uint8_t* buf, std::size_t n) const;
  Status pread(int fd, std::uint64_t off, std::uint8_t* buf, std::size_t n,
               std::size_t& got) const;
  Status pwrite(int fd, std::uint64_t off, const std::uint8_t* buf, std::size_t n) const;
  Status size(int fd, std::uint64_t& size) const;
  // True when host paths `a` and `b` name one existing file (links and
  // other spellings included).
  bool same_file(const std::string& a, const std::string& b) const;
  Status make_directory(const std::string& name) const;
  std::vector<std::string> find_directories(const std::string& pattern) const;
  Status rename(const std::string& from, const std::string& to) const;
  // Durability for the update journal: fsync of fd, of the directory that
  // holds `name`, and removal of a file.
  Status sync(int fd) const;
  Status sync_directory(const std::string& name) const;
  Status remove(const std::string& name) const;

  // Session locks (Platform::lock_take and the rest): flock on a descriptor
  // of the lock file that stays open while the lock is held.
  Status lock_take(const std::string& name, std::string& holder);
  // The shared form for readers that never change the books (the export
  // tool): any number of them at once, none while an exclusive holder has
  // it. Once held, the reader's process id and terminal go into the lock
  // file as lock_take writes them. Where the lock file cannot be written it
  // is locked as it is; where it cannot be made either, nobody can change
  // the books and Ok is returned with no lock. EWOULDBLOCK as for
  // lock_take, with the holder's text.
  Status lock_share(const std::string& name, std::string& holder);
  bool lock_held(const std::string& name) const;
  void lock_release(const std::string& name);
  void lock_release_all();
  // Descriptors of the held locks, for a hand-over that keeps them.
  std::vector<int> lock_descriptors() const;
  // Takes over a lock descriptor inherited across exec: kept (close-on-exec
  // again) when it is a regular file this process holds the lock on, closed
  // otherwise. Which lock file it is shows when a name is asked for.
  void lock_adopt(int fd);

 private:
  struct HeldLock {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
  };
  // Locks the lock file open as `fd` (flock `kind`, kept in locks_) and,
  // when `writable`, writes this program's identity into it; a refusal
  // closes fd and reads the holder's identity.
  Status lock_opened(int fd, int kind, bool writable, std::string& holder);
  // Index into locks_ of the lock on `path`'s file; -1 when not held.
  int held_index(const std::string& path) const;

  std::string default_dir_;
  std::map<char, std::string> drives_;
  std::vector<HeldLock> locks_;
};

// A platform whose drives and files are the host's: both implementations
// take their file calls from here and add only the printer device.
class HostFilePlatform : public Platform {
 public:
  explicit HostFilePlatform(HostFiles files) : files_(std::move(files)) {}

  char current_drive() override { return files_.current_drive(); }
  std::int64_t free_bytes(char drive) override { return files_.free_bytes(drive); }
  int find_first(const std::string& pattern) override { return files_.find_first(pattern); }
  Status file_open(const std::string& name, OpenMode mode, int& fd) override {
    return files_.open(name, mode, fd);
  }
  Status file_close(int fd) override { return files_.close(fd); }
  Status file_read(int fd, std::uint8_t* buf, std::size_t n, std::size_t& got) override {
    return files_.read(fd, buf, n, got);
  }
  Status file_write(int fd, const std::uint8_t* buf, std::size_t n) override {
    return files_.write(fd, buf, n);
  }
  Status file_pread(int fd, std::uint64_t off, std::uint8_t* buf, std::size_t n,
                    std::size_t& got) override {
    return files_.pread(fd, off, buf, n, got);
  }
  Status file_pwrite(int fd, std::uint64_t off, const std::uint8_t* buf,
                     std::size_t n) override {
    return files_.pwrite(fd, off, buf, n);
  }
  Status file_size(int fd, std::uint64_t& size) override { return files_.size(fd, size); }
  std::string host_path(const std::string& name) override { return files_.resolve(name); }
  Status make_directory(const std::string& name) override { return files_.make_directory(name); }
  std::vector<std::string> find_directories(const std::string& pattern) override {
    return files_.find_directories(pattern);
  }
  Status rename_file(const std::string& from, const std::string& to) override {
    return files_.rename(from, to);
  }
  Status file_sync(int fd) override { return files_.sync(fd); }
  Status directory_sync(const std::string& name) override { return files_.sync_directory(name); }
  Status file_remove(const std::string& name) override { return files_.remove(name); }
  Status lock_take(const std::string& name, std::string& holder) override {
    return files_.lock_take(name, holder);
  }
  bool lock_held(const std::string& name) override { return files_.lock_held(name); }
  void lock_release(const std::string& name) override { files_.lock_release(name); }

 protected:
  HostFiles files_;
};

// Drive map from TORV_DRIVE_<L> variables of the environment.
std::map<char, std::string> drives_from_environment();

}  // namespace torv
