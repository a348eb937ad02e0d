// SPDX-License-Identifier: GPL-3.0-or-later
// Test support: faults injected into any platform's file calls, for the
// kill sweeps and failure tests of every multi-record update, the fuzz
// targets and the benchmarks. The sweep itself is in services/kill_sweep.h.
#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/memory/durable_image.h"
#include "platform/memory/memory_platform.h"

namespace torv::testing {

// The kinds of file call a countdown counts, as bits.
enum Call : unsigned {
  kOpen = 1u << 0,
  kClose = 1u << 1,
  kRead = 1u << 2,  // file_read, file_pread
  kWrite = 1u << 3,  // file_write, file_pwrite
  kSize = 1u << 4,
  kSync = 1u << 5,
  kRename = 1u << 6,
  kRemove = 1u << 7,
  kDirectorySync = 1u << 8,
  kMakeDirectory = 1u << 9,
  kFind = 1u << 10,  // find_first, find_directories
  kLock = 1u << 11,  // lock_take (the session and company-list locks)
  kTruncate = 1u << 12,  // an open for output, which empties the file (also a kOpen)
};
// The calls that change the disk: the crash points of a kill sweep.
inline constexpr unsigned kChanges =
    kTruncate | kWrite | kSync | kRename | kRemove | kDirectorySync | kMakeDirectory;
inline constexpr unsigned kEveryCall = (1u << 13) - 1;

// A fault that is not an error number: the program dies at the call (a
// kill or a power cut), a write of it cut short at half. It ends the
// program as end_program(kCrashStatus) does, so on the memory platform it
// unwinds to the test's run().
inline constexpr int kCrash = -1;
inline constexpr int kCrashStatus = 99;

struct FaultPlan {
  int at = 0;             // the counted call that fails first; 0: none
  int fault = kCrash;     // kCrash, or the error number the call fails with (EIO, ENOSPC ...)
  bool from_then_on = false;  // every counted call from `at` on fails; else only the one
  unsigned calls = kChanges;  // the kinds of call counted
  // Only calls about a file whose name (as the program gives it) passes
  // are counted; empty: every file.
  std::function<bool(const std::string&)> files;
  // A crash drops every byte and every name not yet synced
  // (platform/memory/durable_image.h), so that the order of syncs is tried
  // and not only the order of writes.
  bool lose_unsynced = false;
  // With lose_unsynced: a run that never met the fault is followed by a
  // power cut as the platform goes (its destructor), so that an update
  // finished is shown to be on the disk.
  bool cut_at_end = false;
};

// A name predicate for FaultPlan::files: the names that hold `part`.
inline std::function<bool(const std::string&)> names_holding(std::string part) {
  return [part = std::move(part)](const std::string& name) { return name.find(part) != std::string::npos; };
}

// The plan of a failing file: calls of the kinds `calls` about names holding
// `part` fail with `error`, the first of them once or every one from then on.
inline FaultPlan failing(std::string part, bool from_then_on = false, int error = EIO,
                         unsigned calls = kWrite) {
  FaultPlan plan;
  plan.at = 1;
  plan.fault = error;
  plan.from_then_on = from_then_on;
  plan.calls = calls;
  plan.files = names_holding(std::move(part));
  return plan;
}

// A crash at the `at`-th call of the kinds `calls`.
inline FaultPlan crash_at(int at, unsigned calls = kChanges) {
  FaultPlan plan;
  plan.at = at;
  plan.calls = calls;
  return plan;
}

// The fault layer over a platform class: `Faulty<MemoryPlatform>` for the
// tests, `Faulty<PosixPlatform>` the same way. Every file call is forwarded
// to Base unless the plan makes it fail. It is a layer over the class and
// not a wrapper around a second object because the screen cells, the BIOS
// bytes and the key state are the platform's own members, which a second
// object would not share with the programs drawing on the first.
template <class Base>
class Faulty : public Base {
 public:
  using Base::Base;
  ~Faulty() override {
    for (const auto& [fd, name] : open_) Base::file_close(fd);
    if (plan_.lose_unsynced && plan_.cut_at_end && !fired_) image_.lose_unsynced();
  }

  // Sets the plan; the count starts again from the next call. Set it before
  // the run for the lost-unsynced mode, which must see every change.
  void arm(FaultPlan plan) {
    plan_ = std::move(plan);
    counted_ = 0;
    fired_ = false;
  }
  const FaultPlan& plan() const { return plan_; }
  // Counted calls so far, and whether the plan's fault was met.
  int counted() const { return counted_; }
  bool fired() const { return fired_; }
  // Calls made of one kind, counted or not.
  int made(Call kind) const {
    auto it = made_.find(kind);
    return it == made_.end() ? 0 : it->second;
  }
  // The names files were renamed to, in order.
  std::vector<std::string> renamed_to;

