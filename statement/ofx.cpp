// SPDX-License-Identifier: GPL-3.0-or-later
// Reading OFX and QFX statements through libofx (built in with the CMake
// option TORV_OFX): each transaction becomes a statement line, the ledger
// balance the closing balance.
#include <cmath>
#include <ctime>

#include "statement/statement.h"

#ifdef TORV_WITH_OFX
#include <libofx/libofx.h>
#endif

namespace torv::statement {

#ifdef TORV_WITH_OFX
namespace {

// Breaks the time down in the local zone, so the day kept is the local one: tm_year 124, tm_mon 2,
// tm_mday 5 give 240305. Years outside 1950..2049 give 0, which on_transaction treats as no date.
std::int32_t date_of(time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  const int y = tm.tm_year + 1900;
  if (y < 1950 || y > 2049) return 0;
  return (y % 100) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// libofx calls this for each transaction, with the Statement that read_ofx registered as user.
// Lines and problems are counted together, so the number follows the order of the calls: after
// three lines and one problem comes 5.
int on_transaction(const OfxTransactionData data, void* user) {
  auto& st = *static_cast<Statement*>(user);
  const int n = static_cast<int>(st.lines.size() + st.problems.size()) + 1;
  if (!data.amount_valid || !data.date_posted_valid || date_of(data.date_posted) == 0) {
    st.problems.push_back("transaction " + std::to_string(n) + ": no amount or date");
    return 0;
  }
  Line l;
  l.source_row = n;
  l.date = date_of(data.date_posted);
  // Rounds, because a double seldom holds pence exactly: 0.29 * 100 falls just below 29 and
  // truncation would give 28.
  l.amount = std::llround(data.amount * 100.0);
  if (data.name_valid) l.description = data.name;
  else if (data.memo_valid) l.description = data.memo;
  if (data.check_number_valid) l.reference = data.check_number;
  else if (data.reference_number_valid) l.reference = data.reference_number;
  st.lines.push_back(std::move(l));
  return 0;
}

int on_statement(const OfxStatementData data, void* user) {
  auto& st = *static_cast<Statement*>(user);
  if (data.ledger_balance_valid) {
    st.has_closing = true;
    st.closing = std::llround(data.ledger_balance * 100.0);
    st.closing_date = data.ledger_balance_date_valid ? date_of(data.ledger_balance_date) : 0;
  }
  return 0;
}

}  // namespace

bool ofx_available() { return true; }

bool read_ofx(const std::string& path, Statement& out, Text& why) {
  out = Statement{};
  // The library would write its messages over the screen.
  ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg = 0;
  ofx_DEBUG4_msg = ofx_DEBUG5_msg = ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = 0;
  ofx_ERROR_msg = 0;
  LibofxContextPtr ctx = libofx_get_new_context();
  ofx_set_transaction_cb(ctx, on_transaction, &out);
  ofx_set_statement_cb(ctx, on_statement, &out);
  const int r = libofx_proc_file(ctx, path.c_str(), AUTODETECT);
  libofx_free_context(ctx);
  // An error code is overlooked when lines did arrive; a file without lines passes only if there
  // was no error and a closing balance came.
  if (r != 0 && out.lines.empty()) {
    why = "The file could not be read as OFX";
    return false;
  }
  if (out.lines.empty() && !out.has_closing) {
    why = "The file holds no OFX statement";
    return false;
  }
  return true;
}

#else

bool ofx_available() { return false; }

// Empties out just as the libofx reader does, so a caller does not find the lines of an earlier
// read in it.
bool read_ofx(const std::string&, Statement& out, Text& why) {
  out = Statement{};
  why = "OFX import is not built in: install libofx-dev and build again";
  return false;
}

#endif

}  // namespace torv::statement
