// SPDX-License-Identifier: GPL-3.0-or-later
// Test support: a company's files opened as the programs open them and lines
// saved through the page store with their nominal postings, as posting saves
// them. Used by the tests of the data check and of nominal maintenance.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "company/company.h"
#include "company/control.h"
#include "company/nominal.h"
#include "company/pages.h"
#include "company/session.h"
#include "console/kit.h"
#include "console/screen.h"
#include "platform/memory/memory_platform.h"
#include "services/files.h"
#include "services/journal.h"

namespace torv::testing {

// Opens the company control file (its record read, the counters taken
// from it), PAGE and TRAN, and NOMINAL.
inline void open_company_books(Kit& k, SharedState& s) {
  const int c = FIL25(k, s.control_drive + kControlStem + s.extension_text, kControlRecordLength);
  s.control_file = static_cast<std::int16_t>(c);
  (void)read_control(k, s, 1);  // a failure shows in what the test compares
  const ControlRecord rec = ControlRecord::unpack(s.control_record.data());
  s.next_free_page = rec.next_free_page;
  s.next_free_tran = rec.next_free_tran;
  open_page_files(k, s);
  s.nominal_file =
      static_cast<std::int16_t>(FIL25(k, company_file_name(s, "NOMINAL"), NominalRecord::kSize));
}

// Runs `body` on `on` in a started kit with the books of `s` open as above
// (with `recover`, after the start-up's journal replay), then closes them.
// The run must not end the program.
inline void run_on_books(MemoryPlatform& on, SharedState s,
                         const std::function<void(Kit&, SharedState&)>& body,
                         bool recover = false) {
  const RunOutcome o = on.run([&] {
    Kit k(on);
    SCR00(k);
    k.program_name = "TORVTEST";
    if (recover) {
      ASSERT_EQ(recover_journal(k, s), 0);
    }
    open_company_books(k, s);
    body(k, s);
    close_all_files(k);
  });
  ASSERT_FALSE(o.ended) << "stopped with status " << o.status << "\n" << on.dump_text();
}

inline void post_to_nominal(Kit& k, SharedState& s, int nominal, const TranRecord& t) {
  if (nominal < 1) return;
  NominalRecord r;
  (void)read_nominal(k, s, nominal, r);  // a failure shows in what the test compares
  r.total += t.total;
  r.vat += t.vat;
  (void)write_nominal(k, s, nominal, r);  // a failure shows in what the test compares
}

// Saves a line after the last one of side `side` of page `page_rec` (-k for
// UP record k), with its nominal postings made as posting makes them (none
// on UP); `split` analyses it over (nominal, total) slots.
inline void save_posted_line(Kit& k, SharedState& s, int page_rec, char side, const char* details,
                             int nominal, std::int32_t total, std::int32_t vat,
                             char marker = '\0',
                             const std::vector<std::pair<int, std::int32_t>>& split = {}) {
  PageSide ps;
  load_side(k, s, page_rec, side, ps);
  TranRecord line;
  line.details = details;
  line.date = 261201;
  line.tran_no = "00001";
  line.total = total;
  line.vat = vat;
  line.nominal = static_cast<std::int16_t>(split.empty() ? nominal : -1);
  line.vat_code = static_cast<std::int16_t>(split.empty() ? 1 : -1);
  line.block_marker = marker;
  AnalysisBlock a{};
  for (std::size_t i = 0; i < split.size(); ++i) {
    a[i].details = "part";
    a[i].nominal = static_cast<std::int16_t>(split[i].first);
    a[i].total = split[i].second;
    a[i].vat_code = 10;
  }
  const bool unpresented = page_rec < 0;
  save_line(k, s, ps, ps.count + 1, false, TranRecord{}, line, split.empty() ? nullptr : &a, [&] {
    if (unpresented) return;
    if (split.empty()) post_to_nominal(k, s, nominal, line);
    for (const auto& part : a) post_to_nominal(k, s, part.nominal, part);
  });
}

}  // namespace torv::testing