  Status file_open(const std::string& name, OpenMode mode, int& fd) override {
    const unsigned kind = mode == OpenMode::Output ? kOpen | kTruncate : kOpen;
    if (const int e = fault(static_cast<Call>(kind), name)) return Status::Errno(e);
    const bool writes = mode != OpenMode::Input;
    if (writes && plan_.lose_unsynced) image_.touch(this->host_path(name));
    const Status st = Base::file_open(name, mode, fd);
    if (st.ok()) {
      open_[fd] = name;
      if (writes && plan_.lose_unsynced) image_.opened(fd, this->host_path(name));
    }
    return st;
  }
  Status file_close(int fd) override {
    if (const int e = fault(kClose, name_of(fd))) return Status::Errno(e);
    open_.erase(fd);
    image_.closed(fd);
    return Base::file_close(fd);
  }
  Status file_read(int fd, std::uint8_t* buf, std::size_t n, std::size_t& got) override {
    got = 0;
    if (const int e = fault(kRead, name_of(fd))) return Status::Errno(e);
    return Base::file_read(fd, buf, n, got);
  }
  Status file_pread(int fd, std::uint64_t off, std::uint8_t* buf, std::size_t n,
                    std::size_t& got) override {
    got = 0;
    if (const int e = fault(kRead, name_of(fd))) return Status::Errno(e);
    return Base::file_pread(fd, off, buf, n, got);
  }
  Status file_write(int fd, const std::uint8_t* buf, std::size_t n) override {
    if (const int e = fault(kWrite, name_of(fd), [&] { Base::file_write(fd, buf, n / 2); }))
      return Status::Errno(e);
    return Base::file_write(fd, buf, n);
  }
  Status file_pwrite(int fd, std::uint64_t off, const std::uint8_t* buf, std::size_t n) override {
    if (const int e = fault(kWrite, name_of(fd), [&] { Base::file_pwrite(fd, off, buf, n / 2); }))
      return Status::Errno(e);
    return Base::file_pwrite(fd, off, buf, n);
  }
  Status file_size(int fd, std::uint64_t& size) override {
    if (const int e = fault(kSize, name_of(fd))) return Status::Errno(e);
    return Base::file_size(fd, size);
  }
  Status file_sync(int fd) override {
    if (const int e = fault(kSync, name_of(fd))) return Status::Errno(e);
    const Status st = Base::file_sync(fd);
    if (st.ok() && plan_.lose_unsynced) image_.synced(fd);
    return st;
  }
  Status rename_file(const std::string& from, const std::string& to) override {
    if (const int e = fault(kRename, from, {}, to)) return Status::Errno(e);
    const std::string from_path = this->host_path(from), to_path = this->host_path(to);
    if (plan_.lose_unsynced) {
      image_.touch(from_path);
      image_.touch(to_path);
    }
    const Status st = Base::rename_file(from, to);
    if (st.ok()) {
      renamed_to.push_back(to);
      if (plan_.lose_unsynced) image_.renamed(from_path, to_path);
    }
    return st;
  }
  Status file_remove(const std::string& name) override {
    if (const int e = fault(kRemove, name)) return Status::Errno(e);
    const std::string path = this->host_path(name);
    if (plan_.lose_unsynced) image_.touch(path);
    const Status st = Base::file_remove(name);
    if (st.ok() && plan_.lose_unsynced) image_.removed(path);
    return st;
  }
  Status directory_sync(const std::string& name) override {
    if (const int e = fault(kDirectorySync, name)) return Status::Errno(e);
    const Status st = Base::directory_sync(name);
    if (st.ok() && plan_.lose_unsynced) image_.directory_synced(this->host_path(name));
    return st;
  }
  Status make_directory(const std::string& name) override {
    if (const int e = fault(kMakeDirectory, name)) return Status::Errno(e);
    const std::string path = this->host_path(name);
    if (plan_.lose_unsynced) image_.touch(path);
    const Status st = Base::make_directory(name);
    if (st.ok() && plan_.lose_unsynced) image_.made_directory(path);
    return st;
  }
  int find_first(const std::string& pattern) override {
    if (fault(kFind, pattern)) return 3;  // path not found
    return Base::find_first(pattern);
  }
  std::vector<std::string> find_directories(const std::string& pattern) override {
    if (fault(kFind, pattern)) return {};
    return Base::find_directories(pattern);
  }
  Status lock_take(const std::string& name, std::string& holder) override {
    if (const int e = fault(kLock, name)) {
      holder.clear();
      return Status::Errno(e);
    }
    return Base::lock_take(name, holder);
  }

 private:
  std::string name_of(int fd) const {
    auto it = open_.find(fd);
    return it == open_.end() ? std::string() : it->second;
  }

  // Counts the call when the plan counts it; at the plan's fault, crashes
  // (after `torn`, the half of a write) or gives the error number. 0: go on.
  int fault(Call kind, const std::string& name, const std::function<void()>& torn = {},
            const std::string& other = {}) {
    for (unsigned bit = 1; bit <= kind; bit <<= 1)
      if ((kind & bit) != 0) ++made_[bit];
    if (plan_.at == 0 || (plan_.calls & kind) == 0) return 0;
    if (plan_.files && !plan_.files(name) && (other.empty() || !plan_.files(other))) return 0;
    ++counted_;
    if (counted_ < plan_.at || (counted_ > plan_.at && !plan_.from_then_on)) return 0;
    fired_ = true;
    if (plan_.fault != kCrash) return plan_.fault;
    if (torn) torn();
    crash();
  }

  [[noreturn]] void crash() {
    for (const auto& [fd, name] : open_) Base::file_close(fd);
    open_.clear();
    if (plan_.lose_unsynced) image_.lose_unsynced();
    Base::end_program(kCrashStatus);
  }

  FaultPlan plan_;
  int counted_ = 0;
  bool fired_ = false;
  std::map<unsigned, int> made_;
  std::map<int, std::string> open_;
  DurableImage image_;
};

using FaultPlatform = Faulty<MemoryPlatform>;

}  // namespace torv::testing
