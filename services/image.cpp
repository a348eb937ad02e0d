// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/image.h"

#include <algorithm>
#include <cstring>

#include "services/files.h"

namespace torv {

std::vector<std::uint8_t> make_image(const std::uint8_t* cells, std::uint16_t segment,
                                     std::uint16_t offset) {
  std::vector<std::uint8_t> out;
  out.reserve(kImageHeader + kScreenBytes);
  out.push_back(kImageMark);
  out.push_back(static_cast<std::uint8_t>(segment & 0xFF));
  out.push_back(static_cast<std::uint8_t>(segment >> 8));
  out.push_back(static_cast<std::uint8_t>(offset & 0xFF));
  out.push_back(static_cast<std::uint8_t>(offset >> 8));
  // 4000 is 0FA0h, so the count is stored as A0h, 0Fh.
  out.push_back(static_cast<std::uint8_t>(kScreenBytes & 0xFF));
  out.push_back(static_cast<std::uint8_t>(kScreenBytes >> 8));
  out.insert(out.end(), cells, cells + kScreenBytes);
  return out;
}

bool parse_image(const std::vector<std::uint8_t>& bytes, std::uint8_t* dest) {
  if (bytes.size() < kImageHeader || bytes[0] != kImageMark) return false;
  std::size_t count = static_cast<std::size_t>(bytes[5]) | (static_cast<std::size_t>(bytes[6]) << 8);
  // The size check above keeps this unsigned subtraction from wrapping.
  if (bytes.size() - kImageHeader < count) return false;  // cut short
  // More than a screen would overrun the slot: only the screen is taken.
  std::size_t take = std::min<std::size_t>(count, kScreenBytes);
  std::memcpy(dest, bytes.data() + kImageHeader, take);
  std::memset(dest + take, 0, kScreenBytes - take);
  return true;
}

bool load_image(Kit& k, const Text& file, std::uint8_t* dest) {
  int n = FIL05(k, file);
  if (n <= 0) return false;
  std::vector<std::uint8_t> bytes;
  int r = read_all(k, n, bytes);
  // Closed before the result is tested, so a failed read does not keep its table entry.
  FIL30(k, n);
  return r == 0 && parse_image(bytes, dest);
}

bool load_shipped_image(Kit& k, const Text& name, std::uint8_t* dest) {
  std::string path = k.p->shipped_file(name);
  return load_image(k, path.empty() ? name : path, dest);
}

bool read_image_quietly(Platform& p, const std::string& path, std::uint8_t* dest) {
  int fd = -1;
  if (!p.file_open(path, OpenMode::Input, fd).ok()) return false;
  // The byte count is 16 bits, so an image file is at most 65542 bytes.
  std::vector<std::uint8_t> bytes(kImageHeader + 0xFFFF);
  std::size_t got = 0;
  Status st = p.file_read(fd, bytes.data(), bytes.size(), got);
  p.file_close(fd);
  if (!st.ok()) return false;
  bytes.resize(got);
  return parse_image(bytes, dest);
}

}  // namespace torv
