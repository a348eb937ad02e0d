// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace torv {
namespace {

// The cast matters: toupper is undefined for a negative char, which bytes above 7Fh can be.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Splits a DOS-style name into drive letter (0 for none) and the rest with
// "/" separators.
void split_name(const std::string& name, char& drive, std::string& rest) {
  drive = 0;
  rest = name;
  // "c:\DATA\X" gives drive 'C' and rest "/DATA/X"; without a letter and colon the drive stays 0
  // and the caller picks the current one.
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    drive = upper(name[0]);
    rest = name.substr(2);
  }
  for (auto& c : rest) {
    if (c == '\\') c = '/';
  }
}

// Finds an entry of `dir` whose name equals `part` ignoring case; the exact
// name wins.
std::string match_entry(const std::string& dir, const std::string& part) {
  struct stat st;
  std::string exact = dir + "/" + part;
  if (::stat(exact.c_str(), &st) == 0) return part;
  DIR* d = ::opendir(dir.c_str());
  // A directory that cannot be read, or holds no match, gives the part back as typed, so a new
  // file or a wildcard passes through unchanged.
  if (d == nullptr) return part;
  std::string found = part;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, part.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// DOS matching: name and extension are matched apart, so "*.*" also finds
// names without a dot, as find-first did.
bool dos_match(const std::string& pattern, const std::string& name) {
  // The split is at the last dot: "A.B.C" becomes "A.B" and "C". A name without a dot gets an
  // empty extension, which "*" matches; a pattern without a dot therefore finds only names whose
  // extension is empty.
  auto split = [](const std::string& s, std::string& base, std::string& ext) {
    std::size_t dot = s.rfind('.');
    base = dot == std::string::npos ? s : s.substr(0, dot);
    ext = dot == std::string::npos ? "" : s.substr(dot + 1);
  };
  std::string pb, pe, nb, ne;
  split(pattern, pb, pe);
  split(name, nb, ne);
  return ::fnmatch(pb.c_str(), nb.c_str(), FNM_CASEFOLD) == 0 &&
         ::fnmatch(pe.c_str(), ne.c_str(), FNM_CASEFOLD) == 0;
}

// What a lock holder writes into its lock file: "<pid> <terminal>".
std::string lock_identity() {
  const char* tty = ::ttyname(0);
  return std::to_string(::getpid()) + " " + (tty != nullptr ? tty : "-") + "\n";
}

// Flock without waiting; EWOULDBLOCK when another open file holds it.
int try_flock(int fd, int kind = LOCK_EX) {
  // LOCK_NB makes a conflict return at once; only an interrupted call is repeated. The result is 0
  // or an errno value, not -1.
  while (::flock(fd, kind | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EAGAIN ? EWOULDBLOCK : errno;
  }
  return 0;
}

// True when the file open as `fd`, `size` bytes long, holds `text` and
// nothing more (a short text: a lock file's identity).
bool holds_exactly(int fd, off_t size, const std::string& text) {
  char have[64];
  // Comparing the size first rejects a longer file that merely begins with the text. A text over
  // 64 bytes counts as different, so the caller simply writes it again.
  if (size != static_cast<off_t>(text.size()) || text.size() > sizeof have) return false;
  return ::pread(fd, have, text.size(), 0) == static_cast<ssize_t>(text.size()) &&
         text.compare(0, text.size(), have, text.size()) == 0;
}

// The first line of a lock file, printable characters only.
std::string lock_holder(int fd) {
  std::string holder;
  char buf[64];
  // A failed read gives -1 and the loop does not run, leaving the holder empty.
  ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  for (ssize_t i = 0; i < n && buf[i] != '\n'; ++i) {
    if (buf[i] >= 0x20 && buf[i] < 0x7F) holder.push_back(buf[i]);
  }
  return holder;
}

}  // namespace

HostFiles::HostFiles(std::string default_dir, std::map<char, std::string> drives)
    : default_dir_(std::move(default_dir)), drives_(std::move(drives)) {
  // An empty directory would make resolve build "/NAME", a path at the host's root.
  if (default_dir_.empty()) default_dir_ = ".";
}

std::optional<std::string> HostFiles::drive_dir(char letter) const {
  letter = upper(letter);
  auto it = drives_.find(letter);
  if (it != drives_.end()) return it->second;
  if (letter == 'C') return default_dir_;
  return std::nullopt;
}

std::string HostFiles::resolve(const std::string& name) const {
  // A name starting with "/" is taken as a finished host path: no drive, case matching or blank
  // trimming applies.
  if (!name.empty() && name[0] == '/') return name;
  char drive;
  std::string rest;
  split_name(name, drive, rest);
  auto dir = drive_dir(drive ? drive : current_drive());
  if (!dir) return "";
  std::string path = *dir;
  if (!rest.empty() && rest[0] == '/') rest = rest.substr(1);
  std::size_t start = 0;
  // Each part is matched against the real directory found so far, so the case is corrected level
  // by level. With C: on /srv and an existing /srv/data, "C:\DATA\NEW.DAT" becomes /srv/data and
  // then /srv/data/NEW.DAT if no such file exists. Empty parts, as from a doubled separator, add
  // nothing.
  while (start <= rest.size()) {
    std::size_t slash = rest.find('/', start);
    std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos
                                                                      : slash - start);
    // Names are blank-padded in DOS directories: trailing blanks do not count.
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (!part.empty()) path += "/" + match_entry(path, part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return path;
}

std::int64_t HostFiles::free_bytes(char drive) const {
  auto dir = drive_dir(drive);
  if (!dir) return -1;
  struct statvfs sv;
  if (::statvfs(dir->c_str(), &sv) != 0) return -1;
  // A 32-bit count would wrap on today's disks: saturate instead.
  unsigned long long bytes =
      static_cast<unsigned long long>(sv.f_bavail) * static_cast<unsigned long long>(sv.f_frsize);
  // With 10 GB free the result is 2147483647; -1 stays reserved for a missing drive or a failed
  // query.
  const unsigned long long kMax = 0x7FFFFFFFull;
  return static_cast<std::int64_t>(bytes > kMax ? kMax : bytes);
}

// Returns -1 when a regular file matches, 0 when none does, and 3 when the drive or directory
// cannot be reached. Callers must compare with -1 rather than test for non-zero.
int HostFiles::find_first(const std::string& pattern) const {
  std::string path = resolve(pattern);
  if (path.empty()) return 3;
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (dir.empty()) dir = "/";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 3;
  int result = 0;
  while (dirent* e = ::readdir(d)) {
    if (!dos_match(leaf, e->d_name)) continue;
    struct stat st;
    std::string full = dir + "/" + e->d_name;
    // Directories also match patterns such as "*.*", so the type is checked before a hit is
    // reported.
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      result = -1;
      break;
    }
  }
  ::closedir(d);
  return result;
}

std::vector<std::string> HostFiles::find_directories(const std::string& pattern) const {
  std::vector<std::string> names;
  const std::string path = resolve(pattern);
  const std::size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos) return names;
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  const std::string leaf = path.substr(slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || !dos_match(leaf, name)) continue;
    struct stat st;
    if (::stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.push_back(name);
  }
  ::closedir(d);
  // readdir returns entries in no set order; sorting gives callers a stable list.
  std::sort(names.begin(), names.end());
  return names;
}

