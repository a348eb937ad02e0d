// SPDX-License-Identifier: GPL-3.0-or-later
// Record layouts of the company data files, each packed and unpacked byte by
// byte at its documented offsets (little-endian, blank-padded texts).
// Used by every program that reads or writes CONTROL, NOMINAL, VATRATE,
// VATCONT, PAGE, UP and TRAN.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace torv {

// Texts are held as the bytes of the field: unpack gives exactly the stored
// bytes (zero bytes of a never-written field included), pack writes the first
// bytes of the text and pads a shorter one with blanks. A default record
// packs to zero bytes, as a never-written record reads (the account slots
// of a default ControlRecord are the exception: they pack as blanks).
// Reserved and unused areas are kept as read, so rewriting a record changes
// only what the program changed.

// One of the ten 30-byte account slots of a control record.
struct AccountSlot {
  std::string name;              // 20 characters, blank padded
  std::int32_t opening = 0;      // pence
  char include = ' ';            // 'Y'/'N'
  char range = ' ';              // 'A', 'C', 'S'
  std::int16_t first_page = 0;
  std::int16_t last_page = 0;

  bool operator==(const AccountSlot&) const = default;

  static constexpr std::size_t kSize = 30;
  // Writes the 30 bytes at `out` (offsets 0 name, 20 opening, 24 include,
  // 25 range, 26 first page, 28 last page).
  void pack_into(std::uint8_t* out) const;
  static AccountSlot unpack_from(const std::uint8_t* in);
};

// The first 10 bytes of record 1 of the system control file.
struct SystemHeader {
  static constexpr std::size_t kSize = 10;
  std::int16_t record_count = 0;  // next free record: companies ever created + 2
  std::int16_t reserved = 0;
  char screen_type = '\0';        // 'C' colour, 'M' monochrome
  char printer_code = '\0';       // key of the printer in PRINTERS.DRV
  char auto_printer_test = '\0';  // 'Y'/'N'
  char auto_number_lock = '\0';   // 'Y'/'N'
  std::int16_t version = 0;       // kDataVersion

  bool operator==(const SystemHeader&) const = default;
  std::array<std::uint8_t, kSize> pack() const;
  static SystemHeader unpack(const std::uint8_t* in);
};

// Data version of this release; the main menu refuses any other.
inline constexpr std::int16_t kDataVersion = 45;

// A company profile (system control file) or a company's working control
// record (record 1 of CONTROL.nnn): 512 bytes.
struct ControlRecord {
  static constexpr std::size_t kSize = 512;
  static constexpr std::size_t kBankOffset = 32;
  static constexpr std::size_t kCashOffset = 182;
  static constexpr std::size_t kReceiptsNominalOffset = 332;
  static constexpr std::size_t kPaymentsNominalOffset = 334;
  static constexpr std::size_t kDriveOffset = 338;
  static constexpr std::size_t kNextFreePageOffset = 339;
  static constexpr std::size_t kNextFreeTranOffset = 341;
  static constexpr char kDeletedDrive = '!';

  std::string name = std::string(30, '\0');  // 0, 30 characters
  std::int16_t reserved30 = 0;          // 30
  std::array<AccountSlot, 5> bank{};    // 32 + 30(n-1)
  std::array<AccountSlot, 5> cash{};    // 182 + 30(n-1)
  std::int16_t receipts_nominal = 0;    // 332
  std::int16_t payments_nominal = 0;    // 334
  char reserved336 = '\0';              // 336
  char reserved337 = '\0';              // 337
  char drive = '\0';                    // 338; '!' marks a deleted company profile
  std::int16_t next_free_page = 0;      // 339
  std::int16_t next_free_tran = 0;      // 341
  std::int16_t reserved343 = 0;         // 343
  std::array<std::uint8_t, 167> unused{};  // 345..511

  bool operator==(const ControlRecord&) const = default;
  std::array<std::uint8_t, kSize> pack() const;
  static ControlRecord unpack(const std::uint8_t* in);
};

// NOMINAL record n is nominal account n (1..500): 64 bytes.
struct NominalRecord {
  static constexpr std::size_t kSize = 64;
  std::string code = std::string(3, '\0');   // 0; all zero = empty nominal number
  std::string group = std::string(2, '\0');  // 3: TI TP OI EX OR OP
  std::string description = std::string(25, '\0');  // 5
  std::int16_t vat_rate = 0;     // 30, VATRATE record number
  std::int32_t total = 0;        // 32, pence, VAT inclusive
  std::int32_t vat = 0;          // 36, pence
  char fixed = '\0';             // 40, 'Y'/'N'
  char automatic = '\0';         // 41, 'Y'/'N'
  std::array<std::uint8_t, 22> unused{};  // 42..63; 42 the VAT return scope, 43 the income-tax category

  // How the VAT return counts the account's lines (offset 42): zero by
  // each line's VAT code, as books from before the return hold it.
  static constexpr char kScopeByCode = '\0';
  static constexpr char kScopeOutside = 'O';  // never counted
  static constexpr char kScopeEuGoods = 'E';  // box 8 on receipts, 2 and 9 on payments
  char vat_scope() const { return static_cast<char>(unused[0]); }
  void set_vat_scope(char scope) { unused[0] = static_cast<std::uint8_t>(scope); }

  // The account's income-tax category (offset 43): zero is not set, as books
  // from before the categories hold it; company/itsa_category.h names the
  // values.
  std::uint8_t itsa_category() const { return unused[1]; }
  void set_itsa_category(std::uint8_t category) { unused[1] = category; }

  bool operator==(const NominalRecord&) const = default;
  // True when the record holds no account (its code bytes are all zero).
  bool empty() const;
  std::array<std::uint8_t, kSize> pack() const;
  static NominalRecord unpack(const std::uint8_t* in);
  // The same into `into`, whose texts keep their room: a table read whole
  // is unpacked without allocating.
  static void unpack(const std::uint8_t* in, NominalRecord& into);
};

