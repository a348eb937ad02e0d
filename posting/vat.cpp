// SPDX-License-Identifier: GPL-3.0-or-later
// VAT and totals: the VAT content of an amount, the VAT amount field, the
// analysis window that splits a line over up to six nominal accounts, and
// the nominal accumulators a saved or deleted line changes.
#include <array>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "company/nominal.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/savebuf.h"
#include "console/screen.h"
#include "posting/post.h"
#include "records/money_date.h"

namespace torv::post {
namespace {

// Blank text counts as zero. Rounding after the multiplication matters because a decimal amount is
// rarely exact in binary, and plain truncation could lose a penny.
std::int32_t pence_of(const Text& value) {
  const Text t = trimmed(value);
  if (t.empty()) return 0;
  return static_cast<std::int32_t>(std::llround(std::stod(t) * 100.0));
}

// The sum is made in 64 bits but narrowed without a range check. For the nominal records that
// check is nominal_sums_fit, which has to come before any posting.
std::int32_t plus(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(a) + b);
}

// Adds sign * (total, vat) to nominal account n.
void post_to(Post& m, int n, std::int32_t total, std::int32_t vat, int sign) {
  if (n < 1 || n > kNominals) return;
  NominalRecord r;
  if (read_nominal(m.k, m.s, n, r) < 0) return;
  r.total = plus(r.total, static_cast<std::int64_t>(sign) * total);
  r.vat = plus(r.vat, static_cast<std::int64_t>(sign) * vat);
  (void)write_nominal(m.k, m.s, n, r);  // inside the caller's update unit: its commit tells
}

void show_money(Kit& k, int row, int col, std::int32_t pence) {
  SCR95(k, "k");
  SCR30(k, row, col, format_money(pence, 10));
}

// Always returns exactly width characters, so a short text blots out a longer one drawn there
// before.
Text field_text(const Text& stored, std::size_t width) {
  Text t = stored.substr(0, width);
  for (char& c : t) c = (c == '\0' || c == '~') ? ' ' : c;
  t.resize(width, ' ');
  return t;
}

// One analysis line of the window, drawn at the grid's columns.
void draw_analysis_line(Post& m, int row, const TranRecord& a) {
  Kit& k = m.k;
  SCR95(k, "k");
  SCR30(k, row, 18, field_text(a.details, 20));
  // An unused slot is drawn as blanks, not as 0.00 amounts.
  const bool empty = all_zero(a.details) && a.nominal == 0;
  SCR30(k, row, 39, empty ? Text(3, ' ') : nominal_code(m, a.nominal));
  SCR30(k, row, 43, empty ? Text(10, ' ') : format_money(a.total, 10));
  SCR30(k, row, 54, empty ? Text(10, ' ') : format_money(a.vat, 10));
  SCR30(k, row, 65, empty ? Text(3, ' ') : vat_code_text(m, a.vat_code));
}

// The widths have to agree with the fixed columns used for drawing and editing. With the left
// border in column 17 the cells start at 18, 39, 43, 54 and 65, which holds when the window is
// opened with left = 14.
Text table_line(char left, char join, char right, char fill) {
  const int widths[] = {20, 3, 10, 10, 3};
  Text t(1, left);
  for (int i = 0; i < 5; ++i) {
    if (i > 0) t.push_back(join);
    t.append(static_cast<std::size_t>(widths[i]), fill);
  }
  t.push_back(right);
  return t;
}

}  // namespace

namespace {

const Text kVatAboveTotalMessage = "The VAT cannot be more than the total~B~";

// Analysis lines carry no date of their own: they take their line's.
std::int32_t vat_date(const Post& m, const TranRecord& work) {
  return work.date != 0 ? work.date : m.line_date;
}

// "17.50%" for 1750.
Text rate_text(std::int16_t rate) {
  const int a = rate < 0 ? -rate : rate;
  Text t = std::to_string(a / 100) + "." + (a % 100 < 10 ? "0" : "") + std::to_string(a % 100) + "%";
  return rate < 0 ? "-" + t : t;
}

}  // namespace