Status HostFiles::open(const std::string& name, OpenMode mode, int& fd) const {
  std::string path = resolve(name);
  if (path.empty()) return Status::Errno(ENXIO);  // drive not installed
  int flags = O_CLOEXEC;
  // Only Output empties an existing file. Random creates a missing one but keeps what is there,
  // while Input and Existing fail with ENOENT.
  switch (mode) {
    case OpenMode::Input: flags |= O_RDONLY; break;
    case OpenMode::Output: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::Random: flags |= O_RDWR | O_CREAT; break;
    case OpenMode::Existing: flags |= O_RDWR; break;
  }
  int f = ::open(path.c_str(), flags, 0666);
  if (f < 0) return Status::Errno(errno);
  struct stat st;
  // Opening a directory read-only succeeds on the host, so it has to be turned away here. The
  // caller's fd is set only on success.
  if (::fstat(f, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(f);
    return Status::Errno(EISDIR);
  }
  fd = f;
  return Status::Ok();
}

Status HostFiles::close(int fd) const {
  // Not retried on EINTR: Linux has released the descriptor by then, and the number may already
  // belong to another file.
  if (::close(fd) != 0) return Status::Errno(errno);
  return Status::Ok();
}

// Loops over short reads until n bytes or the end of the file. Reaching the end is not an error:
// asking for 128 bytes with 100 left returns Ok with got at 100, so callers must check got.
Status HostFiles::read(int fd, std::uint8_t* buf, std::size_t n, std::size_t& got) const {
  got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, buf + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Status::Errno(errno);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return Status::Ok();
}

// Continues after a short write until all n bytes are out. On an error, the bytes already written
// stay in the file.
Status HostFiles::write(int fd, const std::uint8_t* buf, std::size_t n) const {
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::write(fd, buf + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Status::Errno(errno);
    }
    done += static_cast<std::size_t>(r);
  }
  return Status::Ok();
}

