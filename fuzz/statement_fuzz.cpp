// SPDX-License-Identifier: GPL-3.0-or-later
// Bank statements from outside: CSV text read with a column mapping the
// input's first bytes choose and with the one its heading proposes, OFX
// through the library (when built in), both record kinds of the statement
// file, and the text as the screen shows it. The lines read all have a
// date, their fingerprints are stable, a proposal never takes the date
// column for an amount and is the file's own layout, and matching the
// lines against items made from them gives each open item and each ticked
// one to one line at most.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "statement/statement.h"

namespace {

using namespace torv::statement;

constexpr std::size_t kMappingBytes = 10;

std::vector<std::uint8_t> record_bytes(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> b(kRecordLength, 0);
  std::memcpy(b.data(), data, std::min<std::size_t>(size, kRecordLength));
  return b;
}

void check_lines(const Statement& st) {
  for (const Line& l : st.lines)
    if (l.date == 0 || day_number(l.date) == 0) std::abort();
}

void check_matching(Statement st) {
  fingerprint_lines(1, st);
  Statement again = st;
  fingerprint_lines(1, again);
  std::vector<BookItem> items, ticked;
  for (std::size_t i = 0; i < st.lines.size(); ++i) {
    if (again.lines[i].print != st.lines[i].print) std::abort();
    const BookItem it{st.lines[i].date, st.lines[i].amount, st.lines[i].reference, "", {0}, false};
    (i % 3 == 1 ? ticked : items).push_back(it);
  }
  StatementFile known;
  if (!st.lines.empty()) known.print_records.push_back({1, {st.lines.back().print}});
  const std::vector<Match> got = match_lines(st.lines, items, kDefaultWindowDays, known, 1, ticked);
  if (got.size() != st.lines.size()) std::abort();
  std::vector<int> taken(items.size(), 0), done(ticked.size(), 0);
  for (const Match& m : got) {
    for (int j : m.items)
      if (j < 0 || static_cast<std::size_t>(j) >= items.size()) std::abort();
    if (m.outcome == Outcome::kMatched && ++taken[static_cast<std::size_t>(m.items.at(0))] > 1)
      std::abort();
    if (m.outcome == Outcome::kImported && !m.items.empty()) std::abort();
    if (m.ticked >= 0) {
      if (m.outcome != Outcome::kImported || static_cast<std::size_t>(m.ticked) >= ticked.size() ||
          ++done[static_cast<std::size_t>(m.ticked)] > 1)
        std::abort();
    }
  }
}

}  // namespace

// libofx keeps some of what it allocates for a file it could not parse;
// that is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libofx.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The statement file's records take any bytes and keep what they read.
  const auto rec = record_bytes(data, size);
  const AccountStatement a = AccountStatement::unpack(rec.data());
  if (!(AccountStatement::unpack(a.pack().data()) == a)) std::abort();
  const PrintRecord p = PrintRecord::unpack(rec.data());
  if (p.prints.size() > static_cast<std::size_t>(kPrintsPerRecord)) std::abort();
  if (PrintRecord::unpack(p.pack().data()).prints != p.prints) std::abort();

  if (size < kMappingBytes) return 0;
  CsvMapping m;
  m.date = data[0] % 8;
  m.amount = data[1] % 8;
  m.paid_in = data[2] % 8;
  m.paid_out = data[3] % 8;
  m.description = data[4] % 8;
  m.reference = data[5] % 8;
  m.balance = data[6] % 8;
  m.date_format = (data[7] & 1) != 0 ? 'I' : 'D';
  m.separator = ",;\t"[data[8] % 3];
  m.heading_rows = data[9] % 4;
  const std::string text(reinterpret_cast<const char*>(data) + kMappingBytes, size - kMappingBytes);
  const Statement st = read_csv(text, m);
  check_lines(st);
  check_matching(st);

  // The columns the file's heading proposes: a date column is no amount,
  // and the file is in the proposal's own layout.
  const char separator = guess_separator(text);
  const auto rows = csv_rows(text, separator);
  const CsvMapping proposed = propose_mapping(rows, separator);
  if (proposed.date != 0 && (proposed.date == proposed.amount || proposed.date == proposed.paid_in ||
                             proposed.date == proposed.paid_out || proposed.date == proposed.balance))
    std::abort();
  if (proposed.layout == 0 || layout_changed(proposed, text)) std::abort();
  layout_changed(m, text);
  check_lines(read_csv(text, proposed));

  // The screen's text: one character at most a byte, no control characters.
  const torv::Text shown = pc_text(text);
  if (shown.size() > text.size()) std::abort();
  for (char c : shown)
    if (static_cast<unsigned char>(c) < 32) std::abort();

  if (ofx_available()) {
    static const torv::fuzz::FuzzDir dir;
    dir.put("statement.ofx", data + kMappingBytes, size - kMappingBytes);
    Statement ofx;
    torv::Text why;
    if (!read_ofx(dir.file("statement.ofx"), ofx, why) && why.empty()) std::abort();
    check_lines(ofx);
    check_matching(ofx);
  }
  return 0;
}