bool edit_vat_amount(Post& m, int row, TranRecord& work, const TranRecord& stored,
                     bool& code_chosen, bool& typed) {
  Kit& k = m.k;
  code_chosen = false;
  typed = false;
  if (default_vat_of(m, work.nominal) == kVatCodeTen) k.pending_keys = Text("\r") + k.pending_keys;
  const std::int32_t date = vat_date(m, work);
  for (;;) {
    const std::int16_t rate = vat_rate_on(m, work.vat_code, date);
    const bool differs = rate != vat_rate_on(m, stored.vat_code, stored.date != 0 ? stored.date : date) ||
                         work.total != stored.total;
    const std::int32_t offered = differs ? vat_content(work.total, rate) : work.vat;
    Text value = trimmed(format_money(offered, 10));
    INP20(k, "YNNNNNNYNNNN");
    INP10(k, row, 54, 7, value);
    if (k.exit_hot_key == kHotEsc) return false;
    if (k.exit_hot_key == 0) {
      const std::int32_t vat = pence_of(value);
      if (work.nominal != -1 && std::llabs(std::int64_t{vat}) > std::llabs(std::int64_t{work.total})) {
        SCR50(k, kVatAboveTotalMessage);
        continue;
      }
      work.vat = vat;
      typed = vat != offered;
      show_money(k, row, 54, work.vat);
      return true;
    }
    // V: the VAT code first, the VAT from its rate.
    SCR95(k, "j");
    SCR30(k, row, 55, "VAT CODE ");
    work.vat = 0;
    std::int16_t code = work.vat_code;
    if (!edit_vat_code(m, row, code, work.nominal)) continue;
    work.vat_code = code;
    work.vat = vat_content(work.total, vat_rate_on(m, code, date));
    show_money(k, row, 54, work.vat);
    code_chosen = true;
    return true;
  }
}

bool edit_vat_fields(Post& m, int row, TranRecord& work, const TranRecord& stored,
                     bool line_entry) {
  Kit& k = m.k;
  for (;;) {
    if (line_entry) show_status(m);
    bool code_chosen = false, typed = false;
    if (!edit_vat_amount(m, row, work, stored, code_chosen, typed)) return false;
    if (!code_chosen) {
      if (line_entry) show_status(m);
      std::int16_t code = work.vat_code;
      if (!edit_vat_code(m, row, code, work.nominal)) return false;
      work.vat_code = code;
    }
    if (!typed || work.nominal == -1) return true;
    // A VAT typed by hand is checked once against the rate of the code taken.
    const std::int16_t rate = vat_rate_on(m, work.vat_code, vat_date(m, work));
    const std::int32_t rated = vat_content(work.total, rate);
    if (std::llabs(std::int64_t{work.vat} - rated) <= 1) return true;
    SCR50(k, "VAT at " + rate_text(rate) + " is " + trimmed(format_money(rated, 10)) +
                 " - Keep the VAT typed [Y/N]?  ");
    const bool keep = INP30(k, "YN") == "Y";
    show_status(m);
    if (keep) return true;
    work.vat = rated;  // offered when the field is asked again
  }
}

