// SPDX-License-Identifier: GPL-3.0-or-later
// Posting a line that the bank statement shows and the cash book lacks
// (a charge, interest, a direct debit), handed over by the reconciliation:
// the bank account's last page, the side by the amount's sign, and the new
// line offered with the statement's date, details and amount. The
// reconciliation takes over again afterwards. Also a line the
// reconciliation's find chose, opened on its page the same way.
#include <cstdlib>

#include "company/pages.h"
#include "console/screen.h"
#include "posting/post.h"
#include "services/chain.h"
#include "services/files.h"
#include "statement/statement.h"

namespace torv::post {

void post_statement_line(Post& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  statement::Line l;
  const int account = statement::take_pending(k, s, l);
  if (account != 0) {
    int last_rec = 0, last_no = 0;
    // On a chain that loops or leaves the file nothing is posted: the
    // message, and back to the reconciliation.
    if (find_last_page(k, s, account, last_rec, last_no) == kDamaged) {
      show_books_damaged(k);
    } else if (last_rec != 0) {
      m.account_type = 'B';
      m.account_no = static_cast<char>('0' + account);
      m.current_page_rec = static_cast<std::int16_t>(last_rec);
      m.page_no = static_cast<std::int16_t>(last_no);
      m.last_page_no = static_cast<std::int16_t>(last_no);
      m.side = l.amount < 0 ? 'P' : 'R';
      m.allowed_groups = m.side == 'R' ? "TIOIOR" : "TPOPEX";
      m.prefill = TranRecord{};
      m.prefill.date = l.date;
      m.prefill.details = l.description.substr(0, 20);
      m.prefill.details.resize(20, ' ');
      m.prefill.total = static_cast<std::int32_t>(std::llabs(l.amount));
      m.has_prefill = true;
      run_grids(m);
    }
  }
  back_to_reconciliation(m);
}

void open_found_line(Post& m) {
  FoundLine f;
  if (parse_found_selector(m.s.selector, f) && (f.page_rec < 0 || f.page_rec < m.s.next_free_page)) {
    m.found = f;
    m.jump = true;
    run_found(m);
  }
  back_to_reconciliation(m);
}

void back_to_reconciliation(Post& m) {
  Kit& k = m.k;
  SharedState& s = m.s;
  SCR50(k, "Returning To The Reconciliation - Please Wait");
  close_all_files(k);
  s.control_file = s.tran_file = s.page_file = s.nominal_file = s.vatrate_file = 0;
  s.selector = statement::kReconcileSelector;
  TORVCHAN(k, "TORVCHCK", s);
}

}  // namespace torv::post
