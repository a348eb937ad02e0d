// SPDX-License-Identifier: GPL-3.0-or-later
// Reading statement files exported by banks as CSV: rows and quoted fields,
// the dates and amounts as they are written there, the column mapping, the
// closing balance, and each line's fingerprint.
#include <algorithm>
#include <cctype>
#include <map>

#include "platform/cp437.h"
#include "records/money_date.h"
#include "statement/statement.h"

namespace torv::statement {
namespace {

Text trimmed(const Text& t) {
  const std::size_t b = t.find_first_not_of(" \t\r\n");
  if (b == Text::npos) return "";
  const std::size_t e = t.find_last_not_of(" \t\r\n");
  return t.substr(b, e - b + 1);
}

// Digits of `t` from `at`, exactly `n` of them; -1 otherwise.
int number_at(const Text& t, std::size_t at, std::size_t n) {
  if (at + n > t.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return -1;
    v = v * 10 + (t[i] - '0');
  }
  return v;
}

// February has 29 in the table and the leap test takes the day back: 29 February passes for 2024
// and 2000, not for 2023. The month is checked before it indexes kDays.
bool valid_day(int y, int m, int d) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return !(m == 2 && d == 29 && !leap);
}

// Packs a date as YYMMDD, 5 March 2024 as 240305. Dropping the century stays unambiguous because
// 1950..2049 uses each two-digit year once. A -1 from number_at fails the checks here and gives 0.
std::int32_t stored(int y, int m, int d) {
  if (y < 1950 || y > 2049 || !valid_day(y, m, d)) return 0;
  return (y % 100) * 10000 + m * 100 + d;
}

// Columns count from 1. An unmapped column (0) and a row too short both give an empty text, which
// the date and amount parsers refuse.
Text field(const std::vector<Text>& row, std::uint8_t col) {
  if (col == 0 || col > row.size()) return "";
  return trimmed(row[col - 1u]);
}

Text upper(Text s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The code points of CP1252's 80h..9Fh (0: none there).
constexpr char32_t kCp1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The UTF-8 sequence at `at` as a code point and its length; 0 length when
// the bytes there are no well-formed sequence.
std::size_t utf8_at(const Text& t, std::size_t at, char32_t& cp) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  const unsigned char c = b(at);
  const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || at + n > t.size()) return 0;
  char32_t v = c & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(at + i) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < least[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  cp = v;
  return n;
}

// A character the PC lacks, as the nearest plain one; 0 none.
char plain_of(char32_t cp) {
  switch (cp) {
    case 0x2018: case 0x2019: case 0x201A: case 0x2039: case 0x203A: return '\'';
    case 0x201C: case 0x201D: case 0x201E: return '"';
    case 0x2013: case 0x2014: return '-';
    case 0x2022: return '*';
    case 0x2026: return '.';
    case 0x02DC: return '~';
    case 0x02C6: return '^';
    case 0x00A0: return ' ';
    default: return '\0';
  }
}

}  // namespace

Text pc_text(const Text& in) {
  Text out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    char32_t cp = c;
    std::size_t n = 1;
    if (c >= 0x80) {
      n = utf8_at(in, i, cp);
      if (n == 0) {
        // Not UTF-8: the byte as CP1252, which is latin-1 above 9Fh.
        n = 1;
        cp = c < 0xA0 ? kCp1252[c - 0x80] : c;
      }
    }
    i += n;
    if (cp == 0xFEFF) continue;  // a byte-order mark
    if (cp < 0x20 || cp == 0x7F) {
      out.push_back(' ');
      continue;
    }
    const int pc = cp437_from_unicode(cp);
    const char plain = plain_of(cp);
    out.push_back(pc >= 0 ? static_cast<char>(pc) : plain != '\0' ? plain : '?');
  }
  return out;
}