bool run_analysis_window(Post& m, int top, int left, std::int32_t& total, std::int32_t& vat,
                         bool& ctrl_enter) {
  Kit& k = m.k;
  const KeyHelpScope key_help(k, kAnalysisKeys);
  ctrl_enter = false;
  SCR85(k, "j", 15, 0, 10, 0);
  SCR85(k, "k", 15, 0, 10, 0);
  const Text handle = SCR55(k, top, left - 1, 11, 58, 0);
  SCR95(k, "k");
  int col = left;
  int style = -2;
  SCR40(k, top, col, 9, 54, style, 1, 0);
  col += 1;
  Text title = Text(m.side == 'R' ? " R e c e i p t" : " P a y m e n t") + "   A n a l y s i s ";
  for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  SCR95(k, "r");
  SCR30(k, top, col + 12, title);
  SCR95(k, "k");
  SCR30(k, top + 1, col + 2, table_line('\xDA', '\xC2', '\xBF', '\xC4'));
  for (int i = 1; i <= kAnalysisRecords; ++i)
    SCR30(k, top + 1 + i, col + 2, table_line('\xB3', '\xB3', '\xB3', ' '));
  SCR30(k, top + 8, col + 2, table_line('\xC0', '\xC1', '\xD9', '\xC4'));
  SCR30(k, top + 9, col + 19, "Totals :");

  std::int32_t window_total = 0, window_vat = 0;
  for (const TranRecord& a : m.analysis) {
    window_total = plus(window_total, a.total);
    window_vat = plus(window_vat, a.vat);
  }
  auto show_totals_row = [&] {
    show_money(k, top + 9, 43, window_total);
    show_money(k, top + 9, 54, window_vat);
  };
  for (int i = 1; i <= kAnalysisRecords; ++i)
    draw_analysis_line(m, top + 1 + i, m.analysis[static_cast<std::size_t>(i - 1)]);
  show_totals_row();

  int line = 1;
  auto next = [&] { line = line == kAnalysisRecords ? 1 : line + 1; };
  for (;;) {
    const int row = top + 1 + line;
    TranRecord& buffer = m.analysis[static_cast<std::size_t>(line - 1)];
    TranRecord work = buffer;
    // 1. details
    Text details = shown(buffer.details);
    INP20(k, "YYYNNNNNNNNY");
    INP05(k, row, 18, 20, details, "");
    const int hot = k.exit_hot_key;
    if (hot == kHotEsc) break;
    if (hot == kHotCtrlEnter) {
      ctrl_enter = true;
      break;
    }
    if (hot == kHotUp) {
      line = line == 1 ? kAnalysisRecords : line - 1;
      continue;
    }
    if (hot == kHotDown) {
      next();
      continue;
    }
    if (trimmed(details).empty()) {
      window_total = plus(window_total, -static_cast<std::int64_t>(buffer.total));
      window_vat = plus(window_vat, -static_cast<std::int64_t>(buffer.vat));
      buffer = TranRecord{};
      draw_analysis_line(m, row, buffer);
      show_totals_row();
      next();
      continue;
    }
    details.resize(20, ' ');
    work.details = details;
    auto discard = [&] { draw_analysis_line(m, row, buffer); };
    // 2. nominal
    std::int16_t nominal = work.nominal;
    if (!edit_nominal(m, row, nominal, false, nullptr)) {
      discard();
      continue;
    }
    work.nominal = nominal;
    work.vat_code = default_vat_of(m, nominal);
    SCR95(k, "k");
    SCR30(k, row, 39, nominal_code(m, nominal));
    // 3. total
    Text amount = format_money(work.total, 10);
    INP20(k, "YNNNNNNNNNNN");
    INP10(k, row, 43, 7, amount);
    if (k.exit_hot_key != 0) {
      discard();
      continue;
    }
    work.total = pence_of(amount);
    show_money(k, row, 43, work.total);
    // 4. VAT amount, 5. VAT code
    if (!edit_vat_fields(m, row, work, buffer, false)) {
      discard();
      continue;
    }
    window_total = plus(window_total, static_cast<std::int64_t>(work.total) - buffer.total);
    window_vat = plus(window_vat, static_cast<std::int64_t>(work.vat) - buffer.vat);
    work.analysis_rec = kAnalysisLive;
    buffer = work;
    draw_analysis_line(m, row, buffer);
    show_totals_row();
    next();
  }

  m.analysis_lines = 0;
  for (TranRecord& a : m.analysis) {
    if (!all_zero(a.details)) ++m.analysis_lines;
    a.analysis_rec = kAnalysisLive;
  }
  SCR110(k, "-" + handle);
  SCR85(k, "j", 0, 3, 0, 7);
  SCR85(k, "k", 0, 3, 0, 7);
  total = window_total;
  vat = window_vat;
  return m.analysis_lines > 0;
}

// A split is undone from its block on disk, not from the window, so this must run before that
// block is overwritten. Lines handled as unpresented never touch the nominal accounts.
void reverse_postings(Post& m, const TranRecord& stored) {
  if (m.unpresented) return;
  if (stored.nominal == -1 && stored.analysis_rec > 0) {
    AnalysisBlock old{};
    read_analysis(m.k, m.s, stored.analysis_rec, old);
    for (const TranRecord& a : old)
      if (a.nominal > 0) post_to(m, a.nominal, a.total, a.vat, -1);
  } else if (stored.nominal > 0) {
    post_to(m, stored.nominal, stored.total, stored.vat, -1);
  }
}

