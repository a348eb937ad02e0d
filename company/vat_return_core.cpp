// SPDX-License-Identifier: GPL-3.0-or-later
// The return's core: the lines it counts, the box rules, the builder and the
// return's files.
#include "company/vat_return_core.h"

#include <algorithm>
#include <cstdio>

#include "services/csv.h"

namespace torv::vat {

bool dated_within(std::int32_t yymmdd, std::int32_t from, std::int32_t to) {
  if (from == 0 && to == 0) return true;
  if (yymmdd == 0) return false;
  const std::int32_t d = date_order(yymmdd);
  if (from != 0 && d < date_order(from)) return false;
  if (to != 0 && d > date_order(to)) return false;
  return true;
}

bool line_counts(const TranRecord& line, std::int32_t from, std::int32_t to) {
  return line.page_no != 0 && dated_within(line.date, from, to);
}

bool part_counts(const TranRecord& part) {
  return std::any_of(part.details.begin(), part.details.end(), [](char c) { return c != '\0'; });
}

SubmissionBoxes submission_boxes(const Boxes& b) {
  SubmissionBoxes s;
  s.vat_due_sales_pence = b[1];
  s.vat_due_acquisitions_pence = b[2];
  s.total_vat_due_pence = b[3];
  s.vat_reclaimed_curr_period_pence = b[4];
  s.net_vat_due_pence = b[5] < 0 ? -b[5] : b[5];
  s.repayable = b[5] < 0;
  s.total_value_sales_ex_vat_pounds = b[6];
  s.total_value_purchases_ex_vat_pounds = b[7];
  s.total_value_goods_supplied_ex_vat_pounds = b[8];
  s.total_acquisitions_ex_vat_pounds = b[9];
  return s;
}

std::string box_label(int n) {
  static const char* const kLabels[] = {
      "",
      "VAT due on sales and other outputs",
      "VAT due on acquisitions of goods from the EU",
      "Total VAT due (box 1 + box 2)",
      "VAT reclaimed on purchases and other inputs",
      "Net VAT to pay or reclaim (box 3 - box 4)",
      "Total sales and other outputs excluding VAT",
      "Total purchases and other inputs excluding VAT",
      "Supplies of goods to the EU excluding VAT",
      "Acquisitions of goods from the EU excluding VAT",
  };
  return n >= 1 && n <= 9 ? kLabels[n] : "";
}

bool add_to_boxes(char side, char scope, std::int16_t vat_code, std::int64_t total,
                  std::int64_t vat, BoxSums& sums) {
  if (scope == NominalRecord::kScopeOutside) return false;
  const bool eu = scope == NominalRecord::kScopeEuGoods;
  if (!eu && vat_code == kOutsideScopeCode) return false;
  const std::int64_t net = total - vat;
  if (side == 'R') {
    sums.output_vat += vat;
    sums.output_net += net;
    if (eu) sums.eu_supplies_net += net;
  } else {
    sums.input_vat += vat;
    sums.input_net += net;
    if (eu) {
      sums.acquisition_vat += vat;
      sums.eu_acquisitions_net += net;
    }
  }
  return true;
}

Boxes boxes_of(const BoxSums& x) {
  Boxes b{};
  b[1] = x.output_vat;
  b[2] = x.acquisition_vat;
  b[3] = b[1] + b[2];
  b[4] = x.input_vat;
  b[5] = b[3] - b[4];
  // Whole pounds, the pence dropped (towards zero).
  b[6] = x.output_net / 100;
  b[7] = x.input_net / 100;
  b[8] = x.eu_supplies_net / 100;
  b[9] = x.eu_acquisitions_net / 100;
  return b;
}

std::string iso_date(std::int32_t yymmdd) {
  const std::int32_t d = date_order(yymmdd);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d / 10000, (d / 100) % 100, d % 100);
  return buf;
}

