// SPDX-License-Identifier: GPL-3.0-or-later
// The change log: an entry's bytes at their offsets, the chain check against
// edited, removed, swapped and cut entries, and the entries the update unit
// appends (records before and after, new records, single writes, names).
#include "services/change_log.h"

#include <gtest/gtest.h>

#include "services/files.h"
#include "services/journal.h"
#include "services/services_fixture.h"

namespace torv {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint64_t le(const Bytes& b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
  return v;
}

ChangeEntry sample(std::uint64_t seq, const ChangeHash& prev) {
  ChangeEntry e;
  e.seq = seq;
  e.time = 1798675200 + static_cast<std::int64_t>(seq);
  e.user = "ann";
  e.terminal = "pts/2";
  e.program = "TORVPOST";
  e.kind = "posting save";
  e.records.push_back({"C:TRAN.001", 7, Bytes{1, 2, 3}, Bytes{4, 5, 6}});
  e.records.push_back({"C:PAGE.001", 2, std::nullopt, Bytes{9, 9}});
  e.prev = prev;
  return e;
}

// A log of `n` sample entries, each following the one before.
Bytes chain(int n, std::vector<Bytes>* parts = nullptr) {
  Bytes log;
  ChangeHash prev{};
  for (int i = 1; i <= n; ++i) {
    ChangeEntry e = sample(static_cast<std::uint64_t>(i), prev);
    const Bytes b = change_entry_bytes(e);
    if (parts) parts->push_back(b);
    log.insert(log.end(), b.begin(), b.end());
    prev = e.hash;
  }
  return log;
}

TEST(ChangeLogEntry, FieldsSitAtTheirOffsetsAndReadBack) {
  ChangeEntry e = sample(5, ChangeHash{});
  e.prev[0] = 0xAB;
  const Bytes b = change_entry_bytes(e);
  ASSERT_EQ(b.size() % kChangeLogBlock, 0u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "TVCL");
  EXPECT_EQ(le(b, 4, 4), b.size());
  EXPECT_EQ(le(b, 8, 8), 5u);
  EXPECT_EQ(le(b, 16, 8), 1798675205u);
  // The texts: length byte, bytes.
  EXPECT_EQ(b[24], 3);
  EXPECT_EQ(std::string(b.begin() + 25, b.begin() + 28), "ann");
  std::size_t at = 28;
  for (const std::string t : {"pts/2", "TORVPOST", "posting save"}) {
    ASSERT_EQ(b[at], t.size());
    EXPECT_EQ(std::string(b.begin() + static_cast<std::ptrdiff_t>(at + 1),
                          b.begin() + static_cast<std::ptrdiff_t>(at + 1 + t.size())),
              t);
    at += 1 + t.size();
  }
  EXPECT_EQ(le(b, at, 2), 2u);  // records
  at += 2;
  // "C:TRAN.001", record 7, length 3, before present, 1 2 3, 4 5 6.
  const Bytes first = {10, 'C', ':', 'T', 'R', 'A', 'N', '.', '0', '0', '1', 7, 0, 0, 0, 3, 0, 1,
                       1,  2,   3,   4,   5,   6};
  EXPECT_EQ(Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                  b.begin() + static_cast<std::ptrdiff_t>(at + first.size())),
            first);
  at += first.size();
  // A new record: no bytes before.
  const Bytes second = {10, 'C', ':', 'P', 'A', 'G', 'E', '.', '0', '0', '1', 2, 0, 0, 0, 2, 0, 0,
                        9,  9};
  EXPECT_EQ(Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                  b.begin() + static_cast<std::ptrdiff_t>(at + second.size())),
            second);
  // The tail: seq, length, zeros, previous hash, the hash of all before it.
  const std::size_t tail = b.size() - kChangeLogTail;
  EXPECT_EQ(le(b, tail, 8), 5u);
  EXPECT_EQ(le(b, tail + 8, 4), b.size());
  EXPECT_EQ(b[tail + 32], 0xAB);
  EXPECT_EQ(sha256(b.data(), b.size() - 32), e.hash);
  EXPECT_EQ(Bytes(b.end() - 32, b.end()), Bytes(e.hash.begin(), e.hash.end()));

  ChangeHash prev{};
  prev[0] = 0xAB;
  const ChangeLogReading r = read_change_log(b, prev);
  EXPECT_EQ(r.fault, "");
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.entries[0], e);
}