// A dry run of reverse_postings and apply_postings that writes nothing. Netting per account
// matters: saving a line unchanged nets to zero and passes however large the account is. An
// account at 19,999,999.98 refuses another 9,999,999.99, since 32 bits end at 21,474,836.47.
bool nominal_sums_fit(Post& m, const TranRecord& stored, const TranRecord& work) {
  if (m.unpresented) return true;
  // Net change per account: the stored line off, the typed one on.
  std::array<std::int64_t, kNominals + 1> d_total{}, d_vat{};
  auto add = [&](int n, std::int32_t total, std::int32_t vat, int sign) {
    if (n < 1 || n > kNominals) return;
    d_total[static_cast<std::size_t>(n)] += std::int64_t{sign} * total;
    d_vat[static_cast<std::size_t>(n)] += std::int64_t{sign} * vat;
  };
  if (stored.nominal == -1 && stored.analysis_rec > 0) {
    AnalysisBlock old{};
    read_analysis(m.k, m.s, stored.analysis_rec, old);
    for (const TranRecord& a : old) add(a.nominal, a.total, a.vat, -1);
  } else {
    add(stored.nominal, stored.total, stored.vat, -1);
  }
  if (work.nominal == -1) {
    for (const TranRecord& a : m.analysis) add(a.nominal, a.total, a.vat, +1);
  } else {
    add(work.nominal, work.total, work.vat, +1);
  }
  auto fits = [](std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  for (int n = 1; n <= kNominals; ++n) {
    const auto i = static_cast<std::size_t>(n);
    if (d_total[i] == 0 && d_vat[i] == 0) continue;
    NominalRecord r;
    // post_to skips an unreadable account as well, so it cannot overflow.
    if (read_nominal(m.k, m.s, n, r) < 0) continue;
    if (!fits(r.total + d_total[i]) || !fits(r.vat + d_vat[i])) return false;
  }
  return true;
}

// The split comes from m.analysis, which must still hold this line's slots when this is called.
void apply_postings(Post& m, const TranRecord& work) {
  if (m.unpresented) return;
  if (work.nominal == -1) {
    for (const TranRecord& a : m.analysis)
      if (a.nominal > 0) post_to(m, a.nominal, a.total, a.vat, +1);
  } else if (work.nominal > 0) {
    post_to(m, work.nominal, work.total, work.vat, +1);
  }
}

namespace {

// stored selects the block on disk, otherwise the window's slots are used. A plain line or a block
// that cannot be read gives an empty list.
std::vector<TranRecord> parts_of(Post& m, const TranRecord& line, bool stored) {
  std::vector<TranRecord> parts;
  if (line.nominal != -1) return parts;
  if (!stored) return std::vector<TranRecord>(m.analysis.begin(), m.analysis.end());
  AnalysisBlock block{};
  if (line.analysis_rec > 0 && read_analysis(m.k, m.s, line.analysis_rec, block) == 0)
    parts.assign(block.begin(), block.end());
  return parts;
}

}  // namespace

// A null work means a deletion. False means the user declined and the change must be dropped. late
// is filled only after a Y, and has to be prepared while the old analysis block is still on disk.
bool ask_filed_period(Post& m, const TranRecord& stored, const TranRecord* work,
                      LateChange& late) {
  Kit& k = m.k;
  late = LateChange{};
  if (m.unpresented) return true;
  vat::FiledBooks books;
  if (const Text bad = vat::read_filed_books(k, m.s, books); !bad.empty()) {
    // The change goes ahead; the damage is for the VAT return to report.
    SCR50(k, bad + " - Press any key~B~");
    KEY70(k);
    return true;
  }
  // Either date is enough, so moving a line into or out of a returned period asks too. A stored
  // record with page number 0 is a new line and has no old date to test.
  const bool in_filed = books.period_of(stored.page_no != 0 ? stored.date : 0) != 0 ||
                        (work && books.period_of(work->date) != 0);
  if (!in_filed) return true;
  SCR50(k, Text("VAT for this date has already been returned - ") +
               (work ? "Save it [Y/N]?  " : "Delete it [Y/N]?  "));
  if (INP30(k, "YN") != "Y") return false;
  const vat::LineSide where{m.account_type, m.account_no, m.page_no, m.side};
  const std::vector<TranRecord> none;
  late.lines = vat::late_lines_for(books, where, &stored, parts_of(m, stored, true), work,
                                   work ? parts_of(m, *work, false) : none);
  // Records count from 1: with three late lines on file the next is 4.
  late.first_record = static_cast<int>(books.late.size()) + 1;
  return true;
}

void write_late_lines(Post& m, const LateChange& late) {
  // Inside the caller's update unit: its commit tells.
  (void)vat::append_late(m.k, m.s, late.first_record, late.lines);
}

}  // namespace torv::post