std::int32_t parse_statement_date(const Text& raw, char format) {
  const Text t = trimmed(raw).substr(0, 10);
  if (format == 'I') {
    if (t.size() == 8) return stored(number_at(t, 0, 4), number_at(t, 4, 2), number_at(t, 6, 2));
    if (t.size() != 10 || t[4] != t[7] || (t[4] != '-' && t[4] != '/' && t[4] != '.')) return 0;
    return stored(number_at(t, 0, 4), number_at(t, 5, 2), number_at(t, 8, 2));
  }
  // Day and month of one or two digits, a year of two or four.
  std::vector<Text> parts(1);
  char sep = '\0';
  for (char c : t) {
    if (c == '/' || c == '-' || c == '.') {
      if (sep != '\0' && c != sep) return 0;
      sep = c;
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  if (parts.size() != 3) return 0;
  for (const Text& p : parts)
    if (p.empty() || p.size() > 4) return 0;
  if (parts[0].size() > 2 || parts[1].size() > 2 || parts[2].size() == 3 || parts[2].size() == 1)
    return 0;
  const int d = number_at(parts[0], 0, parts[0].size());
  const int m = number_at(parts[1], 0, parts[1].size());
  int y = number_at(parts[2], 0, parts[2].size());
  if (d < 0 || m < 0 || y < 0) return 0;
  if (parts[2].size() == 2) y += y >= 50 ? 1900 : 2000;
  return stored(y, m, d);
}

bool parse_amount(const Text& raw, std::int64_t& pence) {
  Text t = trimmed(raw);
  bool negative = false;
  if (t.size() > 2) {
    const Text tail = upper(t.substr(t.size() - 2));
    if (tail == "DR" || tail == "CR") {
      negative = tail == "DR";
      t = trimmed(t.substr(0, t.size() - 2));
    }
  }
  if (t.size() > 3 && upper(t.substr(t.size() - 3)) == "GBP") t = trimmed(t.substr(0, t.size() - 3));
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    negative = !negative;
    t = trimmed(t.substr(1, t.size() - 2));
  }
  std::int64_t whole = 0;
  int decimals = -1;
  int cents = 0;
  bool digits = false, sign_seen = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (std::isdigit(c)) {
      if (decimals >= 0) {
        if (++decimals > 2) return false;
        cents = cents * 10 + (c - '0');
      } else {
        if (whole > 99'999'999'999) return false;
        whole = whole * 10 + (c - '0');
      }
      digits = true;
    } else if (c == '.') {
      if (decimals >= 0) return false;
      decimals = 0;
    } else if (c == ',' && decimals < 0 && digits) {
      // thousands separator
    } else if ((c == '-' || c == '+') && !digits && !sign_seen) {
      sign_seen = true;
      if (c == '-') negative = !negative;
    } else if (!digits && (c == '$' || c == 0x9C || c == 0xA3 || c == 0xC2 || c == ' ')) {
      // a currency sign before the figures (0x9C the PC's pound, C2 A3 UTF-8's)
    } else if (!digits && c == 0xE2 && i + 2 < t.size()) {
      i += 2;  // the euro sign in UTF-8
    } else if (!digits && upper(t.substr(i, 3)) == "GBP") {
      i += 2;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  if (decimals == 1) cents *= 10;
  pence = whole * 100 + cents;
  if (negative) pence = -pence;
  return true;
}

std::vector<std::vector<Text>> csv_rows(const std::string& bytes, char separator) {
  std::vector<std::vector<Text>> rows;
  std::vector<Text> row;
  Text cell;
  bool quoted = false, any = false;
  // A UTF-8 byte-order mark is no part of the first field.
  const std::size_t from = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (quoted) {
      if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
        cell.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell.push_back(c);
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == separator) {
      row.push_back(cell);
      cell.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      if (any || !cell.empty()) {
        row.push_back(cell);
        rows.push_back(row);
      }
      row.clear();
      cell.clear();
      any = false;
    } else {
      cell.push_back(c);
    }
  }
  if (any || !cell.empty()) {
    row.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

// Counts in the first line alone. A tie goes to the earlier candidate, and a line with none of
// them gives the comma.
char guess_separator(const std::string& bytes) {
  const std::string first = bytes.substr(0, bytes.find('\n'));
  char best = ',';
  std::size_t most = 0;
  for (char c : {',', ';', '\t'}) {
    const auto n = static_cast<std::size_t>(std::count(first.begin(), first.end(), c));
    if (n > most) {
      most = n;
      best = c;
    }
  }
  return best;
}

Statement read_csv(const std::string& bytes, const CsvMapping& m) {
  Statement st;
  const auto rows = csv_rows(bytes, m.separator);
  struct Balance {
    std::int32_t date;
    std::int64_t value;
  };
  std::vector<Balance> balances;
  for (std::size_t i = m.heading_rows; i < rows.size(); ++i) {
    const std::vector<Text>& row = rows[i];
    const int row_no = static_cast<int>(i) + 1;
    const Text date_text = field(row, m.date);
    Line line;
    line.source_row = row_no;
    line.date = parse_statement_date(date_text, m.date_format);
    if (line.date == 0) {
      st.problems.push_back("row " + std::to_string(row_no) + ": no date in \"" +
                            date_text.substr(0, 20) + "\"");
      continue;
    }
    bool ok = false;
    if (m.amount != 0) {
      ok = parse_amount(field(row, m.amount), line.amount);
    } else {
      std::int64_t in = 0, out = 0;
      const bool has_in = parse_amount(field(row, m.paid_in), in);
      const bool has_out = parse_amount(field(row, m.paid_out), out);
      ok = has_in || has_out;
      line.amount = (has_in ? (in < 0 ? -in : in) : 0) - (has_out ? (out < 0 ? -out : out) : 0);
    }
    if (!ok) {
      st.problems.push_back("row " + std::to_string(row_no) + ": no amount");
      continue;
    }
    line.description = field(row, m.description);
    line.reference = field(row, m.reference);
    std::int64_t balance = 0;
    if (m.balance != 0 && parse_amount(field(row, m.balance), balance)) {
      balances.push_back({line.date, balance});
      line.has_balance = true;
      line.balance = balance;
    }
    st.lines.push_back(std::move(line));
  }
  // The balance after the latest line is the closing balance; lines of one
  // date keep the order of the file, which may run newest first.
  if (!balances.empty()) {
    const bool newest_first = day_number(balances.front().date) > day_number(balances.back().date);
    const Balance* best = nullptr;
    for (const Balance& b : balances) {
      if (best == nullptr || day_number(b.date) > day_number(best->date) ||
          (day_number(b.date) == day_number(best->date) && !newest_first))
        best = &b;
    }
    st.has_closing = true;
    st.closing = best->value;
    st.closing_date = best->date;
  }
  return st;
}

namespace {

constexpr int kHeadingSearch = 10;  // rows looked through for the heading

bool holds_date(const std::vector<Text>* row, std::size_t i) {
  return row != nullptr && i < row->size() &&
         (parse_statement_date((*row)[i], 'D') != 0 || parse_statement_date((*row)[i], 'I') != 0);
}

void mix32(std::uint32_t& h, const Text& t) {
  for (unsigned char c : t) {
    h ^= c;
    h *= 16777619u;
  }
  h ^= 0xFF;  // ends the field
  h *= 16777619u;
}

}  // namespace

CsvMapping propose_mapping(const std::vector<std::vector<Text>>& rows, char separator) {
  CsvMapping m;
  m.separator = separator;
  // The heading: the first of the top rows with three columns or more that
  // names a date column (a bank may put the account's own details above it,
  // a name and a value a row), else the first row.
  std::size_t at = 0;
  bool found = false;
  for (std::size_t r = 0; r < rows.size() && r < kHeadingSearch && !found; ++r) {
    if (rows[r].size() < 3) continue;
    for (const Text& f : rows[r])
      if (upper(f).find("DATE") != Text::npos && parse_statement_date(f, 'D') == 0 &&
          parse_statement_date(f, 'I') == 0) {
        at = r;
        found = true;
        break;
      }
  }
  if (rows.empty()) return m;
  const std::vector<Text>& head = rows[at];
  const std::vector<Text>* first = at + 1 < rows.size() ? &rows[at + 1] : nullptr;
  bool value_date = false;  // the date taken is a value date
  for (std::size_t i = 0; i < head.size() && i < 99; ++i) {
    const Text h = upper(trimmed(head[i]));
    const auto col = static_cast<std::uint8_t>(i + 1);
    const auto has = [&](const char* w) { return h.find(w) != Text::npos; };
    if (has("DATE")) {
      // A date column is never an amount; the date the bank booked the line
      // on is the one the cash book's dates meet, not a value date.
      const bool value = has("VALUE");
      if (m.date == 0 || (value_date && !value)) {
        m.date = col;
        value_date = value;
      }
      continue;
    }
    if (holds_date(first, i)) continue;
    if (has("BALANCE")) m.balance = col;
    else if (has("PAID IN") || has("CREDIT") || has("MONEY IN") || has("DEPOSIT"))
      m.paid_in = col;
    else if (has("PAID OUT") || has("DEBIT") || has("MONEY OUT") || has("WITHDRAWAL"))
      m.paid_out = col;
    else if (has("AMOUNT") || has("VALUE")) m.amount = col;
    else if (has("REF") || has("CHEQUE") || has("CHQ")) m.reference = col;
    else if (has("DESC") || has("DETAIL") || has("NARR") || has("MEMO") || has("PAYEE"))
      m.description = col;
  }
  if (m.amount != 0) m.paid_in = m.paid_out = 0;
  m.heading_rows = m.date != 0 ? static_cast<std::uint8_t>(at + 1) : 0;
  if (rows.size() > m.heading_rows && m.date != 0) {
    const std::vector<Text>& line = rows[m.heading_rows];
    if (m.date <= line.size() && parse_statement_date(line[m.date - 1u], 'I') != 0) m.date_format = 'I';
  }
  m.layout = layout_print(rows, separator, m.heading_rows);
  return m;
}

std::uint32_t layout_print(const std::vector<std::vector<Text>>& rows, char separator,
                           int heading_rows) {
  std::uint32_t h = 2166136261u;
  mix32(h, Text(1, separator));
  mix32(h, std::to_string(heading_rows));
  if (heading_rows > 0 && rows.size() >= static_cast<std::size_t>(heading_rows)) {
    for (const Text& f : rows[static_cast<std::size_t>(heading_rows - 1)]) mix32(h, upper(trimmed(f)));
  } else {
    mix32(h, std::to_string(rows.empty() ? 0 : rows.front().size()));
  }
  return h == 0 ? 1 : h;
}

bool layout_changed(const CsvMapping& m, const std::string& bytes) {
  if (guess_separator(bytes) != m.separator) return true;
  const auto rows = csv_rows(bytes, m.separator);
  if (m.layout != 0) return layout_print(rows, m.separator, m.heading_rows) != m.layout;
  // Kept without its heading: what this heading names must agree.
  const CsvMapping named = propose_mapping(rows, m.separator);
  if (!named.usable()) return false;
  return named.date != m.date || named.amount != m.amount || named.paid_in != m.paid_in ||
         named.paid_out != m.paid_out;
}

namespace {

// One FNV-1a step per byte. The closing 0xFF puts the field borders into the hash, so "ab" then
// "c" does not run together like "a" then "bc".
void mix(std::uint64_t& h, const Text& t) {
  for (unsigned char c : t) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  h ^= 0xFF;  // ends the field
  h *= 0x100000001b3ULL;
}

}  // namespace

// match_lines looks these values up among the fingerprints kept for the account, so changing the
// fields, their order or their text form would make lines already imported look new.
void fingerprint_lines(int account, Statement& st) {
  std::map<std::uint64_t, int> seen;
  for (Line& l : st.lines) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    mix(h, std::to_string(account));
    mix(h, std::to_string(l.date));
    mix(h, std::to_string(l.amount));
    mix(h, l.description);
    mix(h, l.reference);
    // Two equal lines in one statement mix in 0 and 1 and so are told apart, while reading the
    // same statement again repeats both fingerprints.
    const int before = seen[h]++;
    mix(h, std::to_string(before));
    // 0 stands for no fingerprint.
    l.print = h == 0 ? 1 : h;
  }
}

}  // namespace torv::statement
