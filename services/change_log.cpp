// SPDX-License-Identifier: GPL-3.0-or-later
// The change log's entries: their bytes, their hashes and the chain check.
#include "services/change_log.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace torv {
namespace {

constexpr std::array<std::uint8_t, 4> kEntryMagic = {'T', 'V', 'C', 'L'};
constexpr std::size_t kHead = 24;  // magic, length, seq, time
constexpr std::size_t kMaxText = 255;

void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t get_le(const std::uint8_t* at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  return v;
}

void put_text(std::vector<std::uint8_t>& out, const std::string& text) {
  const std::size_t n = std::min(text.size(), kMaxText);
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// Reads the body of an entry (from its texts to its record list's end)
// out of [at, end); false when it does not fit exactly what it says.
class BodyReader {
 public:
  BodyReader(const std::uint8_t* at, const std::uint8_t* end) : at_(at), end_(end) {}
  bool number(int bytes, std::uint64_t& v) {
    if (end_ - at_ < bytes) return false;
    v = get_le(at_, bytes);
    at_ += bytes;
    return true;
  }
  bool bytes(std::size_t n, std::vector<std::uint8_t>& out) {
    if (static_cast<std::size_t>(end_ - at_) < n) return false;
    out.assign(at_, at_ + n);
    at_ += n;
    return true;
  }
  bool text(std::string& out) {
    std::uint64_t n = 0;
    if (!number(1, n) || static_cast<std::uint64_t>(end_ - at_) < n) return false;
    out.assign(reinterpret_cast<const char*>(at_), static_cast<std::size_t>(n));
    at_ += n;
    return true;
  }
  // The rest up to the end is padding: zeros only.
  bool rest_zero() const { return std::all_of(at_, end_, [](std::uint8_t b) { return b == 0; }); }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

bool read_body(const std::uint8_t* at, const std::uint8_t* end, ChangeEntry& e) {
  BodyReader r(at, end);
  if (!r.text(e.user) || !r.text(e.terminal) || !r.text(e.program) || !r.text(e.kind)) return false;
  std::uint64_t count = 0;
  if (!r.number(2, count)) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    ChangeRecord c;
    std::uint64_t record = 0, length = 0, has_before = 0;
    if (!r.text(c.file) || !r.number(4, record) || !r.number(2, length) || !r.number(1, has_before))
      return false;
    if (has_before > 1) return false;
    c.record = static_cast<std::uint32_t>(record);
    if (has_before == 1) {
      std::vector<std::uint8_t> before;
      if (!r.bytes(length, before)) return false;
      c.before = std::move(before);
    }
    if (!r.bytes(length, c.after)) return false;
    e.records.push_back(std::move(c));
  }
  return r.rest_zero();
}

std::string entry_label(std::size_t index) { return "entry " + std::to_string(index + 1); }

}  // namespace

ChangeHash sha256(const std::uint8_t* data, std::size_t n) {
  ChangeHash out{};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned int len = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data, n) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != out.size())
    std::abort();  // the digest of memory cannot fail but by a broken library
  return out;
}

std::string hex_bytes(const std::uint8_t* data, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
  }
  return out;
}

std::vector<std::uint8_t> change_entry_bytes(ChangeEntry& e) {
  std::vector<std::uint8_t> out(kEntryMagic.begin(), kEntryMagic.end());
  put_le(out, 0, 4);  // the length, once known
  put_le(out, e.seq, 8);
  put_le(out, static_cast<std::uint64_t>(e.time), 8);
  put_text(out, e.user);
  put_text(out, e.terminal);
  put_text(out, e.program);
  put_text(out, e.kind);
  put_le(out, e.records.size(), 2);
  for (const ChangeRecord& c : e.records) {
    put_text(out, c.file);
    put_le(out, c.record, 4);
    put_le(out, c.after.size(), 2);
    out.push_back(c.before ? 1 : 0);
    if (c.before) out.insert(out.end(), c.before->begin(), c.before->end());
    out.insert(out.end(), c.after.begin(), c.after.end());
  }
  const std::size_t body = out.size() + kChangeLogTail;
  const std::size_t length = (body + kChangeLogBlock - 1) / kChangeLogBlock * kChangeLogBlock;
  out.resize(length - kChangeLogTail, 0);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  put_le(out, e.seq, 8);
  put_le(out, length, 4);
  out.resize(out.size() + 20, 0);
  out.insert(out.end(), e.prev.begin(), e.prev.end());
  e.hash = sha256(out.data(), out.size());
  out.insert(out.end(), e.hash.begin(), e.hash.end());
  return out;
}

