// Record layouts of the company data files, each packed and unpacked byte by
// byte at its documented offsets (little-endian, blank-padded texts).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace torv {

// One of the ten 30-byte account slots of a control record.
struct AccountSlot {
  std::string name;              // 20 characters, blank padded
  std::int32_t opening = 0;      // pence
  char include = ' ';            // 'Y'/'N'
  char range = ' ';              // 'A', 'C', 'S'
  std::int16_t first_page = 0;
  std::int16_t last_page = 0;

  bool operator==(const AccountSlot&) const = default;
};

}  // namespace torv
