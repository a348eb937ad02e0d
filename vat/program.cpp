// SPDX-License-Identifier: GPL-3.0-or-later
// The VAT program's frame and screens: start-up from the hand-over, the
// company's files, VAT maintenance (the ten rates, amended in place and
// written at once), the request for the VAT report, and the hand-back.
#include <algorithm>
#include <cctype>
#include <functional>

#include "company/book_walk.h"
#include "company/company.h"
#include "records/money_date.h"
#include "company/nominal.h"
#include "company/pages.h"
#include "company/session.h"
#include "company/start.h"
#include "company/vat_history.h"
#include "console/boxes.h"
#include "console/editors.h"
#include "console/form.h"
#include "console/keyboard.h"
#include "console/keyhelp.h"
#include "console/list.h"
#include "console/screen.h"
#include "console/text.h"
#include "console/util.h"
#include "services/files.h"
#include "services/journal.h"
#include "services/program.h"
#include "services/report_engine.h"
#include "vat/rates.h"
#include "vat/report.h"
#include "vat/vat_return.h"
#include "vat/vat.h"
#include "vat/hmrc_screen.h"
#include "vat/itsa_screen.h"

namespace torv {
namespace vat {
namespace {

constexpr const char* kProgramName = "TORV03";
constexpr const char* kVatRateStem = "VATRATE";

// The rate list: headings on row 6, rates 1..10 on rows 8 to 17; each
// field is edited where it is shown.
constexpr int kHeadingRow = 6;
// Rate n sits on row 8 + n - 1, so rate 10 is on row 17. The closing rule then takes row 18, the
// history row 19 and the notes rows 21 and 22; moving one of these means checking the others.
constexpr int kFirstRow = 8;
constexpr int kNoCol = 16;
constexpr int kCodeCol = 22;
constexpr int kRateCol = 28;  // two integer cells, the point, two decimals
constexpr int kPercentCol = 34;
constexpr int kDescriptionCol = 37;
// List lines are built as text and printed from this column, so a screen column becomes a text
// offset by subtracting 14: the code at column 22 starts at offset 8. The width of 36 ends the
// list at column 49.
constexpr int kListLeft = 14;
constexpr int kListWidth = 36;
constexpr int kNoteRow = 21;

// Slots in the kit's hot-key table. An editor left by a hot key reports the slot in exit_hot_key,
// so these numbers have to agree with hot_key_table and with the two leading Y letters of
// kFieldHotKeys.
constexpr int kHotEsc = 1;
constexpr int kHotUp = 2;
const Text kFieldHotKeys = "YYNNNNNNNNNN";

const Text kListPrompt = "Up/Down Choose Rate   Enter Amend   1-9, 0 Rate 1-10   Esc Return To Menu";
const Text kCodePrompt = "Enter the VAT code label (3 characters, not used by another rate)";
const Text kRatePrompt = "Enter the rate as a percentage, 0.00 to 99.99";
const Text kDescriptionPrompt = "Enter the description of the VAT rate (10 characters)";
const Text kRateWarning = "A new rate does not recompute lines already posted - Change it [Y/N]?";
const Text kReadFailed = "THE VAT RATES COULD NOT BE READ - Press any key~B~";

// Code labels: letters, digits and a few signs ("O/S"); descriptions take
// free text.
const Text kCodeTemplate = "{A}{0} &/-.+%";

struct Vat {
  explicit Vat(Platform& p) : k(p) {}
  Kit k;
  SharedState s;
  RateTable rates{};
  RateHistories hist{};
  NominalTable nominals;
  FiledBooks books;
  std::vector<Receipt> receipts;  // HMRC's, record n for filed return n
  int current = 1;
  Text refusal;  // shown in place of the next field's prompt
};

// The field's prompt becomes the one the editors bring back at the first
// key; a refusal from the last try stays on the message line until then.
void prompt(Kit& k, const Text& text, Text& refusal) {
  k.current_prompt = text;
  SCR50(k, refusal.empty() ? text : refusal);
  refusal.clear();
}

const CompanyStart kStart{
    .name = kProgramName,
    // Maintenance changes the rates; the reports only read.
    .changes_books = [](const SharedState& s) { return s.selector == "2"; },
    .setup = {.colours = {{"j", 15, 1, 15, 0},   // a field being edited
                          {"q", 0, 3, 0, 7},     // the preview's prompts and boxes
                          {"r", 14, 0, 10, 0},
                          {"z", 0, 3, 0, 7}},    // the chosen rate
              .hot_keys = {kKeyEsc, kKeyUp}}};  // kHotEsc, kHotUp (field_step)

// ---- opening ----

bool file_present(Kit& k, const Text& name) {
  if (DSK60(k, name) == -1) return true;
  SCR50(k, "THE FILE " + name + " IS MISSING - Press any key~B~");
  KEY70(k);
  return false;
}

// Opens VATRATE and reads the ten rates; false (after telling the user)
// when the file is missing or a read was ignored, so that nothing is written
// over rates the program could not see.
bool open_rates(Vat& m) {
  Kit& k = m.k;
  const Text name = company_file_name(m.s, kVatRateStem);
  if (!file_present(k, name)) return false;
  const int f = FIL25(k, name, VatRateRecord::kSize);
  // A result above 0 is the file number. Anything else is stored as 0, and ok then keeps the loop
  // from reading at all.
  m.s.vatrate_file = static_cast<std::int16_t>(f > 0 ? f : 0);
  bool ok = f > 0;
  SCR50(k, "Reading VAT Rate File ....");
  // The first read that does not return 0 ends the loop: if rate 4 fails, rates 5 to 10 are not
  // tried and the whole opening is refused.
  for (int n = 1; ok && n <= kVatRates; ++n)
    ok = read_vat_rate(k, m.s, n, m.rates[static_cast<std::size_t>(n)]) == 0;
  if (!ok) {
    SCR50(k, kReadFailed);
    KEY70(k);
    return false;
  }
  if (const Text bad = read_histories(k, m.s, m.hist); !bad.empty()) {
    SCR50(k, bad + " - Press any key~B~");
    KEY70(k);
    return false;
  }
  return true;
}

// ---- VAT maintenance ----

int row_of(int n) { return kFirstRow + n - 1; }

// The row is put together as one text and printed in one go, so the highlight colour also covers
// the gaps between the fields.
void draw_rate(Vat& m, int n, bool chosen) {
  Kit& k = m.k;
  const VatRateRecord& r = m.rates[static_cast<std::size_t>(n)];
  Text line(kListWidth, ' ');
  // Right-aligned in three cells: two blanks before 1 to 9, one before 10.
  line.replace(static_cast<std::size_t>(kNoCol - kListLeft), 3, Text(n < 10 ? "  " : " ") + std::to_string(n));
  line.replace(static_cast<std::size_t>(kCodeCol - kListLeft), kCodeWidth, shown_text(r.code, kCodeWidth));
  Text rate = rate_text(r.rate);
  // Filled on the left to five cells so that the decimal points line up: "5.00" gets one blank in
  // front, "17.50" none.
  rate = rate.size() < 5 ? Text(5 - rate.size(), ' ') + rate : rate;
  line.replace(static_cast<std::size_t>(kRateCol - kListLeft), rate.size(), rate);
  line[static_cast<std::size_t>(kPercentCol - kListLeft)] = '%';
  line.replace(static_cast<std::size_t>(kDescriptionCol - kListLeft), kDescriptionWidth,
               shown_text(r.description, kDescriptionWidth));
  SCR95(k, chosen ? "z" : "g");
  SCR30(k, row_of(n), kListLeft, cut(line, kListWidth));
}

constexpr int kHistoryRow = 19;

// The history of the chosen rate under the list ("" when it has none).
void draw_history(Vat& m) {
  // Joins the entries with commas, in the form "Rate 3: 17.50 % from the start, 20.00 % from" and
  // a date. A from value of 0 marks the entry without a starting date.
  Kit& k = m.k;
  const RateHistory& h = m.hist[static_cast<std::size_t>(m.current)];
  Text t;
  for (const RateHistory::Entry& e : h.entries)
    t += (t.empty() ? "" : ", ") + rate_text(e.rate) + " % " +
         (e.from == 0 ? Text("from the start") : "from " + format_date(e.from));
  SCR95(k, "g");
  // Called with an empty text as well, so that moving to a rate without a history does not leave
  // the previous rate's line standing.
  SCR120(k, kHistoryRow, 1, 80, t.empty() ? Text() : "Rate " + std::to_string(m.current) + ": " + t, "");
}

void draw_body(Vat& m) {
  Kit& k = m.k;
  SCR05(k, 5, 1, 23, 80, 0);
  SCR95(k, "f");
  Text h(kListWidth, ' ');
  h.replace(static_cast<std::size_t>(kNoCol - kListLeft), 3, "No.");
  h.replace(static_cast<std::size_t>(kCodeCol - kListLeft), 4, "Code");
  h.replace(static_cast<std::size_t>(kRateCol - kListLeft), 6, "Rate %");
  h.replace(static_cast<std::size_t>(kDescriptionCol - kListLeft), 11, "Description");
  SCR30(k, kHeadingRow, kListLeft, cut(h, kListWidth));
  SCR95(k, "g");
  const Text rule(kListWidth, static_cast<char>(196));  // ─
  SCR30(k, kHeadingRow + 1, kListLeft, rule);
  // Row 18, directly under rate 10 and above the history row.
  SCR30(k, row_of(kVatRates) + 1, kListLeft, rule);
  for (int n = 1; n <= kVatRates; ++n) draw_rate(m, n, n == m.current);
  draw_history(m);
  SCR95(k, "f");
  SCR120(k, kNoteRow, 1, 80, "A changed rate applies to lines posted from now on;", "");
  SCR120(k, kNoteRow + 1, 1, 80, "lines already posted keep the VAT worked out when they were saved.", "");
}

// One field of rate n's row; the work record changes only on an accepted entry.
FieldStep edit_field(Vat& m, int n, int field, VatRateRecord& w) {
  Kit& k = m.k;
  const int row = row_of(n);
  INP20(k, kFieldHotKeys);
  switch (field) {
    case 0: {
      prompt(k, kCodePrompt, m.refusal);
      Text v = trim_right(shown_text(w.code, kCodeWidth));
      k.case_mode = 1;
      INP05(k, row, kCodeCol, static_cast<int>(kCodeWidth), v, kCodeTemplate);
      k.case_mode = 0;
      const FieldStep st = field_step(k);
      if (st != FieldStep::Next) return st;
      if (const Text no = check_code(m.rates, n, v); !no.empty()) {
        m.refusal = no;
        return FieldStep::Again;
      }
      w.code = padded(v, kCodeWidth);
      return st;
    }
    case 1: {
      prompt(k, kRatePrompt, m.refusal);
      Text v = rate_text(w.rate);
      k.decimals = 2;
      k.pence_mode = 'N';
      INP10(k, row, kRateCol, 2, v);
      const FieldStep st = field_step(k);
      if (st != FieldStep::Next) return st;
      std::int16_t rate = 0;
      if (!rate_from_text(v, rate)) {
        m.refusal = kBadRate;
        return FieldStep::Again;
      }
      w.rate = rate;
      return st;
    }
    default: {
      prompt(k, kDescriptionPrompt, m.refusal);
      Text v = trim_right(shown_text(w.description, kDescriptionWidth));
      INP05(k, row, kDescriptionCol, static_cast<int>(kDescriptionWidth), v, free_text_template());
      const FieldStep st = field_step(k);
      if (st != FieldStep::Next) return st;
      w.description = padded(v, kDescriptionWidth);
      return st;
    }
  }
}

// Fields 0, 1 and 2 are the cases of edit_field. When amend's counter reaches this value the row
// is complete and goes on to be saved.
constexpr int kRowFields = 3;

// Writes rate n and its history as one update; "" when written, else the
// message to show. After a failed write the table takes what the files hold
// again.
Text store(Vat& m, int n, const VatRateRecord& r, const RateHistory& h) {
  const auto at = static_cast<std::size_t>(n);
  const bool history = h != m.hist[at];
  int done = 0;
  {
    UpdateScope unit(m.k, m.s, "VAT rate");
    done = write_vat_rate(m.k, m.s, n, r);
    if (done == 0 && history) done = write_history(m.k, m.s, n, h);
    if (done == 0) done = unit.commit();
  }
  if (done != 0) {
    VatRateRecord back;
    if (read_vat_rate(m.k, m.s, n, back) == 0) m.rates[at] = back;
    read_histories(m.k, m.s, m.hist);
    return "VAT RATE " + std::to_string(n) + " WAS NOT WRITTEN~B~";
  }
  m.rates[at] = r;
  m.hist[at] = h;
  return "";
}

const Text kFromPrompt =
    "The date the new rate applies from, DDMMYY; Enter alone: to every line as well";

// The date a changed rate applies from (0: every date); false on Esc.
bool ask_rate_from(Vat& m, std::int32_t& from) {
  // Asks on the history row, so the caller has to draw the history again afterwards, whichever way
  // this ends.
  Kit& k = m.k;
  from = 0;
  for (;;) {
    prompt(k, kFromPrompt, m.refusal);
    SCR95(k, "f");
    SCR120(k, kHistoryRow, 1, 80, "", "");
    SCR30(k, kHistoryRow, kListLeft, "New rate for lines dated from (DDMMYY) :");
    Text v;
    INP20(k, kFieldHotKeys);
    // The question is 40 characters long from column 14, so it ends at column 53. The six cells
    // for the date start at column 55, after one blank.
    INP05(k, kHistoryRow, kListLeft + 41, 6, v, "{0}");
    if (k.exit_hot_key == kHotEsc) return false;
    const Text t = trim_right(v);
    // An empty entry leaves `from` at 0, which stands for every date. That also holds after a
    // refused try, because the failed parse has stored 0 there.
    if (t.empty()) return true;
    from = parse_date(t);
    if (from != 0) return true;
    m.refusal = "PLEASE ENTER A VALID DATE AS DDMMYY~B~";
  }
}

// Amends rate n on its own row. Returns the message for the list.
Text amend(Vat& m, int n) {
  Kit& k = m.k;
  // Offsets 15 to 31 travel with the record as read.
  VatRateRecord w = m.rates[static_cast<std::size_t>(n)];
  int field = 0;
  for (;;) {
    if (field == kRowFields) {
      const VatRateRecord& was = m.rates[static_cast<std::size_t>(n)];
      if (w == was) return "";
      RateHistory h = m.hist[static_cast<std::size_t>(n)];
      if (w.rate != was.rate) {
        set_prompt(k, kRateWarning);
        const Text a = INP30(k, "YN");
        if (a == "\x1b") return "";
        if (a == "N") {
          field = 1;
          continue;
        }
        std::int32_t from = 0;
        const bool asked = ask_rate_from(m, from);
        draw_history(m);
        if (!asked) return "";
        if (!change_rate(h, was.rate, w.rate, from)) return "THE RATE HISTORY IS FULL (10 RATES)~B~";
      }
      if (const Text no = store(m, n, w, h); !no.empty()) return no;
      return "VAT RATE " + std::to_string(n) + " AMENDED";
    }
    if (!walk_field(edit_field(m, n, field, w), field)) return "";
  }
}

// The ten rates all on screen; Up and Down go round.
const ListRules kRateRules{.keys = list_moves(false), .wrap = true};

void maintenance(Vat& m) {
  Kit& k = m.k;
  const KeyHelpScope key_help(k, kVatKeys);
  draw_body(m);
  set_prompt(k, kListPrompt);
  ListWindow list{kVatRates, kVatRates, 0, m.current - 1};
  ListView view;
  view.top = kFirstRow;
  view.row = [&m](int i, int, bool chosen) { draw_rate(m, i + 1, chosen); };
  view.after = [&m] { draw_history(m); };
  view.moved = [&k] { set_prompt(k, kListPrompt); };
  // The history under the list follows the highlight.
  auto follow = [&] { m.current = list.current + 1; };
  view.before = follow;
  for (;;) {
    const Text key = run_list(k, list, kRateRules, view, true);
    Text message;
    if (key == kKeyEsc) return;
    if (key.size() == 1 && std::isdigit(static_cast<unsigned char>(key[0]))) {
      list.current = (key[0] == '0' ? kVatRates : key[0] - '0') - 1;
    } else if (key == kKeyEnter) {
      message = amend(m, m.current);
    } else {
      VAR05(k);
    }
    draw_list(list, view);
    if (message.empty()) {
      set_prompt(k, kListPrompt);
    } else {
      k.current_prompt = kListPrompt;
      SCR50(k, message);
    }
  }
}

// ---- the VAT report ----

constexpr int kAskCol = 16;
constexpr int kFromRow = 8, kToRow = 10, kDetailRow = 12;
constexpr int kAnswerCol = 56;

const Text kDatePrompt = "Enter the date as DDMMYY, or press Enter alone for no limit   Esc Return";
const Text kPeriodPrompt = "Enter the date as DDMMYY   Esc Return";
const Text kDetailPrompt = "Y: list every line taken as well as the totals   Esc Return";
const Text kBadDate = "PLEASE ENTER A VALID DATE AS DDMMYY~B~";
const Text kDatesReversed = "THE TO DATE IS BEFORE THE FROM DATE~B~";
const Text kBothDates = "A RETURN NEEDS BOTH DATES~B~";

// A date field: true with `date` set (0 for an empty entry), false on Esc;
// `back` when Up asked for the field before. The field's cells are cleared
// first, so nothing of a date shown there before stays beside the typing.
bool ask_date(Kit& k, int row, std::int32_t& date, bool& back, Text& refusal,
              const Text& field_prompt = kDatePrompt) {
  back = false;
  for (;;) {
    prompt(k, field_prompt, refusal);
    // Each try starts from the last accepted date, so after a refusal the invalid typing is gone
    // and the earlier value is offered again.
    Text v = date_to_ddmmyy(date);
    SCR95(k, "g");
    // Eight cells although only six are typed: an accepted date is shown in the longer form, and
    // "(none)" is filled up to the same eight.
    SCR30(k, row, kAnswerCol, Text(8, ' '));
    INP20(k, kFieldHotKeys);
    INP05(k, row, kAnswerCol, 6, v, "{0}");
    if (k.exit_hot_key == kHotEsc) return false;
    if (k.exit_hot_key == kHotUp) {
      // Up also returns true, with the date unchanged, so the caller must look at `back` before it
      // treats the field as answered.
      back = true;
      return true;
    }
    const Text t = trim_right(v);
    if (t.empty()) {
      date = 0;
    } else if (const std::int32_t d = parse_date(t); d != 0) {
      date = d;
    } else {
      refusal = kBadDate;
      continue;
    }
    SCR95(k, "g");
    SCR30(k, row, kAnswerCol, date == 0 ? Text("(none)  ") : format_date(date));
    return true;
  }
}

// The from and to dates of rows kFromRow and kToRow; false on Esc.
// `check` refuses a pair ("" accepts it), asked again at the to date.
bool ask_period(Vat& m, DateRange& range, const Text& field_prompt,
                const std::function<Text(const DateRange&)>& check) {
  Kit& k = m.k;
  int field = 0;
  while (field < 2) {
    bool back = false;
    // A reference into the caller's range: an accepted date is stored at once. If the pair is then
    // refused, the to date just typed is what the field offers next time.
    std::int32_t& d = field == 0 ? range.from : range.to;
    if (!ask_date(k, field == 0 ? kFromRow : kToRow, d, back, m.refusal, field_prompt)) return false;
    if (back) {
      // From the to date this goes back to the from date; on the from date it asks the same field
      // again.
      field = 0;
      continue;
    }
    // A date of 0 is no limit, so the order is tested only when both are set. The comparison goes
    // through date_order rather than the stored numbers.
    if (field == 1 && range.from != 0 && range.to != 0 &&
        date_order(range.to) < date_order(range.from)) {
      m.refusal = kDatesReversed;
      continue;
    }
    if (field == 1) {
      if (const Text no = check(range); !no.empty()) {
        m.refusal = no;
        continue;
      }
    }
    ++field;
  }
  return true;
}

// The periods already filed, from row `row` down to row 22 at most (the
// latest ones when they do not all fit).
void show_filed(Vat& m, int row) {
  Kit& k = m.k;
  const auto& filed = m.books.filed;
  SCR95(k, "f");
  SCR30(k, row, kAskCol, filed.empty() ? Text("No VAT return has been filed yet")
                                       : Text("VAT returns filed:"));
  SCR95(k, "g");
  const int room = 22 - row;
  const int first = std::max(0, static_cast<int>(filed.size()) - room);
  for (int i = first; i < static_cast<int>(filed.size()); ++i) {
    const FiledReturn& f = filed[static_cast<std::size_t>(i)];
    Text line = right(std::to_string(i + 1), 3) + "  " + format_date(f.from) + " to " +
                format_date(f.to) + "   filed " + format_date(f.filed_on);
    if (const Receipt* r = receipt_of(m.receipts, m.books, i + 1))
      line = cut(line + "  HMRC " + r->form_bundle, 80 - kAskCol + 1);
    SCR30(k, row + 1 + i - first, kAskCol, line);
  }
}

// Reads VATFILED and VATADJ into m.books; false (after telling) when one is
// damaged, so that no return is built or filed over it.
bool load_filed(Vat& m) {
  Text bad = read_filed_books(m.k, m.s, m.books);
  if (bad.empty()) bad = read_receipts(m.k, m.s, m.receipts);
  if (!bad.empty()) {
    m.receipts.clear();
    SCR50(m.k, bad + " - Press any key~B~");
    KEY70(m.k);
    return false;
  }
  return true;
}

void report(Vat& m) {
  Kit& k = m.k;
  // One period after another until Esc.
  for (;;) {
    SCR05(k, 5, 1, 23, 80, 0);
    SCR95(k, "f");
    SCR30(k, kFromRow, kAskCol, "Lines dated from           (DDMMYY) :");
    SCR30(k, kToRow, kAskCol, "Lines dated up to          (DDMMYY) :");
    SCR30(k, kDetailRow, kAskCol, "List each line as well          [Y/N] :");
    SCR95(k, "g");
    SCR120(k, 14, 1, 80, "The totals take every page of the ten accounts; receipts are outputs,", "");
    SCR120(k, 15, 1, 80, "payments inputs, and analysed lines count by each analysis line's VAT code.", "");
    show_filed(m, 17);
    DateRange range;
    if (!ask_period(m, range, kDatePrompt, [](const DateRange&) { return Text(); })) return;
    set_prompt(k, kDetailPrompt);
    SCR95(k, "j");
    SCR30(k, kDetailRow, kAnswerCol, "N~M:1~");
    SCR20(k);
    const Text a = INP30(k, "~NY");
    SCR15(k);
    if (a == "\x1b") return;
    const bool detail = a == "Y";
    SCR95(k, "g");
    SCR30(k, kDetailRow, kAnswerCol, detail ? "Y" : "N");
    SCR50(k, "Printing VAT Report - Please Wait");
    k.p->flush();  // on show while the lines are gathered
    if (!print_vat_report(k, m.s, m.rates, m.hist, m.nominals, m.books, range, detail, m.receipts)) {
      SCR50(k, Text(kIncompleteNote) + " - Press any key~B~");
      KEY70(k);
    }
  }
}

// ---- the VAT return ----

constexpr int kBoxRow = 6;
const Text kReturnPrompt = "P Print   D Print With Lines   F Mark As Filed   Esc Another Period";

void show_boxes(Vat& m, const VatReturn& r) {
  Kit& k = m.k;
  SCR05(k, 5, 1, 23, 80, 0);
  SCR95(k, "f");
  SCR30(k, kBoxRow, 4,
        "VAT return " + std::to_string(r.number) + " for " + format_date(r.period.from) +
            " to " + format_date(r.period.to) + " (cash basis)");
  for (int n = 1; n <= 9; ++n) {
    const int row = kBoxRow + 1 + n + (n >= 6 ? 1 : 0);
    SCR95(k, "g");
    SCR30(k, row, 4, "Box " + std::to_string(n) + "  " + box_label(n));
    SCR95(k, "f");
    SCR30(k, row, 59, right(box_value(r.boxes, n), 12));
    SCR95(k, "g");
    if (n == 5) SCR30(k, row, 72, r.boxes[5] < 0 ? "repayable" : "payable");
    if (n >= 6) SCR30(k, row, 72, "pounds");
  }
  SCR30(k, kBoxRow + 13, 4,
        "Lines: " + std::to_string(r.lines.size() - static_cast<std::size_t>(r.late_count())) +
            " of the period, " + std::to_string(r.late_count()) +
            " late adjustments for returns already filed");
  if (!r.complete) {
    SCR95(k, "f");
    SCR30(k, kBoxRow + 15, 4, Text(kIncompleteNote) + ": it cannot be filed");
    SCR95(k, "g");
  }
  if (!m.books.filed.empty()) {
    const FiledReturn& last = m.books.filed.back();
    SCR30(k, kBoxRow + 14, 4,
          "Last return filed: " + format_date(last.from) + " to " + format_date(last.to) +
              ", filed " + format_date(last.filed_on));
  }
}

// The run date (DD.MM.YY) in the stored form.
std::int32_t run_date_of(const SharedState& s) {
  const Text& d = s.run_date;
  // Drops the points, so "20.12.26" becomes "201226" for parse_date. A text too short to hold all
  // three parts gives 0 instead of being cut up.
  return d.size() < 8 ? 0 : parse_date(d.substr(0, 2) + d.substr(3, 2) + d.substr(6, 2));
}

// Shows a question on the message line with the cursor just after it, where
// the answer goes (the message line centres it in columns 1 to 74).
void ask_on_message_line(Kit& k, const Text& question) {
  const Text shown = question + "  ";
  set_prompt(k, shown);
  const int room = 74 - static_cast<int>(shown.size());
  int margin = room / 2;  // halves to even, as the message line does
  if (room % 2 != 0 && margin % 2 != 0) ++margin;
  k.scr().row = 25;
  k.scr().col = std::max(1, 1 + margin + static_cast<int>(shown.size()) - 1);
}

// Marks return r filed after the confirmation; the message for the line.
Text mark_filed(Vat& m, const VatReturn& r) {
  Kit& k = m.k;
  if (refused_read_only(k, m.s)) return "";
  ask_on_message_line(k, "Mark VAT return " + std::to_string(r.number) + " for " +
                            format_date(r.period.from) + " to " + format_date(r.period.to) +
                            " as filed [Y/N]?");
  if (INP30(k, "YN") != "Y") return "";
  FiledReturn f;
  f.from = r.period.from;
  f.to = r.period.to;
  f.filed_on = run_date_of(m.s);
  f.boxes = r.boxes;
  f.late_lines = r.late_count();
  int done = 0;
  {
    UpdateScope unit(k, m.s, "VAT filing");
    done = append_filed(k, m.s, r.number, f);
    if (done == 0) done = unit.commit();
  }
  if (done != 0) return "THE RETURN WAS NOT MARKED FILED~B~";
  load_filed(m);
  return "VAT RETURN " + std::to_string(r.number) + " IS FILED";
}

// The return for one period: shown, written as files, printed, filed.
// False when the user leaves the return altogether.
bool one_return(Vat& m) {
  Kit& k = m.k;
  SCR05(k, 5, 1, 23, 80, 0);
  SCR95(k, "f");
  SCR30(k, kFromRow, kAskCol, "Return period from         (DDMMYY) :");
  SCR30(k, kToRow, kAskCol, "Return period to           (DDMMYY) :");
  SCR95(k, "g");
  SCR120(k, 12, 1, 80, "Cash basis: lines by their date; VAT code 10 and accounts set out of", "");
  SCR120(k, 13, 1, 80, "scope in nominal maintenance are left out.", "");
  show_filed(m, 15);
  DateRange period = proposed_period(m.books, run_date_of(m.s));
  const auto check = [&](const DateRange& r) -> Text {
    if (r.from == 0 || r.to == 0) return kBothDates;
    // Returns follow one another without a gap, so that every line dated
    // from the first one on is in exactly one of them.
    if (m.books.filed.empty()) return "";
    const std::int32_t next = next_day(m.books.filed.back().to);
    if (r.from != next)
      return "THE RETURN MUST START ON " + format_date(next) + ", THE DAY AFTER RETURN " +
             std::to_string(m.books.filed.size()) + "~B~";
    return "";
  };
  SCR95(k, "g");
  SCR30(k, kFromRow, kAnswerCol, format_date(period.from));
  SCR30(k, kToRow, kAnswerCol, format_date(period.to));
  if (!ask_period(m, period, kPeriodPrompt, check)) return false;
  SCR50(k, "Working Out The VAT Return - Please Wait");
  VatReturn r = build_return(k, m.s, m.nominals, m.books, period);
  show_boxes(m, r);
  Text message;
  if (!r.complete) {
    // Partial boxes go to no bridging software.
    message = "NO FILES WRITTEN: THE RETURN IS INCOMPLETE~B~";
  } else if (!k.read_only) {
    const Text bad = write_return_files(k, m.s, r, m.rates, m.nominals);
    const Text stem = return_file_stem(m.s, r.period);
    message = bad.empty() ? "Written " + stem + ".CSV and " + stem + ".JSON" : bad + "~B~";
  }
  for (;;) {
    k.current_prompt = kReturnPrompt;
    SCR50(k, message.empty() ? kReturnPrompt : message);
    message.clear();
    const Text a = INP30(k, "PDF~");
    if (a == "\x1b") return true;
    if (a == "F") {
      if (!r.complete) {
        message = "AN INCOMPLETE RETURN CANNOT BE FILED - a read failed and was ignored~B~";
        continue;
      }
      if (r.number <= static_cast<int>(m.books.filed.size())) {
        message = "THIS RETURN IS FILED ALREADY~B~";
        continue;
      }
      message = mark_filed(m, r);
      show_boxes(m, r);
      continue;
    }
    SCR50(k, "Printing VAT Return - Please Wait");
    k.p->flush();
    print_return(k, m.s, m.rates, m.nominals, m.books, r, a == "D", m.receipts);
    show_boxes(m, r);
  }
}

// The returns filed, each printed again by its number.
void filed_returns(Vat& m) {
  Kit& k = m.k;
  for (;;) {
    SCR05(k, 5, 1, 23, 80, 0);
    show_filed(m, 6);
    if (m.books.filed.empty()) {
      SCR50(k, "No VAT return has been filed yet - Press any key");
      KEY70(k);
      return;
    }
    const int last = static_cast<int>(m.books.filed.size());
    prompt(k, "The number of a filed return to print again (Enter alone: " + std::to_string(last) +
                  ")   Esc Return",
           m.refusal);
    Text v;
    INP20(k, kFieldHotKeys);
    SCR95(k, "f");
    SCR30(k, 23, kAskCol, "Print return number :");
    INP05(k, 23, kAskCol + 22, 3, v, "{0}");
    if (k.exit_hot_key == kHotEsc) return;
    const Text t = trim_right(v);
    // Enter alone: the last return filed, the one most often wanted again.
    const int n = t.empty() ? last : std::stoi(t);
    if (n < 1 || n > static_cast<int>(m.books.filed.size())) {
      m.refusal = "THERE IS NO FILED RETURN " + t + "~B~";
      continue;
    }
    SCR50(k, "Printing VAT Return - Please Wait");
    print_filed_return(k, m.s, m.books, n, receipt_of(m.receipts, m.books, n));
  }
}

const Text kChoicePrompt =
    "1 VAT Report  2 VAT Return  3 Returns Filed  4 HMRC  5 Income Tax  Esc";

void report_menu(Vat& m) {
  Kit& k = m.k;
  const KeyHelpScope key_help(k, kVatReportKeys);
  for (;;) {
    SCR05(k, 5, 1, 23, 80, 0);
    SCR95(k, "f");
    SCR30(k, 8, 26, "1  VAT report for a period");
    SCR30(k, 10, 26, "2  VAT return, boxes 1 to 9");
    SCR30(k, 12, 26, "3  VAT returns filed");
    SCR30(k, 14, 26, "4  HMRC: obligations, send a return");
    SCR30(k, 16, 26, "5  Income tax: quarterly updates");
    SCR95(k, "g");
    set_prompt(k, kChoicePrompt);
    const Text a = INP30(k, "12345~");
    if (a == "\x1b") return;
    if (!load_filed(m)) continue;
    if (a == "1") report(m);
    if (a == "2") {
      while (one_return(m)) {
      }
    }
    if (a == "3") filed_returns(m);
    if (a == "4") {
      HmrcScreen h{k, m.s, m.nominals, run_date_of(m.s), [&m](const VatReturn& r) { show_boxes(m, r); },
                   [&m] { load_filed(m); }};
      hmrc_screen(h);
    }
    if (a == "5") {
      ItsaScreen h{k, m.s, m.nominals, run_date_of(m.s)};
      itsa_screen(h);
    }
  }
}

bool open_nominals(Vat& m) {
  Kit& k = m.k;
  const Text name = company_file_name(m.s, "NOMINAL");
  if (!file_present(k, name)) return false;
  const int f = FIL25(k, name, NominalRecord::kSize);
  m.s.nominal_file = static_cast<std::int16_t>(f > 0 ? f : 0);
  if (f <= 0) return false;
  // One more than the number of records, so that an account number is its own index; entry 0 stays
  // blank.
  m.nominals.assign(kNominalRecords + 1, NominalRecord{});
  for (int n = 1; n <= kNominalRecords; ++n)
    if (read_nominal(k, m.s, n, m.nominals[static_cast<std::size_t>(n)]) != 0) return false;
  return true;
}

bool open_books(Vat& m) {
  Kit& k = m.k;
  // Both files are looked for before either is opened, so that a missing one is named to the user.
  for (const char* stem : {kPageStem, kTranStem})
    if (!file_present(k, company_file_name(m.s, stem))) return false;
  return open_page_files(k, m.s) == 0;
}

void run_program(Vat& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  start_company_program(k, s, kStart);
  SCR15(k);
  const bool maintaining = s.selector == "2";
  SCR35(k, maintaining ? "VAT MAINTENANCE" : "VAT REPORT", s.company_name, s.heading1,
        s.heading2, s.run_date);
  SCR05(k, 5, 1, 23, 80, 0);
  if (maintaining) {
    if (open_rates(m)) maintenance(m);
  } else if (s.selector == "5") {
    use_printer(k, s);
    if (open_rates(m) && open_books(m) && open_nominals(m)) report_menu(m);
  }
  return_to_menu(k, s);
}

}  // namespace
}  // namespace vat

// The entry point that main hands to program_main. The Vat object lives here for the whole run,
// and its kit is built on the platform passed in.
void torv03_program(Platform& p) {
  vat::Vat m(p);
  vat::run_program(m);
}

}  // namespace torv