bool change_log_tail(const std::uint8_t* tail, std::uint64_t& seq, ChangeHash& hash) {
  seq = get_le(tail, 8);
  const std::uint64_t length = get_le(tail + 8, 4);
  if (length < kHead + kChangeLogTail || length % kChangeLogBlock != 0) return false;
  if (!std::all_of(tail + 12, tail + 32, [](std::uint8_t b) { return b == 0; })) return false;
  std::copy(tail + 64, tail + 96, hash.begin());
  return true;
}

ChangeLogReading read_change_log(const std::vector<std::uint8_t>& bytes,
                                 const ChangeHash& first_prev) {
  ChangeLogReading out;
  std::uint64_t at = 0;
  const auto fail = [&](const std::string& why) {
    out.fault = why;
    out.fault_offset = at;
    return out;
  };
  while (at < bytes.size()) {
    const std::size_t index = out.entries.size();
    const std::uint64_t left = bytes.size() - at;
    const std::uint8_t* p = bytes.data() + at;
    if (left < kHead + kChangeLogTail || !std::equal(kEntryMagic.begin(), kEntryMagic.end(), p))
      return fail(entry_label(index) + " at byte " + std::to_string(at) +
                  " is not a whole entry (a damaged or cut tail)");
    const std::uint64_t length = get_le(p + 4, 4);
    if (length < kHead + kChangeLogTail || length % kChangeLogBlock != 0 || length > left)
      return fail(entry_label(index) + " at byte " + std::to_string(at) +
                  " is not a whole entry (a damaged or cut tail)");
    const std::uint8_t* tail = p + length - kChangeLogTail;
    ChangeEntry e;
    e.seq = get_le(p + 8, 8);
    e.time = static_cast<std::int64_t>(get_le(p + 16, 8));
    std::copy(tail + 32, tail + 64, e.prev.begin());
    std::copy(tail + 64, tail + 96, e.hash.begin());
    if (sha256(p, length - 32) != e.hash)
      return fail(entry_label(index) + " at byte " + std::to_string(at) +
                  ": its hash does not hold (the entry was changed)");
    std::uint64_t tail_seq = 0;
    ChangeHash ignored{};
    if (!change_log_tail(tail, tail_seq, ignored) || tail_seq != e.seq ||
        get_le(tail + 8, 4) != length || !read_body(p + kHead, tail, e))
      return fail(entry_label(index) + " at byte " + std::to_string(at) + " is not laid out right");
    const ChangeHash& want = index == 0 ? first_prev : out.entries.back().hash;
    const bool seq_follows =
        index == 0 ? (first_prev != ChangeHash{} || e.seq == 1) : e.seq == out.entries.back().seq + 1;
    if (e.prev != want || !seq_follows)
      return fail(entry_label(index) + " at byte " + std::to_string(at) + " (seq " +
                  std::to_string(e.seq) + ") does not follow " +
                  (index == 0 ? std::string("the start of the log")
                              : entry_label(index - 1) + " (seq " +
                                    std::to_string(out.entries.back().seq) + ")") +
                  ": an entry was removed, moved or put in");
    out.entries.push_back(std::move(e));
    out.offsets.push_back(at);
    at += length;
  }
  return out;
}

}  // namespace torv
