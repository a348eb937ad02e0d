// SPDX-License-Identifier: GPL-3.0-or-later
// The VAT registration number's check and record, the receipt record and
// its file's reader, and which periods may be sent as the next return.
#include "company/mtd_vat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace torv::vat {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(VatRegistrationNumber, CheckedByBothFormsOfTheModulus97Rule) {
  // 1234567: 8+14+18+20+20+18+14 = 112; 112 + 82 = 194 = 2 * 97, and
  // 112 + 55 + 27 = 194. 9876543: 238; 238 + 53 = 291 = 3 * 97, and
  // 238 + 55 + 95 = 388 = 4 * 97.
  struct Case {
    const char* typed;
    const char* vrn;  // "" when refused
    const char* why;
  } cases[] = {
      {"123456782", "123456782", ""},
      {"123456727", "123456727", ""},
      {"987654353", "987654353", ""},
      {"987654395", "987654395", ""},
      {"GB 123 4567 82", "123456782", ""},
      {"gb123456782", "123456782", ""},
      {"123456783", "", "123456783 fails the check of VAT registration numbers"},
      {"123456728", "", "123456728 fails the check"},
      {"987654352", "", "fails the check"},
      {"12345678", "", "A VAT registration number is 9 digits"},
      {"1234567820", "", "is 9 digits"},
      {"12345678A", "", "is 9 digits"},
      {"GB", "", "is 9 digits"},
      {"", "", "is 9 digits"},
      {"000000000", "", "000000000 is not a VAT registration number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string vrn = "left";
    const std::string why = check_vrn(c.typed, vrn);
    EXPECT_EQ(vrn, c.vrn);
    if (*c.vrn != '\0') {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
}

TEST(VatRegistrationNumber, RecordAndFile) {
  Bytes fixture(32, 0);
  std::memcpy(fixture.data(), "123456782", 9);
  const auto packed = Registration{"123456782"}.pack();
  EXPECT_EQ(Bytes(packed.begin(), packed.end()), fixture);
  EXPECT_EQ(Registration::unpack(fixture.data()).vrn, "123456782");

  struct Case {
    const char* what;
    Bytes bytes;
    const char* vrn;
    const char* wrong;
  };
  Bytes failing = fixture, letters = fixture;
  failing[8] = '3';
  letters[0] = 'X';
  const Case cases[] = {
      {"missing or empty", {}, "", ""},
      {"a number", fixture, "123456782", ""},
      {"no number kept", Bytes(32, 0), "", ""},
      {"cut short", Bytes(fixture.begin(), fixture.begin() + 31), "", "it is not one record"},
      {"two records", Bytes(64, 0), "", "it is not one record"},
      {"a number failing the check", failing, "", "it holds no valid VAT registration number"},
      {"letters", letters, "", "it holds no valid VAT registration number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string vrn = "left";
    EXPECT_EQ(parse_registration(c.bytes, vrn), c.wrong);
    EXPECT_EQ(vrn, c.vrn);
  }
}

Receipt sample_receipt() {
  Receipt r;
  r.from = 270101;
  r.to = 270331;
  r.period_key = "27A1";
  r.processing_date = "2027-04-05T10:11:12.000Z";
  r.form_bundle = "123456789012";
  r.payment_indicator = "BANK";
  r.charge_ref = "XM002610011594";
  r.receipt_id = "f0e1d2c3-b4a5-4697-8879-6a5b4c3d2e1f";
  r.receipt_timestamp = "2027-04-05T10:11:12.345Z";
  r.correlation_id = "c0ffee00-1111-4222-8333-444455556666";
  return r;
}

// Writes `t` at `at`, blank padded to `width`.
void put(Bytes& b, std::size_t at, std::size_t width, const std::string& t) {
  for (std::size_t i = 0; i < width; ++i) b[at + i] = i < t.size() ? static_cast<std::uint8_t>(t[i]) : ' ';
}

TEST(VatReceipts, RecordKeepsEveryFieldAtItsOffset) {
  Bytes fixture(256, 0);
  const std::uint8_t dates[] = {0x15, 0x1F, 0x04, 0x00, 0xFB, 0x1F, 0x04, 0x00};  // 270101, 270331
  std::memcpy(fixture.data(), dates, 8);
  put(fixture, 8, 4, "27A1");
  put(fixture, 12, 32, "2027-04-05T10:11:12.000Z");
  put(fixture, 44, 16, "123456789012");
  put(fixture, 60, 8, "BANK");
  put(fixture, 68, 24, "XM002610011594");
  put(fixture, 92, 48, "f0e1d2c3-b4a5-4697-8879-6a5b4c3d2e1f");
  put(fixture, 140, 32, "2027-04-05T10:11:12.345Z");
  put(fixture, 172, 64, "c0ffee00-1111-4222-8333-444455556666");
  const auto packed = sample_receipt().pack();
  EXPECT_EQ(Bytes(packed.begin(), packed.end()), fixture);
  EXPECT_EQ(Receipt::unpack(fixture.data()), sample_receipt());
  // No receipt is zero bytes, both ways.
  const auto none = Receipt{}.pack();
  EXPECT_EQ(Bytes(none.begin(), none.end()), Bytes(256, 0));
  EXPECT_TRUE(Receipt::unpack(Bytes(256, 0).data()).empty());
  // A text longer than its field is cut, and one outside ASCII kept as '?'.
  Receipt odd = sample_receipt();
  odd.correlation_id = std::string(70, 'x');
  odd.charge_ref = "CR\xc2\xa3" "1";
  const Receipt back = Receipt::unpack(odd.pack().data());
  EXPECT_EQ(back.correlation_id, std::string(64, 'x'));
  EXPECT_EQ(back.charge_ref, "CR??1");
}

TEST(VatReceipts, ReaderRefusesWhatIsNoReceipt) {
  const auto one = sample_receipt().pack();
  const Bytes r(one.begin(), one.end());
  auto joined = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  Bytes no_date = r, control = r, no_key = r;
  no_date[4] = 0x99;  // 'to' not a date
  control[100] = 0x07;
  for (std::size_t i = 8; i < 12; ++i) no_key[i] = ' ';
  struct Case {
    const char* what;
    Bytes bytes;
    std::size_t count;
    const char* wrong;
  } cases[] = {
      {"missing", {}, 0, ""},
      {"one filed by hand, then one submitted", joined({Bytes(256, 0), r}), 2, ""},
      {"cut short", Bytes(r.begin(), r.end() - 1), 0, "its length is not a whole number of records"},
      {"a period that is no period", joined({r, no_date}), 0, "receipt 2 has no period"},
      {"a control byte", control, 0, "receipt 1 holds bytes that are not text"},
      {"no period key", no_key, 0, "receipt 1 has no period key"},
      {"more than returns may be", Bytes(256 * 401, 0), 0, "it holds more receipts than returns may be filed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Receipt> out{Receipt{}};
    EXPECT_EQ(parse_receipts(c.bytes, out), c.wrong);
    EXPECT_EQ(out.size(), c.count);
  }
}

TEST(VatReceipts, AReceiptBelongsToTheReturnOfItsPeriod) {
  FiledBooks books;
  FiledReturn q4, q1;
  q4.from = 261001, q4.to = 261231, q4.filed_on = 270110;
  q1.from = 270101, q1.to = 270331, q1.filed_on = 270405;
  books.filed = {q4, q1};
  const std::vector<Receipt> receipts = {Receipt{}, sample_receipt()};
  EXPECT_EQ(receipt_of(receipts, books, 1), nullptr);  // filed by hand
  ASSERT_NE(receipt_of(receipts, books, 2), nullptr);
  EXPECT_EQ(receipt_of(receipts, books, 2)->form_bundle, "123456789012");
  EXPECT_EQ(receipt_of(receipts, books, 3), nullptr);
  // Under a number whose return has another period it is not that return's.
  books.filed[1].to = 270228;
  EXPECT_EQ(receipt_of(receipts, books, 2), nullptr);
  EXPECT_EQ(receipt_of({}, books, 1), nullptr);

  const std::vector<std::string> lines = receipt_lines(sample_receipt());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Submitted to HMRC: period key 27A1, processed 2027-04-05T10:11:12.000Z");
  EXPECT_EQ(lines[1], "Form bundle 123456789012, payment BANK, charge reference XM002610011594");
  EXPECT_EQ(lines[4], "X-CorrelationId c0ffee00-1111-4222-8333-444455556666");
  Receipt from_view;
  from_view.period_key = "27A1";
  EXPECT_EQ(receipt_lines(from_view),
            (std::vector<std::string>{"Submitted to HMRC: period key 27A1",
                                      "Receipt not known: HMRC's answer was lost; HMRC's copy has these figures"}));
}

TEST(VatSubmission, APeriodIsSentOnlyAfterTheLastFiledAndOnceEnded) {
  FiledBooks books;
  FiledReturn q4;
  q4.from = 261001, q4.to = 261231, q4.filed_on = 270110;
  books.filed = {q4};
  struct Case {
    std::int32_t from, to, today;
    const char* refusal;  // "" when it may be sent
  } cases[] = {
      {270101, 270331, 270401, ""},
      {270101, 270331, 270520, ""},
      {270201, 270430, 270501, ""},  // a gap after the last one is HMRC's to judge
      {270101, 270331, 270331, "the period has not ended: it can be sent from 01.04.27"},
      {270101, 270331, 270215, "the period has not ended"},
      {261001, 261231, 270401, "the period is filed already as VAT return 1 (01.10.26 to 31.12.26, filed 10.01.27)"},
      {261201, 270228, 270401, "the period overlaps VAT return 1"},
      {260701, 260930, 270401, "the period comes before VAT return 1"},
      {270331, 270101, 270401, "the period has no dates"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to) + " on " + std::to_string(c.today));
    const std::string why = submission_refusal(books, c.from, c.to, c.today);
    if (*c.refusal == '\0') {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_EQ(why.rfind(c.refusal, 0), 0u) << why;
    }
  }
  EXPECT_EQ(submission_refusal(FiledBooks{}, 260701, 260930, 261001), "");
}

}  // namespace
}  // namespace torv::vat
