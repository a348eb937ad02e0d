// SPDX-License-Identifier: GPL-3.0-or-later
#include "hmrc/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace torv::hmrc {

namespace {

std::string why(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::string parent_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

PrivateRead read_private_file(const std::string& path) {
  PrivateRead r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) r.error = why("cannot read", path);
    return r;
  }
  r.found = true;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    r.error = why("cannot read", path);
  } else if (!S_ISREG(st.st_mode)) {
    r.error = path + " is not a plain file";
  } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    r.error = path + " can be read or changed by others: it holds secrets (chmod 600 " + path + ")";
  } else {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        r.error = why("cannot read", path);
        break;
      }
      r.text.append(buf, static_cast<std::size_t>(n));
      if (r.text.size() > (1u << 20)) {
        r.error = path + " is too large";
        break;
      }
    }
  }
  ::close(fd);
  if (!r.error.empty()) r.text.clear();
  return r;
}

std::string make_private_dir(const std::string& dir) {
  if (dir.empty() || dir == "/" || dir == ".") return "";
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? "" : dir + " is not a directory";
  if (const std::string up = make_private_dir(parent_of(dir)); !up.empty()) return up;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return why("cannot create", dir);
  return "";
}

std::string write_private_file(const std::string& path, std::string_view text) {
  const std::string dir = parent_of(path);
  if (const std::string e = make_private_dir(dir); !e.empty()) return e;
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created 0600
  if (fd < 0) return why("cannot write", path);
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  if (ok) ok = ::fsync(fd) == 0;
  std::string error = ok ? "" : why("cannot write", path);
  if (::close(fd) != 0 && error.empty()) error = why("cannot write", path);
  if (error.empty() && ::rename(temp.c_str(), path.c_str()) != 0) error = why("cannot write", path);
  if (!error.empty()) {
    ::unlink(temp.c_str());
    return error;
  }
  // The rename itself made durable.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);  // a directory that cannot be synced still holds the renamed file
    ::close(dfd);
  }
  return "";
}

}  // namespace torv::hmrc
