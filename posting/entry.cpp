// SPDX-License-Identifier: GPL-3.0-or-later
// Line entry: the transaction number, then date, details, nominal, total,
// VAT amount, VAT code, reference and comment of one grid line, with their
// defaults from the line, the line above and the run date.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "console/editors.h"
#include "console/screen.h"
#include "console/text.h"
#include "posting/post.h"
#include "records/money_date.h"

namespace torv::post {
namespace {


bool digits_only(const Text& t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Pads on the left only: 7 gives "00007", while a longer number comes back whole, so callers bound
// the value or cut the result.
Text five_digits(long v) {
  Text d = std::to_string(v);
  return d.size() >= 5 ? d : Text(5 - d.size(), '0') + d;
}

void show_field(Kit& k, int row, int col, const Text& text) {
  SCR95(k, "k");
  Text t = text;
  // Stored fields that were never filled can hold NULs, and '~' encloses codes in message texts
  // such as ~B~, so both are drawn as blanks.
  for (char& c : t) c = (c == '\0' || c == '~') ? ' ' : c;
  SCR30(k, row, col, t);
}

// The run date (DD.MM.YY) as a stored date.
std::int32_t run_date_of(const Post& m) {
  Text run;  // DD.MM.YY without its points
  for (char c : m.s.run_date)
    if (c != '.') run.push_back(c);
  return parse_date(run);
}

bool edit_date(Post& m, int row, const TranRecord& above, TranRecord& work) {
  Kit& k = m.k;
  show_field(k, row, 9, Text(8, ' '));
  std::int32_t date = work.date;
  if (date == 0) date = above.date;
  if (date == 0) date = run_date_of(m);
  const Text offered = date_to_ddmmyy(date);
  const std::int32_t own = work.date;
  show_status(m);
  Text value = offered;
  for (;;) {
    INP20(k, kLineFieldKeys);
    k.start_mode = 1;
    INP05(k, row, 10, 6, value, "{0}");
    k.start_mode = 0;
    if (k.exit_hot_key == kHotF4) {  // F7: the date of the line above
      if (above.date != 0) value = date_to_ddmmyy(above.date);
      continue;
    }
    if (k.exit_hot_key != 0) return false;
    const std::int32_t d = parse_date(value);
    if (d == 0) {
      SCR50(k, "Please enter a valid date~B~");
      value = offered;
      continue;
    }
    // A slip of the year (010150 for 010125) is asked about once, when the
    // line takes a new date.
    if (d != own && far_from_run_date(m, d)) {
      SCR50(k, "This date is more than a year from the run date - Use it [Y/N]?  ");
      const bool use = INP30(k, "YN") == "Y";
      show_status(m);
      if (!use) continue;
    }
    work.date = d;
    m.line_date = d;
    show_field(k, row, 9, format_date(d));
    return true;
  }
}

// A text field; F7 offers `above`, the field's text on the line above.
bool edit_text(Post& m, int row, int col, int width, const Text& offered, Text& out, int case_mode,
               const Text& above) {
  Kit& k = m.k;
  show_status(m);
  Text value = offered;
  for (;;) {
    INP20(k, kLineFieldKeys);
    k.case_mode = static_cast<std::int16_t>(case_mode);
    INP05(k, row, col, width, value, "");
    k.case_mode = 0;
    if (k.exit_hot_key == kHotF4) {
      value = shown(above);
      continue;
    }
    if (k.exit_hot_key != 0) return false;
    out = value;
    return true;
  }
}

// Rounds instead of truncating because 1.15 * 100.0 is slightly below 115 in double and would lose
// a penny. Blank text counts as zero; other text must begin with a number, since std::stod throws
// otherwise.
std::int32_t pence_of(const Text& value) {
  const Text t = trimmed(value);
  if (t.empty()) return 0;
  return static_cast<std::int32_t>(std::llround(std::stod(t) * 100.0));
}

// The transaction number is left out, since edit_tran_no flags a change to it itself.
bool same_line(const TranRecord& a, const TranRecord& b) {
  return a.date == b.date && shown(a.details) == shown(b.details) && a.nominal == b.nominal &&
         a.total == b.total && a.vat == b.vat && a.vat_code == b.vat_code &&
         shown(a.reference) == shown(b.reference) && shown(a.comment) == shown(b.comment);
}

}  // namespace

bool far_from_run_date(const Post& m, std::int32_t date) {
  const std::int32_t run = run_date_of(m);
  if (run == 0 || date == 0) return false;
  // YYYYMMDD numbers: a year is 10000 either way (29 February to 28 February
  // or 1 March of the next year).
  const std::int32_t d = vat::date_order(date), r = vat::date_order(run);
  return d > r + 10000 || d < r - 10000;
}

Text normalise_tran_no(const Text& entry) {
  Text t = entry;
  const auto b = t.find_first_not_of(' ');
  t = b == Text::npos ? Text() : t.substr(b);
  const Text core = shown(t);
  if (digits_only(core)) return five_digits(std::stol(core)).substr(0, 5);
  return t;
}

// Counts on from the leading digits only, so "12AB" gives "13". At most 15 digits are read, which
// keeps std::stoll in range, and the result is cut to nine characters: 999999999 is followed by
// "100000000".
Text next_reference(const Text& above) {
  const Text t = shown(above);
  std::size_t n = 0;
  while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
  if (n == 0) return "";
  const long long v = std::stoll(t.substr(0, std::min<std::size_t>(n, 15)));
  if (v == 0) return "";
  return std::to_string(v + 1).substr(0, 9);
}

// After a hot key the offered number is redrawn and returned as if accepted, so the caller has to
// look at k.exit_hot_key to tell the two apart. Row r must be at least 1, because the line above
// is read from m.rows[r - 1].
Text edit_tran_no(Post& m, int r) {
  Kit& k = m.k;
  const int row = r + kRowOffset;
  const TranRecord& here = m.rows[static_cast<std::size_t>(r)];
  Text offered = here.tran_no;
  if (all_zero(here.tran_no))
    offered = m.insertion ? Text() : next_tran_no(m.rows[static_cast<std::size_t>(r - 1)].tran_no);
  offered = shown(offered);
  Text value = offered;
  show_status(m);
  for (;;) {
    k.whole_value_keys = "DI";  // D or I over the offered number stands alone
    INP05(k, row, 3, 5, value, "");
    k.whole_value_keys.clear();
    if (k.exit_hot_key != 0) {
      show_field(k, row, 3, padded(offered, 5));
      return offered;
    }
    if (trimmed(value).empty()) {
      SCR50(k, "This entry cannot be left blank~B~");
      value.clear();
      continue;
    }
    value = normalise_tran_no(value);
    show_field(k, row, 3, padded(value, 5));
    if (shown(value) != offered) m.line_changed = true;
    return value;
  }
}

bool edit_line_fields(Post& m, int r, TranRecord& work) {
  Kit& k = m.k;
  const int row = r + kRowOffset;
  const TranRecord& above = m.rows[static_cast<std::size_t>(r - 1)];
  const TranRecord stored = m.rows[static_cast<std::size_t>(r)];
  k.start_mode = 0;
  bool analysis_edited = false;
  const CopyKey f7(m, above);  // F7 in the fields below; the memory ends with them

  // 2. date
  if (!edit_date(m, row, above, work)) return false;

  // 3. details
  Text details = all_zero(work.details) ? above.details : work.details;
  Text typed;
  if (!edit_text(m, row, 18, 20, shown(details), typed, 0, above.details)) return false;
  work.details = trimmed(typed).empty() ? Text(20, '\0') : padded(typed, 20);
  if (stored.page_no == 0) recall_line(m, typed);  // a new line: the last one of these details

  // 4. nominal
  show_status(m);
  show_memory_offer(m);
  std::int16_t nominal = work.nominal;
  const bool took = edit_nominal(m, row, nominal, true, &work);
  m.memory.offered = false;
  if (!took) return false;
  work.nominal = nominal;
  if (nominal == -1) {
    work.vat_code = -1;
    analysis_edited = true;
  } else {
    work.vat_code = default_vat_of(m, nominal);
    if (m.memory.taken && work.vat_code != kVatCodeTen) work.vat_code = m.memory.vat_code;
  }
  show_field(k, row, 39, nominal_code(m, nominal));

  // 5. total
  show_status(m);
  Text amount = format_money(work.total, 10);
  for (;;) {
    INP20(k, kLineFieldKeys);
    INP10(k, row, 43, 7, amount);
    if (k.exit_hot_key != kHotF4) break;
    amount = format_money(above.total, 10);  // F7: the total of the line above
  }
  if (k.exit_hot_key != 0) return false;
  work.total = pence_of(amount);
  show_field(k, row, 43, format_money(work.total, 10));

  // 6. VAT amount, 7. VAT code
  if (!edit_vat_fields(m, row, work, stored, true)) return false;

  // 8. reference
  Text reference = shown(work.reference);
  if (reference.empty()) reference = m.memory.taken ? m.memory.reference : next_reference(above.reference);
  if (!edit_text(m, row, 69, 9, reference, typed, 1, above.reference)) return false;
  work.reference = padded(typed, 9);

  // 9. comment, on the message line
  show_status(m);
  SCR85(k, "j", 15, 4, 0, 7);
  SCR85(k, "k", 15, 4, 0, 7);
  Text comment = shown(work.comment);
  for (;;) {
    INP20(k, kLineFieldKeys);
    INP05(k, 25, 43, 30, comment, "");
    if (k.exit_hot_key != kHotF4) break;
    comment = shown(above.comment);  // F7: the comment of the line above
  }
  SCR85(k, "j", 0, 3, 0, 7);
  SCR85(k, "k", 0, 3, 0, 7);
  if (k.exit_hot_key != 0) return false;
  work.comment = padded(comment, 30);

  if (!same_line(work, stored) || analysis_edited) m.line_changed = true;
  return true;
}

}  // namespace torv::post