TEST(ChangeLogEntry, Sha256OfAKnownText) {
  const std::string abc = "abc";
  const ChangeHash h = sha256(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size());
  EXPECT_EQ(hex_bytes(h.data(), h.size()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Each way a log can be spoilt, and where the check finds it.
TEST(ChangeLogChain, EveryBreakIsFoundWhereItIs) {
  std::vector<Bytes> parts;
  const Bytes whole = chain(4, &parts);
  ASSERT_EQ(read_change_log(whole).fault, "");
  ASSERT_EQ(read_change_log(whole).entries.size(), 4u);
  const auto join = [](std::initializer_list<Bytes> list) {
    Bytes out;
    for (const Bytes& b : list) out.insert(out.end(), b.begin(), b.end());
    return out;
  };
  const std::uint64_t second = parts[0].size();
  const std::uint64_t third = second + parts[1].size();
  const std::uint64_t fourth = third + parts[2].size();

  Bytes edited = whole;
  edited[second + 30] ^= 1;  // a letter of entry 2's user
  // Entry 2 edited and its own hash made again: entry 3 no longer follows it.
  Bytes resealed = whole;
  resealed[second + 25] = 'b';
  {
    const ChangeHash h = sha256(resealed.data() + second, parts[1].size() - 32);
    std::copy(h.begin(), h.end(), resealed.begin() + static_cast<std::ptrdiff_t>(third - 32));
  }
  Bytes first_moved = parts[1];
  struct Case {
    const char* what;
    Bytes log;
    std::size_t sound;      // entries read before the break
    std::uint64_t offset;   // where the break is
    const char* says;
  };
  const Case cases[] = {
      {"edited", edited, 1, second, "hash does not hold"},
      {"edited and resealed", resealed, 2, third, "does not follow entry 2"},
      {"removed", join({parts[0], parts[2], parts[3]}), 1, second, "does not follow entry 1"},
      {"swapped", join({parts[0], parts[2], parts[1], parts[3]}), 1, second,
       "does not follow entry 1"},
      {"first removed", join({parts[1], parts[2], parts[3]}), 0, 0,
       "does not follow the start of the log"},
      {"cut inside the last", Bytes(whole.begin(), whole.end() - 40), 3, fourth,
       "not a whole entry"},
      {"cut to a few bytes", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(fourth + 10)), 3,
       fourth, "not a whole entry"},
      {"junk after the last", join({whole, Bytes(32, 0x55)}), 4, whole.size(), "not a whole entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChangeLogReading r = read_change_log(c.log);
    EXPECT_EQ(r.entries.size(), c.sound);
    EXPECT_EQ(r.fault_offset, c.offset);
    EXPECT_NE(r.fault.find(c.says), std::string::npos) << r.fault;
  }
}

class ChangeLogUnit : public ServicesTest {
 protected:
  ChangeLogUnit() {
    s.data_drive = "C:";
    s.extension_text = ".001";
    p.login = "ann";
    p.terminal = "pts/4";
    page = FIL25(k, "C:PAGE.001", 16);
    other = FIL25(k, "C:OTHER.001", 16);
    set_change_log(k, s, {"C:PAGE.001", "C:CHANGES.001"});
  }
  ~ChangeLogUnit() override { close_all_files(k); }

  ChangeLogReading log() const {
    const std::string b = file_bytes("CHANGES.001");
    return read_change_log(Bytes(b.begin(), b.end()));
  }
  int put(int file, int rec, char c) {
    const Bytes bytes(16, static_cast<std::uint8_t>(c));
    return write_record(k, file, rec, bytes.data(), bytes.size());
  }

  SharedState s;
  int page = 0;
  int other = 0;
};

TEST_F(ChangeLogUnit, AUnitIsOneEntryWithTheBytesBeforeAndAfter) {
  {
    UpdateScope unit(k, s, "posting save");
    ASSERT_EQ(put(page, 1, 'a'), 0);
    ASSERT_EQ(put(page, 2, 'b'), 0);
    ASSERT_EQ(put(page, 1, 'c'), 0);  // the same record again: its last bytes
    name_update(k, "ignored: the first name stands");
    ASSERT_EQ(unit.commit(), 0);
  }
  p.now += 61;
  {
    UpdateScope unit(k, s);
    ASSERT_EQ(put(page, 2, 'd'), 0);
    ASSERT_EQ(put(page, 3, 'e'), 0);
    ASSERT_EQ(put(other, 1, 'x'), 0);  // not a logged file
    ASSERT_EQ(unit.commit(), 0);
  }
  const ChangeLogReading r = log();
  ASSERT_EQ(r.fault, "");
  ASSERT_EQ(r.entries.size(), 2u);
  const ChangeEntry& a = r.entries[0];
  EXPECT_EQ(a.seq, 1u);
  EXPECT_EQ(a.user, "ann");
  EXPECT_EQ(a.terminal, "pts/4");
  EXPECT_EQ(a.program, "TORVTEST");
  EXPECT_EQ(a.kind, "posting save");
  // 20 December 2026, 08:00 on the memory platform's clock.
  EXPECT_EQ(a.time, 1797724800 + 8 * 3600);
  ASSERT_EQ(a.records.size(), 2u);
  EXPECT_EQ(a.records[0], (ChangeRecord{"C:PAGE.001", 1, std::nullopt, Bytes(16, 'c')}));
  EXPECT_EQ(a.records[1], (ChangeRecord{"C:PAGE.001", 2, std::nullopt, Bytes(16, 'b')}));
  const ChangeEntry& b = r.entries[1];
  EXPECT_EQ(b.seq, 2u);
  EXPECT_EQ(b.kind, "update");
  EXPECT_EQ(b.time, a.time + 61);
  ASSERT_EQ(b.records.size(), 2u);
  EXPECT_EQ(b.records[0], (ChangeRecord{"C:PAGE.001", 2, Bytes(16, 'b'), Bytes(16, 'd')}));
  EXPECT_EQ(b.records[1], (ChangeRecord{"C:PAGE.001", 3, std::nullopt, Bytes(16, 'e')}));
  EXPECT_EQ(file_bytes("OTHER.001"), std::string(16, 'x'));
}

TEST_F(ChangeLogUnit, SingleWritesAreEntriesAndAnEmptyUnitIsNone) {
  name_update(k, "hand mark");
  ASSERT_EQ(put(page, 1, 'a'), 0);
  ASSERT_EQ(put(other, 1, 'x'), 0);  // unlogged, outside a unit: no entry
  {
    UpdateScope unit(k, s, "nothing written");
    ASSERT_EQ(unit.commit(), 0);
  }
  ASSERT_EQ(put(page, 1, 'b'), 0);
  const ChangeLogReading r = log();
  ASSERT_EQ(r.fault, "");
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].kind, "hand mark");
  EXPECT_EQ(r.entries[1].kind, "update");  // the empty unit's name went with it
  EXPECT_EQ(r.entries[1].records,
            (std::vector<ChangeRecord>{{"C:PAGE.001", 1, Bytes(16, 'a'), Bytes(16, 'b')}}));
  EXPECT_FALSE(exists("JOURNAL.001"));
}

TEST_F(ChangeLogUnit, AChangeWithoutRecordsIsLoggedAndADroppedUnitIsNot) {
  {
    UpdateScope unit(k, s, "dropped");
    ASSERT_EQ(put(page, 1, 'a'), 0);
  }  // left without commit: as a crash, nothing reaches the files or the log
  ASSERT_EQ(log_change(k, s, "year end"), 0);
  const ChangeLogReading r = log();
  ASSERT_EQ(r.fault, "");
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.entries[0].kind, "year end");
  EXPECT_TRUE(r.entries[0].records.empty());
  EXPECT_FALSE(exists("PAGE.001") && !file_bytes("PAGE.001").empty());
}