// Follows the same rules as read, but at an explicit offset and without moving the file position.
// After 40 of 128 bytes at offset 256, the next call asks for 88 at 296.
Status HostFiles::pread(int fd, std::uint64_t off, std::uint8_t* buf, std::size_t n,
                        std::size_t& got) const {
  got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, buf + got, n - got, static_cast<off_t>(off + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return Status::Errno(errno);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return Status::Ok();
}

Status HostFiles::pwrite(int fd, std::uint64_t off, const std::uint8_t* buf,
                         std::size_t n) const {
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd, buf + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return Status::Errno(errno);
    }
    done += static_cast<std::size_t>(r);
  }
  return Status::Ok();
}

Status HostFiles::size(int fd, std::uint64_t& size) const {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Status::Errno(errno);
  size = static_cast<std::uint64_t>(st.st_size);
  return Status::Ok();
}

// Takes host paths as resolve returns them, not DOS names. Device and inode together identify a
// file; an inode number alone can repeat on another file system.
bool HostFiles::same_file(const std::string& a, const std::string& b) const {
  struct stat sa, sb;
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Status HostFiles::make_directory(const std::string& name) const {
  std::string path = resolve(name);
  if (path.empty()) return Status::Errno(ENXIO);
  // Makes the last level only, so the parents must exist. As resolve ignores case, asking for
  // "DATA" beside an existing "data" gives EEXIST instead of a second directory.
  if (::mkdir(path.c_str(), 0777) != 0) return Status::Errno(errno);
  return Status::Ok();
}

Status HostFiles::rename(const std::string& from, const std::string& to) const {
  std::string source = resolve(from);
  // Resolving the target finds an existing file in any case, so that file is replaced and no twin
  // differing only in case appears.
  std::string target = resolve(to);
  if (source.empty() || target.empty()) return Status::Errno(ENXIO);
  // rename(2) replaces the target atomically: a reader sees the old file or
  // the new one, never a mixture or neither.
  if (::rename(source.c_str(), target.c_str()) != 0) return Status::Errno(errno);
  return Status::Ok();
}

Status HostFiles::sync(int fd) const {
  if (::fsync(fd) != 0) return Status::Errno(errno);
  return Status::Ok();
}

// A created, renamed or removed entry belongs to the directory, and syncing the file alone need
// not make it durable. The name is that of an entry; its parent directory is what gets synced.
Status HostFiles::sync_directory(const std::string& name) const {
  std::string path = resolve(name);
  if (path.empty()) return Status::Errno(ENXIO);
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  if (dir.empty()) dir = "/";
  int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return Status::Errno(errno);
  // The status is built before close, which could overwrite errno.
  Status st = ::fsync(d) == 0 ? Status::Ok() : Status::Errno(errno);
  ::close(d);
  return st;
}

Status HostFiles::remove(const std::string& name) const {
  std::string path = resolve(name);
  if (path.empty()) return Status::Errno(ENXIO);
  if (::unlink(path.c_str()) != 0) return Status::Errno(errno);
  return Status::Ok();
}

// The path is looked up afresh on each call, so the lock file must still exist under that name for
// its lock to be found.
int HostFiles::held_index(const std::string& path) const {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
  for (std::size_t i = 0; i < locks_.size(); ++i) {
    if (locks_[i].dev == st.st_dev && locks_[i].ino == st.st_ino) return static_cast<int>(i);
  }
  return -1;
}

Status HostFiles::lock_take(const std::string& name, std::string& holder) {
  holder.clear();
  std::string path = resolve(name);
  if (path.empty()) return Status::Errno(ENXIO);
  // A second open would be a separate holder to flock, and this process would be refused by its
  // own lock. Asking again therefore succeeds without adding an entry, and one release ends it.
  if (held_index(path) >= 0) return Status::Ok();
  // There is no O_TRUNC, because the file may still carry the identity of a holder who is about to
  // refuse us. O_NOFOLLOW rejects a symbolic link as the last part of the name.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return Status::Errno(errno);
  return lock_opened(fd, LOCK_EX, true, holder);
}

Status HostFiles::lock_share(const std::string& name, std::string& holder) {
  holder.clear();
  std::string path = resolve(name);
  if (path.empty()) return Status::Errno(ENXIO);
  if (held_index(path) >= 0) return Status::Ok();
  bool writable = true;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  // Only a lack of write permission leads to the read-only attempt; other errors are returned as
  // they are.
  if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
    writable = false;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) return Status::Ok();
  }
  if (fd < 0) return Status::Errno(errno);
  return lock_opened(fd, LOCK_SH, writable, holder);
}