namespace {

// A stored text with its trailing blanks and zero bytes gone, ASCII only:
// stored texts are PC characters, and the files stay plain.
std::string plain(const std::string& t) {
  std::string out;
  for (char c : trim_right(t)) {
    const auto u = static_cast<unsigned char>(c);
    out += u < 0x20 || u >= 0x7F ? ' ' : c;
  }
  return out;
}

std::string json_text(const std::string& t) {
  std::string out = "\"";
  for (char c : plain(t)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string csv_text(const std::string& t) { return csv_cell(plain(t)); }

struct Field {
  const char* name;
  std::string json, csv;
};

std::vector<Field> item_fields(const ReturnItem& d) {
  auto text = [](const char* n, const std::string& t) { return Field{n, json_text(t), csv_text(t)}; };
  auto number = [](const char* n, std::int64_t v) {
    return Field{n, std::to_string(v), std::to_string(v)};
  };
  auto amount = [](const char* n, std::int64_t pence) {
    return Field{n, std::to_string(pence), csv_decimal(pence)};
  };
  return {
      text("date", iso_date(d.date)),
      text("side", std::string(1, d.side)),
      text("account", std::string{d.account_type, d.account_no}),
      number("page", d.page_no),
      text("tran_no", d.tran_no),
      text("reference", d.reference),
      text("nominal", d.nominal),
      text("details", d.details),
      amount("gross", d.total),
      amount("vat", d.vat),
      text("code", d.code),
      Field{"late", d.late ? "true" : "false", d.late ? "Y" : "N"},
  };
}

}  // namespace

std::string return_json(std::int32_t from, std::int32_t to, const Boxes& boxes,
                        const std::vector<ReturnItem>& items) {
  std::string out = "{\"from\": " + json_text(iso_date(from)) + ", \"to\": " + json_text(iso_date(to));
  for (int n = 1; n <= 9; ++n)
    out += ", \"box" + std::to_string(n) + "\": " + std::to_string(boxes[static_cast<std::size_t>(n)]);
  out += ", \"lines\": [";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += i == 0 ? "\n  {" : ",\n  {";
    const std::vector<Field> f = item_fields(items[i]);
    for (std::size_t j = 0; j < f.size(); ++j)
      out += (j == 0 ? "\"" : ", \"") + std::string(f[j].name) + "\": " + f[j].json;
    out += "}";
  }
  out += items.empty() ? "]}\n" : "\n]}\n";
  return out;
}

std::string return_csv(std::int32_t from, std::int32_t to, const Boxes& boxes,
                       const std::vector<ReturnItem>& items) {
  std::string out = "from,to";
  for (int n = 1; n <= 9; ++n) out += ",box" + std::to_string(n);
  out += "\r\n" + iso_date(from) + "," + iso_date(to);
  // Amounts in pounds with the point: boxes 6 to 9 are whole pounds already.
  for (int n = 1; n <= 9; ++n) {
    const std::int64_t v = boxes[static_cast<std::size_t>(n)];
    out += "," + csv_decimal(n <= 5 ? v : v * 100);
  }
  out += "\r\n";
  const std::vector<Field> names = item_fields(ReturnItem{});
  for (std::size_t j = 0; j < names.size(); ++j) out += (j ? "," : "") + std::string(names[j].name);
  out += "\r\n";
  for (const ReturnItem& d : items) {
    const std::vector<Field> f = item_fields(d);
    for (std::size_t j = 0; j < f.size(); ++j) out += (j ? "," : "") + f[j].csv;
    out += "\r\n";
  }
  return out;
}

ReturnSource source_of(const LateLine& l) {
  return {l.date,      l.side,      l.account_type, l.account_no, l.page_no, l.tran_no,
          l.reference, l.details,   l.nominal,      l.total,      l.vat,     l.vat_code};
}

int WorkedReturn::late_count() const {
  int n = 0;
  for (const Counted& l : lines) n += l.late ? 1 : 0;
  return n;
}

namespace {

char scope_in(std::span<const NominalRecord> nominals, int n) {
  if (n < 1 || static_cast<std::size_t>(n) >= nominals.size()) return NominalRecord::kScopeByCode;
  return nominals[static_cast<std::size_t>(n)].vat_scope();
}

// A stored code as a label: zero bytes as blanks, trailing blanks gone.
std::string label(const std::string& stored) {
  std::string t = stored;
  for (char& c : t) c = c == '\0' ? ' ' : c;
  return trim_right(t);
}

}  // namespace

WorkedReturn work_out_return(const FiledBooks& books, std::int32_t from, std::int32_t to,
                             int number, const std::vector<ReturnSource>& period_lines,
                             std::span<const NominalRecord> nominals) {
  WorkedReturn r;
  r.from = from;
  r.to = to;
  r.number = number;
  BoxSums sums;
  auto take = [&](const ReturnSource& item, bool late) {
    const char scope = scope_in(nominals, item.nominal);
    if (add_to_boxes(item.side, scope, item.vat_code, item.total, item.vat, sums))
      r.lines.push_back({item, scope, late});
  };
  for (const ReturnSource& item : period_lines) take(item, false);
  if (number > 0)
    for (const LateLine& l : books.late)
      if (l.for_return == number) take(source_of(l), true);
  r.boxes = boxes_of(sums);
  return r;
}

std::vector<ReturnItem> return_items(const WorkedReturn& r, std::span<const NominalRecord> nominals,
                                     std::span<const VatRateRecord> rates) {
  auto nominal = [&](int n) -> std::string {
    if (n == 0) return "";
    if (n < 1 || static_cast<std::size_t>(n) >= nominals.size()) return "---";
    return label(nominals[static_cast<std::size_t>(n)].code);
  };
  auto code = [&](int n) -> std::string {
    if (n < 1 || static_cast<std::size_t>(n) >= rates.size()) return "---";
    return label(rates[static_cast<std::size_t>(n)].code);
  };
  std::vector<ReturnItem> out;
  for (const WorkedReturn::Counted& c : r.lines) {
    const ReturnSource& d = c.item;
    out.push_back({d.date, d.side, d.account_type, d.account_no, d.page_no, d.tran_no, d.reference,
                   d.details, nominal(d.nominal), d.total, d.vat, code(d.vat_code), c.late});
  }
  return out;
}

PeriodStanding standing_of(const FiledBooks& books, std::int32_t from, std::int32_t to) {
  PeriodStanding st;
  const std::int32_t a = date_order(from), b = date_order(to);
  for (std::size_t i = 0; i < books.filed.size(); ++i) {
    const FiledReturn& f = books.filed[i];
    const std::int32_t fa = date_order(f.from), fb = date_order(f.to);
    if (a > fb || b < fa) continue;
    if (st.overlaps == 0) st.overlaps = static_cast<int>(i) + 1;
    if (a == fa && b == fb) st.matches = static_cast<int>(i) + 1;
  }
  st.next = books.filed.empty() || a > date_order(books.filed.back().to);
  return st;
}

std::vector<ChangedLine> changed_since_filed(const FiledBooks& books, std::int32_t from,
                                             std::int32_t to) {
  std::vector<ChangedLine> out;
  const std::int32_t a = date_order(from), b = date_order(to);
  for (const LateLine& l : books.late) {
    const std::int32_t d = date_order(l.date);
    if (d < a || d > b) continue;
    const int held = books.period_of(l.date);
    if (held != 0 && l.for_return > held) out.push_back({held, l});
  }
  return out;
}

namespace {

std::string boxes_json(const Boxes& boxes) {
  std::string out;
  for (int n = 1; n <= 9; ++n)
    out += ", \"box" + std::to_string(n) + "\": " + std::to_string(boxes[static_cast<std::size_t>(n)]);
  return out;
}

std::string item_json(const std::vector<Field>& f, const std::string& before) {
  std::string out = "{" + before;
  for (std::size_t j = 0; j < f.size(); ++j)
    out += (j == 0 && before.empty() ? "\"" : ", \"") + std::string(f[j].name) + "\": " + f[j].json;
  return out + "}";
}

}  // namespace

std::string filed_return_json(const FiledReturn& f, int number) {
  return "{\"from\": " + json_text(iso_date(f.from)) + ", \"to\": " + json_text(iso_date(f.to)) +
         ", \"filed\": true, \"return\": " + std::to_string(number) +
         ", \"filed_on\": " + json_text(iso_date(f.filed_on)) + boxes_json(f.boxes) +
         ", \"late_lines\": " + std::to_string(f.late_lines) + ", \"lines\": []}\n";
}

std::string recomputed_return_json(const WorkedReturn& r, const std::vector<ReturnItem>& items,
                                   const FiledBooks& books,
                                   const std::vector<ChangedLine>& changed,
                                   std::span<const NominalRecord> nominals,
                                   std::span<const VatRateRecord> rates) {
  std::string out = return_json(r.from, r.to, r.boxes, items);
  // The same object, continued after its lines.
  out.resize(out.size() - 2);  // "}\n"
  out += ", \"recomputed\": true, \"filed\": [";
  const PeriodStanding st = standing_of(books, r.from, r.to);
  bool first = true;
  for (int n = st.overlaps; n >= 1 && n <= static_cast<int>(books.filed.size()); ++n) {
    const FiledReturn& f = books.filed[static_cast<std::size_t>(n - 1)];
    if (date_order(f.from) > date_order(r.to)) break;
    out += first ? "\n  {" : ",\n  {";
    first = false;
    out += "\"return\": " + std::to_string(n) + ", \"from\": " + json_text(iso_date(f.from)) +
           ", \"to\": " + json_text(iso_date(f.to)) + ", \"filed_on\": " +
           json_text(iso_date(f.filed_on)) + boxes_json(f.boxes) + "}";
  }
  out += first ? "]" : "\n]";
  out += ", \"changed_since_filed\": [";
  WorkedReturn one;
  for (std::size_t i = 0; i < changed.size(); ++i) {
    one.lines = {{source_of(changed[i].line), NominalRecord::kScopeByCode, true}};
    const ReturnItem item = return_items(one, nominals, rates).front();
    out += i == 0 ? "\n  " : ",\n  ";
    out += item_json(item_fields(item),
                     "\"return\": " + std::to_string(changed[i].filed_return) + ", \"kind\": " +
                         (changed[i].line.kind == 'R' ? "\"removed\"" : "\"added\""));
  }
  out += changed.empty() ? "]}\n" : "\n]}\n";
  return out;
}

}  // namespace torv::vat
