// SPDX-License-Identifier: GPL-3.0-or-later
// Entry memory in the posting grid: the nominal account, VAT code and
// reference of the last line with the same details, offered when the
// details are typed (F6 takes them in the nominal field), and F7, which
// copies a field from the line above.
#include <cctype>
#include <string>

#include "company/book_walk.h"
#include "console/screen.h"
#include "console/text.h"
#include "posting/post.h"

namespace torv::post {
namespace {

Text folded(const Text& t) {
  Text u = trimmed(t);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace

CopyKey::CopyKey(Post& m, const TranRecord& above) : m_(m), before_(m.k.hot_keys[kHotF4].key) {
  m.k.hot_keys[kHotF4].key = kKeyF7;
  m.above = &above;
}

CopyKey::~CopyKey() {
  m_.k.hot_keys[kHotF4].key = before_;
  m_.above = nullptr;
  m_.memory = {};
}

Text reference_pattern(const Text& reference) {
  Text t = shown(reference);
  const auto last = t.find_last_of("0123456789");
  if (last == Text::npos) return t;
  std::size_t first = last;
  while (first > 0 && t[first - 1] >= '0' && t[first - 1] <= '9') --first;
  Text digits = t.substr(first, last - first + 1);
  int i = static_cast<int>(digits.size()) - 1;
  for (; i >= 0 && digits[static_cast<std::size_t>(i)] == '9'; --i) digits[static_cast<std::size_t>(i)] = '0';
  if (i < 0)
    digits.insert(0, "1");
  else
    digits[static_cast<std::size_t>(i)] = static_cast<char>(digits[static_cast<std::size_t>(i)] + 1);
  return (t.substr(0, first) + digits + t.substr(last + 1)).substr(0, 9);
}

void recall_line(Post& m, const Text& details) {
  m.memory = {};
  const Text want = folded(details);
  if (want.empty() || m.unpresented) return;
  BookWalk books;
  (void)read_book_walk(m.k, m.s, books);  // after Ignore the lines read are what is remembered
  const int account = (m.account_no - '0') + (m.account_type == 'C' ? 5 : 0);
  const TranRecord* found = nullptr;
  TranRecord kept;
  auto take = [&](int, const TranRecord& t) {
    if (t.nominal < 1 || t.nominal > kNominals || folded(t.details) != want) return;
    kept = t;
    found = &kept;
  };
  books.chain(account, [&](int rec, const PageRecord& page) {
    if (rec == m.current_page_rec) {
      int n = 0;
      books.side(page, m.side, [&](int r, const TranRecord& t) {
        if (++n >= m.cur_line) return false;
        take(r, t);
        return true;
      });
      return false;  // the pages after this one are later
    }
    books.side(page, m.side, take);
    return true;
  });
  if (found == nullptr) return;
  m.memory.offered = true;
  m.memory.nominal = kept.nominal;
  m.memory.vat_code = kept.vat_code;
  m.memory.reference = reference_pattern(kept.reference);
}

void show_memory_offer(Post& m) {
  if (!m.memory.offered) return;
  Text t = "[F6] takes " + trimmed(nominal_code(m, m.memory.nominal)) + " " +
           trimmed(m.nominals[static_cast<std::size_t>(m.memory.nominal)].description);
  t += ", VAT " + trimmed(vat_code_text(m, m.memory.vat_code));
  if (!m.memory.reference.empty()) t += ", ref " + m.memory.reference;
  t += " - or type on";
  for (char& c : t)
    if (c == '~' || c == '\0') c = ' ';
  SCR50(m.k, t.substr(0, 73));
}

}  // namespace torv::post
