// SPDX-License-Identifier: GPL-3.0-or-later
// Undoing a logged change: the choice of the entry, its checks and the
// update that writes its records' bytes before back.
#include "company/undo.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <set>
#include <utility>

#include "company/change_log.h"
#include "company/company.h"
#include "company/vat_filed.h"
#include "console/editors.h"
#include "console/keyboard.h"
#include "console/savebuf.h"
#include "console/screen.h"
#include "records/bytes.h"
#include "records/money_date.h"
#include "services/journal.h"

namespace torv {
namespace {

constexpr int kUndoScreenSlot = 6;
constexpr int kUnpresented = 9999;

// "C:TRAN.001" -> "TRAN".
std::string stem_of(const std::string& file) {
  std::string t = file.substr(file.find_last_of(":/\\") == std::string::npos
                                  ? 0
                                  : file.find_last_of(":/\\") + 1);
  t = t.substr(0, t.find('.'));
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

bool is_tran(const ChangeRecord& r) { return stem_of(r.file) == "TRAN" && r.after.size() == TranRecord::kSize; }

// A line of the cash book (not an analysis record or an empty one).
bool cash_line(const TranRecord& t) { return t.page_no != 0; }

std::string upper(std::string t) {
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

// The record as it is on disk: its n bytes at record r (zeros past the end).
// False when the file cannot be read.
bool current_bytes(Kit& k, const ChangeRecord& r, std::vector<std::uint8_t>& out, bool& present) {
  const std::size_t n = r.after.size();
  out.assign(n, 0);
  present = false;
  int fd = -1;
  const Status st = k.p->file_open(r.file, OpenMode::Input, fd);
  if (st.error == ENOENT) return true;
  if (st.error != 0) return false;
  std::uint64_t size = 0;
  bool ok = k.p->file_size(fd, size).error == 0;
  const std::uint64_t at = std::uint64_t{r.record - 1} * n;
  if (ok && at < size) {
    std::size_t got = 0;
    ok = k.p->file_pread(fd, at, out.data(), n, got).error == 0;
    present = true;
  }
  (void)k.p->file_close(fd);
  return ok;
}

std::string refusal_of(Kit& k, const SharedState& s, const ChangeLogReading& log, std::size_t at) {
  const ChangeEntry& e = log.entries[at];
  if (e.records.empty())
    return "The " + e.kind + " wrote no records to put back: it cannot be undone";
  if (e.kind == "VAT filing" || e.kind == "VAT submission" || e.kind == "income tax submission")
    return "A return filed or sent is not undone";
  // A later entry that wrote one of the records: its change stands on this one.
  std::set<std::pair<std::string, std::uint32_t>> mine;
  for (const ChangeRecord& r : e.records) mine.insert({upper(r.file), r.record});
  for (std::size_t i = at + 1; i < log.entries.size(); ++i)
    for (const ChangeRecord& r : log.entries[i].records)
      if (mine.count({upper(r.file), r.record}))
        return "A later change (entry " + std::to_string(log.entries[i].seq) +
               ") touched the same records - undo that first";
  vat::FiledBooks filed;
  const std::string bad = vat::read_filed_books(k, s, filed);
  for (const ChangeRecord& r : e.records) {
    std::vector<std::uint8_t> now;
    bool present = false;
    if (!current_bytes(k, r, now, present)) return "Cannot read " + r.file + " - nothing undone";
    if (now != r.after) return "The books have changed since (" + r.file + "): it cannot be undone";
    if (!is_tran(r)) continue;
    for (const std::vector<std::uint8_t>* b : {r.before ? &*r.before : nullptr, &r.after}) {
      if (!b) continue;
      const TranRecord t = TranRecord::unpack(b->data());
      if (!cash_line(t)) continue;
      if (t.status == 'Y')
        return "The line is reconciled - untick it in the bank reconciliation first";
      if (t.page_no != kUnpresented && !bad.empty()) return bad + " - nothing undone";
      if (t.page_no != kUnpresented && filed.period_of(t.date) != 0)
        return "Its VAT period is filed - correct it with a new line (a late adjustment)";
    }
  }
  return "";
}

void describe(UndoPlan& plan) {
  for (const ChangeRecord& r : plan.entry.records) {
    if (!is_tran(r)) continue;
    const TranRecord now = TranRecord::unpack(r.after.data());
    TranRecord was;
    if (r.before) was = TranRecord::unpack(r.before->data());
    if (!cash_line(now) && !cash_line(was)) continue;
    const std::string a = cash_line(now) ? undo_line_text(now) : "(none)";
    const std::string b = cash_line(was) ? undo_line_text(was) : "(none)";
    if (a == b) continue;  // only its links changed (a neighbour of the line)
    plan.after.push_back(a);
    plan.before.push_back(b);
  }
}

std::string entry_time(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                tm.tm_year % 100, tm.tm_hour, tm.tm_min);
  return buf;
}

std::string fitted(std::string t, std::size_t width) {
  for (char& c : t)
    if (static_cast<unsigned char>(c) < 32 || c == '~') c = ' ';
  t.resize(width, ' ');
  return t;
}

}  // namespace

std::string undo_line_text(const TranRecord& t) {
  std::string mark = t.status == 'Y' ? "R" : t.status == 'M' ? "M" : " ";
  mark += t.block_marker == 'B' ? "[" : t.block_marker == 'E' ? "]" : " ";
  return format_date(t.date) + " " + fitted(t.details, 20) + " " + fitted(t.reference, 9) + " " +
         format_money(t.total, 10) + " " + format_money(t.vat, 10) + " " + mark;
}

bool entry_on_side(const SharedState&, const ChangeEntry& e, char account_type, char account_no,
                   int page_no, char side) {
  for (const ChangeRecord& r : e.records) {
    if (!is_tran(r)) continue;
    for (const std::vector<std::uint8_t>* b : {r.before ? &*r.before : nullptr, &r.after}) {
      if (!b) continue;
      const TranRecord t = TranRecord::unpack(b->data());
      if (cash_line(t) && t.page_no == page_no && t.side == side &&
          t.account_type == account_type && t.account_no == account_no)
        return true;
    }
  }
  return false;
}

UndoPlan plan_undo(Kit& k, const SharedState& s,
                   const std::function<bool(const ChangeEntry&)>& wanted, std::size_t recent) {
  UndoPlan plan;
  std::string failure;
  const ChangeLogReading log = check_company_change_log(*k.p, s, failure);
  if (!failure.empty()) {
    plan.refusal = failure;
    return plan;
  }
  if (!log.fault.empty()) {
    plan.refusal = "The change log is damaged - run the Data Integrity check";
    return plan;
  }
  const std::size_t n = log.entries.size();
  plan.recent.assign(log.entries.begin() + static_cast<std::ptrdiff_t>(n - std::min(n, recent)),
                     log.entries.end());
  for (std::size_t i = n; i-- > 0;) {
    if (wanted && !wanted(log.entries[i])) continue;
    plan.found = true;
    plan.entry = log.entries[i];
    plan.refusal = refusal_of(k, s, log, i);
    describe(plan);
    break;
  }
  return plan;
}

int apply_undo(Kit& k, SharedState& s, const ChangeEntry& e) {
  int r = 0;
  {
    UpdateScope unit(k, s, "undo");
    for (const ChangeRecord& c : e.records) {
      const std::size_t n = c.after.size();
      const std::vector<std::uint8_t> zeros(n, 0);
      const std::vector<std::uint8_t>& bytes = c.before ? *c.before : zeros;
      keep_write(k, c.file, std::uint64_t{c.record - 1} * n, bytes.data(), n);
    }
    r = unit.commit();
  }
  if (r < 0 && drop_unjournalled_writes(k)) return r;
  // The working copies of records the program holds follow the files.
  for (const ChangeRecord& c : e.records) {
    const std::vector<std::uint8_t> zeros(c.after.size(), 0);
    const std::vector<std::uint8_t>& bytes = c.before ? *c.before : zeros;
    const std::string stem = stem_of(c.file);
    if (stem == "CONTROL" && c.after.size() == s.control_record.size() &&
        std::equal(c.after.begin(), c.after.end(), s.control_record.begin())) {
      std::copy(bytes.begin(), bytes.end(), s.control_record.begin());
      const ControlRecord w = ControlRecord::unpack(s.control_record.data());
      s.next_free_page = w.next_free_page;
      s.next_free_tran = w.next_free_tran;
      s.receipts_nominal = w.receipts_nominal;
      s.payments_nominal = w.payments_nominal;
    } else if (stem == "PAGE" && c.after.size() == s.page_record.size() &&
               std::equal(c.after.begin(), c.after.end(), s.page_record.begin())) {
      std::copy(bytes.begin(), bytes.end(), s.page_record.begin());
    }
  }
  return r;
}

void run_undo_screen(Kit& k, SharedState& s) {
  SCR60(k, kUndoScreenSlot);
  SCR05(k, 5, 1, 23, 80, 0);
  SCR95(k, "q");
  const UndoPlan plan = plan_undo(k, s);
  SCR30(k, 5, 3, "UNDO THE LAST CHANGE - the last changes on record:");
  int row = 7;
  for (const ChangeEntry& e : plan.recent) {
    char seq[16];
    std::snprintf(seq, sizeof seq, "%6llu", static_cast<unsigned long long>(e.seq));
    SCR30(k, row++, 3,
          fitted(std::string(seq) + "  " + entry_time(e.time) + "  " + fitted(e.user, 10) + " " +
                     fitted(e.program, 9) + " " + e.kind,
                 76));
  }
  Text question;
  if (!plan.found) {
    SCR50(k, (plan.refusal.empty() ? Text("No change is on record") : plan.refusal) +
                 " - Press any key~B~");
    KEY70(k);
    SCR115(k, kUndoScreenSlot);
    return;
  }
  row = std::max(row + 1, 16);
  SCR30(k, row++, 3, fitted("Undo entry " + std::to_string(plan.entry.seq) + ": " + plan.entry.kind, 76));
  for (std::size_t i = 0; i < plan.before.size() && row <= 22; ++i) {
    SCR30(k, row++, 3, "Now: " + plan.after[i]);
    if (row <= 22) SCR30(k, row++, 3, "Was: " + plan.before[i]);
  }
  if (!plan.refusal.empty()) {
    SCR50(k, plan.refusal + "~B~");
    KEY70(k);
    SCR115(k, kUndoScreenSlot);
    return;
  }
  SCR50(k, "Undo this change [Y/N]?  ");
  k.scr().row = 25;
  k.scr().col = 26;
  if (INP30(k, "YN") == "Y") {
    const int r = apply_undo(k, s, plan.entry);
    SCR50(k, Text(r < 0 ? "The change was not undone - the disk could not be written"
                        : "The change is undone") +
                 " - Press any key~B~");
    KEY70(k);
  }
  SCR115(k, kUndoScreenSlot);
}

}  // namespace torv
