#include "menu/page_chain.h"

#include "company/records.h"
#include "services/files.h"
#include "services/stop.h"

namespace torv::menu {
namespace {

constexpr int kAccounts = 10;

void check_page_range(Kit& k, const SharedState& s, int rec) {
  if (rec < 1 || rec >= s.next_free_page) stop_error(k, kErrInternal);
}

int read_page(Kit& k, SharedState& s, int file, int rec, PageRecord& page) {
  check_page_range(k, s, rec);
  s.page_rec_no = static_cast<std::int16_t>(rec);
  const int r = read_record(k, file, rec, s.page_record.data(), PageRecord::kSize);
  if (r == 0) page = PageRecord::unpack(s.page_record.data());
  return r;
}

int write_page(Kit& k, SharedState& s, int file, int rec, const PageRecord& page) {
  check_page_range(k, s, rec);
  s.page_rec_no = static_cast<std::int16_t>(rec);
  s.page_record = page.pack();
  return write_record(k, file, rec, s.page_record.data(), PageRecord::kSize);
}

std::int32_t closing(const PageRecord& p) {
  return p.opening_balance - p.payments_total + p.receipts_total;
}

}  // namespace

int carry_opening_balances(Kit& k, SharedState& s, int page_file) {
  int result = 0;
  for (int a = 1; a <= kAccounts; ++a) {
    const AccountSlot& account =
        a <= 5 ? s.bank[static_cast<std::size_t>(a - 1)] : s.cash[static_cast<std::size_t>(a - 6)];
    PageRecord page;
    if (int r = read_page(k, s, page_file, a, page); r < 0) {
      result = r;
      continue;
    }
    page.opening_balance = account.opening;
    page.closing_balance = closing(page);
    if (int r = write_page(k, s, page_file, a, page); r < 0) {
      result = r;
      continue;
    }
    // Each record can be visited once at most, so a damaged chain that
    // loops back cannot keep the program here.
    int steps = s.next_free_page;
    while (page.next_page_rec != 0 && --steps > 0) {
      const std::int32_t carried = page.closing_balance;
      const int rec = page.next_page_rec;
      if (int r = read_page(k, s, page_file, rec, page); r < 0) {
        result = r;
        break;
      }
      page.opening_balance = carried;
      page.closing_balance = closing(page);
      if (int r = write_page(k, s, page_file, rec, page); r < 0) {
        result = r;
        break;
      }
    }
  }
  return result;
}

}  // namespace torv::menu