// VATRATE record n is VAT rate number n (1..10): 32 bytes.
struct VatRateRecord {
  static constexpr std::size_t kSize = 32;
  std::string code = std::string(3, '\0');   // 0
  std::int16_t rate = 0;         // 3, hundredths of a percent
  std::string description = std::string(10, '\0');  // 5
  std::array<std::uint8_t, 17> unused{};  // 15..31, the VAT programs' area

  bool operator==(const VatRateRecord&) const = default;
  std::array<std::uint8_t, kSize> pack() const;
  static VatRateRecord unpack(const std::uint8_t* in);
  // The same into `into`, as NominalRecord's.
  static void unpack(const std::uint8_t* in, VatRateRecord& into);
};

// VATCONT record: 16 bytes, kept for the VAT programs.
struct VatControlRecord {
  static constexpr std::size_t kSize = 16;
  std::int16_t value1 = 0;       // 0
  std::int16_t value2 = 0;       // 2
  std::array<std::uint8_t, 12> unused{};  // 4..15

  bool operator==(const VatControlRecord&) const = default;
  std::array<std::uint8_t, kSize> pack() const;
  static VatControlRecord unpack(const std::uint8_t* in);
};

// A page of an account (PAGE) or an unpresented-items page (UP): 64 bytes.
struct PageRecord {
  static constexpr std::size_t kSize = 64;
  std::int16_t page_no = 0;          // 0; 0 in UP records
  char account_type = '\0';          // 2, 'B'/'C'
  char account_no = '\0';            // 3, '1'..'5'
  std::int16_t receipts_first = 0;   // 4
  std::int16_t receipts_last = 0;    // 6
  std::int16_t receipts_count = 0;   // 8
  std::int16_t payments_first = 0;   // 10
  std::int16_t payments_last = 0;    // 12
  std::int16_t payments_count = 0;   // 14
  std::int32_t first_date = 0;       // 16, YYMMDD
  std::int32_t last_date = 0;        // 20
  std::int32_t opening_balance = 0;  // 24
  std::int32_t closing_balance = 0;  // 28
  std::int32_t receipts_total = 0;   // 32
  std::int32_t receipts_vat = 0;     // 36
  std::int32_t payments_total = 0;   // 40
  std::int32_t payments_vat = 0;     // 44
  std::int16_t prev_page_rec = 0;    // 48
  std::int16_t next_page_rec = 0;    // 50
  std::array<std::uint8_t, 12> reserved{};  // 52..63

  bool operator==(const PageRecord&) const = default;
  std::array<std::uint8_t, kSize> pack() const;
  static PageRecord unpack(const std::uint8_t* in);

  // The page number, the balances and the link to the next page of a
  // record without the rest, for walks along an account's chain.
  struct Links {
    std::int16_t page_no = 0, next_page_rec = 0;
    std::int32_t opening_balance = 0, closing_balance = 0;
  };
  // Inline: the walks of every chain read it for each page of the file.
  static Links links(const std::uint8_t* in) {
    auto i16 = [in](std::size_t off) {
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(in[off] | (in[off + 1] << 8)));
    };
    auto i32 = [in](std::size_t off) {
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(in[off]) |
                                       static_cast<std::uint32_t>(in[off + 1]) << 8 |
                                       static_cast<std::uint32_t>(in[off + 2]) << 16 |
                                       static_cast<std::uint32_t>(in[off + 3]) << 24);
    };
    return {i16(0), i16(50), i32(24), i32(28)};
  }
};

// A transaction line or one of the six analysis records of a line: 128 bytes.
struct TranRecord {
  static constexpr std::size_t kSize = 128;
  std::int16_t page_no = 0;          // 0; 9999 unpresented item, 0 deleted/analysis
  char side = '\0';                  // 2, 'R'/'P'
  char account_type = '\0';          // 3, 'B'/'C'
  char account_no = '\0';            // 4, '1'..'5'
  std::string tran_no = std::string(5, '\0');     // 5
  std::int32_t date = 0;             // 10, YYMMDD
  std::string details = std::string(20, '\0');    // 14
  std::int32_t total = 0;            // 34, pence
  std::int32_t vat = 0;              // 38, pence
  std::string reference = std::string(9, '\0');   // 42
  std::int16_t vat_code = 0;         // 51; -1 on an analysed line
  std::int16_t nominal = 0;          // 53; -1 on an analysed line
  std::string comment = std::string(30, '\0');    // 55
  std::int16_t prev_tran_rec = 0;    // 85
  std::int16_t next_tran_rec = 0;    // 87
  std::int16_t analysis_rec = 0;     // 89
  char status = '\0';                // 91, 'Y', 'M', else not marked
  char block_marker = '\0';          // 92, 'B', 'E', else none
  std::array<std::uint8_t, 35> reserved{};  // 93..127

  bool operator==(const TranRecord&) const = default;
  std::array<std::uint8_t, kSize> pack() const;
  static TranRecord unpack(const std::uint8_t* in);
  // The same into `into`, whose texts keep their room: a walk over many
  // lines unpacks each without allocating.
  static void unpack(const std::uint8_t* in, TranRecord& into);

  // The amounts and links of a record without its texts, for walks that
  // only add up (the nominal reports over every line of the books).
  struct Figures {
    std::int32_t total = 0, vat = 0;
    std::int16_t nominal = 0, next_tran_rec = 0, analysis_rec = 0;
  };
  static Figures figures(const std::uint8_t* in);
};

// Text with trailing blanks (and zero bytes) removed.
std::string trim_right(const std::string& text);

}  // namespace torv
