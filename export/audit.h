// SPDX-License-Identifier: GPL-3.0-or-later
// torvexport's audit format: the company's change log (services/change_log.h)
// as JSON lines, one object per entry with its records' bytes in hex and its
// hashes, so that another tool can verify the chain. Used by run_export.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/formats.h"

namespace torv::exporting {

// The entries of the log `bytes` whose time (as a UTC date) lies in
// `period`, one JSON object a line: seq, time (ISO 8601, UTC), user,
// terminal, program, kind, records [{file, record, before, after}] (bytes
// as lower-case hex, before null for a record the change made), prev_hash
// and hash. A log begun by the year end (its first entry the archived
// year's last) is read on from that entry. `fault` is empty, or where the
// chain breaks: the entries before the break are written all the same.
std::string write_audit(const std::vector<std::uint8_t>& bytes, const Period& period,
                        std::string& fault);

}  // namespace torv::exporting