// Owns fd from here on: it ends up either in locks_ or closed, so callers must not close it.
Status HostFiles::lock_opened(int fd, int kind, bool writable, std::string& holder) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISREG(st.st_mode) ? errno : EISDIR;
    ::close(fd);
    return Status::Errno(err);
  }
  if (int err = try_flock(fd, kind); err != 0) {
    // flock is advisory, so the holder's text can be read even though the lock was refused. It
    // must be read before fd is closed.
    holder = lock_holder(fd);
    ::close(fd);
    return Status::Errno(err);
  }
  // Who holds it, for the session that is refused; a failure here does not
  // weaken the lock itself. A file that names this program already (taken
  // before by it) is left as it is: emptying and writing it is the dearest
  // part of taking the lock.
  if (writable) {
    const std::string who = lock_identity();
    if (!holds_exactly(fd, st.st_size, who) && ::ftruncate(fd, 0) == 0) {
      ssize_t w = ::pwrite(fd, who.data(), who.size(), 0);
      (void)w;
    }
  }
  locks_.push_back(HeldLock{fd, st.st_dev, st.st_ino});
  return Status::Ok();
}

bool HostFiles::lock_held(const std::string& name) const { return held_index(resolve(name)) >= 0; }

void HostFiles::lock_release(const std::string& name) {
  int i = held_index(resolve(name));
  if (i < 0) return;
  ::close(locks_[static_cast<std::size_t>(i)].fd);
  // Erasing shifts the later entries, so an index from held_index is not valid beyond this point.
  locks_.erase(locks_.begin() + i);
}

void HostFiles::lock_release_all() {
  for (const HeldLock& l : locks_) ::close(l.fd);
  locks_.clear();
}

// The descriptors stay owned by locks_ and must not be closed by the caller. They were opened
// close-on-exec, so a hand-over has to clear that flag for them to survive exec.
std::vector<int> HostFiles::lock_descriptors() const {
  std::vector<int> fds;
  for (const HeldLock& l : locks_) fds.push_back(l.fd);
  return fds;
}

void HostFiles::lock_adopt(int fd) {
  struct stat st;
  // Descriptors 0 to 2 are the standard streams; they are left alone, neither locked nor closed.
  if (fd < 3 || ::fstat(fd, &st) != 0) return;
  // Locking again through the same open file keeps the lock; anything else
  // (not a regular file, a lock that is not ours) is not taken over.
  if (!S_ISREG(st.st_mode) || try_flock(fd) != 0) {
    ::close(fd);
    return;
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // No name is stored; device and inode are enough for held_index to recognise the lock later.
  locks_.push_back(HeldLock{fd, st.st_dev, st.st_ino});
}

std::map<char, std::string> drives_from_environment() {
  std::map<char, std::string> drives;
  for (char l = 'A'; l <= 'Z'; ++l) {
    std::string var = std::string("TORV_DRIVE_") + l;
    // An empty variable counts as unset. The keys are capitals, matching the letter drive_dir
    // converts before its lookup.
    if (const char* v = std::getenv(var.c_str()); v != nullptr && *v != '\0') drives[l] = v;
  }
  return drives;
}

}  // namespace torv