TEST_F(ChangeLogUnit, ADamagedEndIsKeptAndTheNextEntryFollowsTheLastSoundOne) {
  ASSERT_EQ(put(page, 1, 'a'), 0);
  const std::size_t first = file_bytes("CHANGES.001").size();
  ASSERT_EQ(put(page, 1, 'b'), 0);
  std::string damaged = file_bytes("CHANGES.001");
  damaged.resize(damaged.size() - 7);
  put_file("CHANGES.001", damaged);
  set_change_log(k, s, {"C:PAGE.001"});  // as the next run starts it
  ASSERT_EQ(put(page, 1, 'c'), 0);
  const std::string now = file_bytes("CHANGES.001");
  EXPECT_EQ(now.substr(0, damaged.size()), damaged);  // never cut or rewritten
  // The damaged entry is reported where it is.
  const ChangeLogReading r = log();
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.fault_offset, first);
  EXPECT_NE(r.fault.find("entry 2"), std::string::npos) << r.fault;
  // The new entry starts at the next block, whole, and follows entry 1.
  const std::size_t next =
      (damaged.size() + kChangeLogBlock - 1) / kChangeLogBlock * kChangeLogBlock;
  const ChangeLogReading rest = read_change_log(
      Bytes(now.begin() + static_cast<std::ptrdiff_t>(next), now.end()), r.entries[0].hash);
  EXPECT_EQ(rest.fault, "");
  ASSERT_EQ(rest.entries.size(), 1u);
  EXPECT_EQ(rest.entries[0].seq, 2u);
  EXPECT_EQ(rest.entries[0].records[0].after, Bytes(16, 'c'));
}

TEST_F(ChangeLogUnit, WithoutALogSetNothingIsLogged) {
  Kit plain(p);
  SCR00(plain);
  int f = FIL25(plain, "C:PAGE.001", 16);
  const Bytes bytes(16, 'z');
  ASSERT_EQ(write_record(plain, f, 1, bytes.data(), bytes.size()), 0);
  FIL30(plain, f);
  EXPECT_FALSE(exists("CHANGES.001"));
}

}  // namespace
}  // namespace torv
