// SPDX-License-Identifier: GPL-3.0-or-later
// The one walk of a company's books: PAGE and TRAN read whole (one transfer
// each) with the five UP pages, and the walks along an account's chain of
// pages, a page side's line list and a line's analysis block, with one loop
// guard and one read-failure policy. Used by the VAT report and return, the
// nominal history and the year end; its guards (LinkGuard, ListGuard) by
// every other walk of the links too: the reports, the reconciliation, the
// data check and the page store's walks inside posting.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "company/pages.h"
#include "console/kit.h"
#include "records/records.h"
#include "records/shared_state.h"
#include "services/files.h"

namespace torv {

// What a report or return built from books read incompletely says, on the
// screen and in print.
inline constexpr const char* kIncompleteNote = "INCOMPLETE - A READ FAILED AND WAS IGNORED";

// The loop guard of every walk along record links (a page chain, a line
// list or an analysis chain followed by its links): the walk takes records
// 1 .. `records` only, each at most once. A link to a record taken before
// (the chain loops) or to one outside them (it leaves the file) is damage,
// and the walk ends there.
class LinkGuard {
 public:
  enum Step { kNew, kLoop, kOutside };
  LinkGuard() = default;
  explicit LinkGuard(int records)
      : seen_(static_cast<std::size_t>(std::max(records, 0)) + 1, false),
        records_(std::max(records, 0)) {}
  // What taking `rec` next would be, without taking it.
  Step check(int rec) const {
    if (rec < 1 || rec > records_) return kOutside;
    return seen_[static_cast<std::size_t>(rec)] ? kLoop : kNew;
  }
  // check, and a record it allows (kNew) is taken.
  Step visit(int rec) {
    const Step step = check(rec);
    if (step == kNew) seen_[static_cast<std::size_t>(rec)] = true;
    return step;
  }
  // True when `rec` can be taken next.
  bool admits(int rec) const { return check(rec) == kNew; }

 private:
  std::vector<bool> seen_;
  int records_ = 0;
};

// The loop guard of a page side's line list: the list takes at most its
// count of records (a count past a side's room takes a roomful), and it is
// whole when the count is within 0 .. kMaxLines and exactly that many records
// were taken before a link of 0.
class ListGuard {
 public:
  explicit ListGuard(int count) : count_(count), left_(std::clamp(count, 0, kMaxLines)) {}
  // Another record may be taken.
  bool room() const { return left_ > 0; }
  void took() { --left_; }
  // Whether the list is whole, `next` being the link after the last record taken.
  bool whole(int next) const { return count_ >= 0 && count_ <= kMaxLines && left_ == 0 && next == 0; }

 private:
  int count_;
  int left_;
};

// The books as one walk reads them.
//
// Loop guard: a chain of pages visits each PAGE record at most once and
// only records of the file (1 .. next_free_page - 1, LinkGuard); a line list
// takes at most its side's count of records (0 .. 999, ListGuard), a link of
// 0 ending it sooner;
// an analysis block is the six records from its first. So every walk ends,
// whatever the links hold.
//
// Read failure: a read the I/O error dialog was told to Ignore leaves that
// file's records as zeros; the walks go on over what was read (a zero link
// ends a chain or a list) and `complete` is false. Whatever is built from
// books read so says so (kIncompleteNote), and is never filed or written.
class BookWalk {
 public:
  RecordBytes pages;  // PAGE records 1 .. next_free_page - 1
  RecordBytes trans;  // TRAN records 1 .. next_free_tran
  std::array<PageRecord, kUpRecords> ups{};  // UP records 1..5 (when read)
  int next_free_page = 0;
  int next_free_tran = 0;
  bool complete = true;

  // PAGE record rec (1 .. next_free_page - 1) or UP record -rec; all zero
  // for any other number, as for a record the file does not hold.
  PageRecord page(int rec) const;
  // TRAN record rec (1 .. next_free_tran) into `into`, whose texts keep
  // their room; all zero outside, as read_tran gives it.
  void tran(int rec, TranRecord& into) const;
  TranRecord tran(int rec) const;

  // How a walk of a chain ended, and at which link (the record number the
  // link named; 0 at the chain's last page).
  struct ChainEnd {
    enum Reason { kLast, kLoop, kOutside, kStopped } reason = kLast;
    int rec = 0;
  };

  // Walks the chain of account `position` (1..10) from PAGE record
  // `position`: take(rec, page) for each page, in chain order. `take` may
  // return false to end the walk there (kStopped).
  template <typename Take>
  ChainEnd chain(int position, Take&& take) const {
    LinkGuard guard(next_free_page - 1);
    for (int rec = position; rec != 0;) {
      switch (guard.visit(rec)) {
        case LinkGuard::kOutside:
          return {ChainEnd::kOutside, rec};
        case LinkGuard::kLoop:
          return {ChainEnd::kLoop, rec};
        case LinkGuard::kNew:
          break;
      }
      const PageRecord page = this->page(rec);
      if (!go_on(take, rec, page)) return {ChainEnd::kStopped, rec};
      rec = page.next_page_rec;
    }
    return {};
  }

  // Walks side `side` ('R' or 'P') of `page`: take(rec, line) for each line
  // of its list, the line unpacked into one record kept for the walk (valid
  // until the next line); a count past 999 walks 999. `take` may return
  // false to end the walk there. True when the list is whole: its count is
  // within 0..999 and it holds exactly that many records, the last linking
  // to none (and no take ended it).
  template <typename Take>
  bool side(const PageRecord& page, char side, Take&& take) const {
    ListGuard guard(side == 'P' ? page.payments_count : page.receipts_count);
    int rec = side == 'P' ? page.payments_first : page.receipts_first;
    for (; guard.room(); guard.took()) {
      if (rec == 0) return false;
      tran(rec, line_);
      const int next = line_.next_tran_rec;
      if (!go_on(take, rec, static_cast<const TranRecord&>(line_))) return false;
      rec = next;
    }
    return guard.whole(rec);
  }

  // The six analysis records from `first`, into a block kept for the walk
  // (valid until the next call).
  const AnalysisBlock& analysis(int first) const;

 private:
  // Runs a walk's take; true to go on (a take that returns nothing goes on).
  template <typename Take, typename Record>
  static bool go_on(Take& take, int rec, const Record& r) {
    if constexpr (std::is_same_v<std::invoke_result_t<Take&, int, const Record&>, bool>) {
      return take(rec, r);
    } else {
      take(rec, r);
      return true;
    }
  }

  mutable TranRecord line_;
  mutable AnalysisBlock block_{};
};

// Reads PAGE (records 1 .. s.next_free_page - 1) and TRAN (records
// 1 .. s.next_free_tran) whole through s.page_file and s.tran_file, and with
// `with_up` the five UP pages (read_page). 0, or minus the first error
// number of an ignored read (`complete` then false).
int read_book_walk(Kit& k, SharedState& s, BookWalk& b, bool with_up = false);

}  // namespace torv
