// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the starting corpora of the fuzz targets into DIR/<target>/ from
// books made the way a user makes them: a company created through the main
// menu, then lines posted (plain, analysed, on a new page, a block, an
// unpresented item) through the posting program, with the keys recorded.
//   fuzz_seeds DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "company/company.h"
#include "create/create.h"
#include "fuzz/fuzz_support.h"
#include "menu/torvalen.h"
#include "posting/posting.h"
#include "records/records.h"
#include "records/shared_state.h"
#include "services/file_swap.h"
#include "services/journal.h"
#include "statement/rules.h"
#include "yearend/archives.h"

namespace {

using namespace torv;
using fuzz::Bytes;

constexpr int kUp = 72, kDown = 80, kF3 = 61, kF4 = 62;

using testing::read_bytes;

class Seeds {
 public:
  explicit Seeds(std::string out) : out_(std::move(out)) {}

  // Books inputs serve every target that takes a company's files.
  void put_books(const std::string& name, const Bytes& bytes) {
    put("books", name, bytes);
    put("reports", name, bytes);
  }
  void put(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::string dir = out_ + "/" + target;
    std::filesystem::create_directories(dir);
    testing::write_bytes(dir + "/" + name, bytes);
    ++count_;
  }
  int count() const { return count_; }

 private:
  std::string out_;
  int count_ = 0;
};

// torvalen, following its hand-overs to torvinit and back.
RunOutcome menu_run(MemoryPlatform& p, std::vector<std::uint8_t> block = {}) {
  RunOutcome o;
  std::string program = "torvalen";
  for (int i = 0; i < 10; ++i) {
    p.incoming_block = block;
    o = p.run([&] {
      if (program == "torvinit")
        torvinit_program(p);
      else
        torvalen_program(p);
    });
    if (!o.handed_over || (o.program != "torvalen" && o.program != "torvinit")) break;
    program = o.program;
    block = o.block;
  }
  return o;
}

// One plain line on the entry line (as a user types it).
void line(MemoryPlatform& p, const std::string& details, const std::string& nominal,
          const std::string& total) {
  p.keys("\r\r").keys(details + "\r").keys(nominal + "\r").keys(total + "\r");
  p.keys("\r\r").keys("\r\r");
}

Bytes books_input(const fuzz::FuzzDir& dir) {
  Bytes in;
  for (const std::string& name : fuzz::books_files()) {
    const std::string path = dir.file(name);
    if (std::filesystem::exists(path)) {
      const Bytes b = read_bytes(path);
      fuzz::add_piece(in, &b);
    } else {
      fuzz::add_piece(in, nullptr);
    }
  }
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  Seeds seeds(argv[1]);
  fuzz::FuzzDir dir;
  fuzz::ConfinedPlatform p(dir.path(), {}, TORV_SHARE);

  // A new company.
  p.keys("x").keys("Acme Trading\r").keys("\r").keys("\r").keys("\x1bY");
  menu_run(p);
  seeds.put_books("created", books_input(dir));

  // Lines posted, keys recorded.
  p.settings["TORV_KEYS_OUT"] = "KEYS.REC";
  p.keys("x\r1\r");
  RunOutcome o = menu_run(p);
  if (!o.handed_over || o.program != "torvpost") {
    std::fprintf(stderr, "fuzz_seeds: the menu did not start posting\n%s", p.dump_text().c_str());
    return 1;
  }
  seeds.put("handover", "to_posting", o.block);
  p.keys("B1\rR");
  line(p, "Sale of goods", "1", "115");
  line(p, "Cash sale", "1", "20");
  p.keys("\r\rMixed takings\r*");
  p.keys("Part A\r1\r10\r\r\r").keys("Part B\r143\r20\r\r\r").keys("Part C\r142\r30\r");
  p.keys("\x1b").keys("\r\r");
  for (const char* t : {"1", "2", "3"}) line(p, "Cheque", "1", t);
  p.ext(kUp).ext(kUp).ext(kUp).ext(kF3).ext(kDown).ext(kDown).ext(kF4);  // a block, lines 4..6
  p.keys("\x1b\x1b");
  p.keys("C52\rP").keys("Y").keys("P");  // page 2 of every account, payments
  line(p, "Stationery", "1", "12.50");
  p.keys("\x1b\x1b\x1b\x1b");
  p.incoming_block = o.block;
  o = p.run([&] { torvpost_program(p); });
  p.close_all();
  if (!o.handed_over) {
    std::fprintf(stderr, "fuzz_seeds: posting did not hand back\n%s", p.dump_text().c_str());
    return 1;
  }
  seeds.put("handover", "from_posting", o.block);
  const Bytes seeds_books = books_input(dir);
  seeds.put_books("posted", seeds_books);

  // An unpresented item through bank reconciliation's selector.
  SharedState s;
  if (unpack_shared_state(o.block, s)) {
    s.selector = "6";
    p.keys("1").keys("R").keys("\r\rCheque in transit\r").ext(59).keys("\r").keys("50\r\r\r");
    p.keys("\x1b\x1b\x1b");
    p.incoming_block = pack_shared_state(s);
    p.run([&] { torvpost_program(p); });
    p.close_all();
    seeds.put_books("unpresented", books_input(dir));
  }
  p.settings.erase("TORV_KEYS_OUT");
  seeds.put("keys", "session", read_bytes(dir.file("KEYS.REC")));
  seeds.put("keys", "extended", Bytes{'a', 0, 59, 0, 0, '\r', 0x1b});
  for (const auto& [name, sel] : {std::pair<const char*, std::string>{"bank_line", "92,2,1,P,2"},
                                  {"unpresented", "93,-3,9999,R,999"}})
    seeds.put("found_selector", name, Bytes(sel.begin(), sel.end()));

  // Records: the control records, a page, lines, a nominal, a VAT rate.
  const auto records = [&](const std::string& file, std::size_t len, int upto) {
    const Bytes b = read_bytes(dir.file(file));
    for (int r = 0; r < upto && (r + 1) * len <= b.size(); ++r)
      seeds.put("records", file + "." + std::to_string(r + 1),
                Bytes(b.begin() + static_cast<long>(r * len),
                      b.begin() + static_cast<long>((r + 1) * len)));
  };
  records("CONTROL", ControlRecord::kSize, 2);
  records("CONTROL.001", ControlRecord::kSize, 1);
  records("PAGE.001", PageRecord::kSize, 1);
  records("TRAN.001", TranRecord::kSize, 3);
  records("NOMINAL.001", NominalRecord::kSize, 1);
  records("VATRATE.001", VatRateRecord::kSize, 1);

  // A journal of the records a saved line writes.
  const Bytes tran = read_bytes(dir.file("TRAN.001"));
  const Bytes page = read_bytes(dir.file("PAGE.001"));
  std::vector<KeptWrite> writes;
  if (tran.size() >= 128 && page.size() >= 64) {
    writes.push_back({"C:TRAN.001", 128, Bytes(tran.begin(), tran.begin() + 128)});
    writes.push_back({"C:PAGE.001", 0, Bytes(page.begin(), page.begin() + 64)});
  }
  const Bytes journal = journal_bytes(writes);
  seeds.put("journal", "saved_line", journal);
  // Replay: the posted books with that journal, to be sealed by the target
  // (first byte odd), and with a draft beside it.
  Bytes replay = seeds_books;
  Bytes body = {1};
  body.insert(body.end(), journal.begin(), journal.end() - 4);
  fuzz::add_piece(replay, &body);
  seeds.put("replay", "journal", replay);
  fuzz::add_piece(replay, &journal);
  seeds.put("replay", "journal_and_draft", replay);

  // The year end's lists: the posted books archived as a year end archives
  // them, and the replacement list of a restore of that archive.
  SharedState company;
  company.data_drive = company.control_drive = "C:";
  set_company_extension(company, 1);
  const Archive archived = archive_company(p, company, kYearEndArchivePrefix, 261220);
  std::vector<NewContent> restore;
  std::string failure;
  if (!archived.ok ||
      !yearend::archived_contents(p, company, archived.directory, restore, failure)) {
    std::fprintf(stderr, "fuzz_seeds: no archive of the books (%s%s)\n", archived.failure.c_str(),
                 failure.c_str());
    return 1;
  }
  const std::vector<CompanyFile> files = company_files(company);
  const Bytes archive_list = read_bytes(dir.file(archived.directory.substr(2) + "/FILES.001"));
  const Bytes archive_control = read_bytes(dir.file(archived.directory.substr(2) + "/CONTROL.001"));
  // Set-up bytes of the archive target: held, in the books, a stale view copy.
  Bytes archive_setup = {0};
  for (const CompanyFile& f : files) {
    const bool held = std::filesystem::exists(dir.file(f.name.substr(2)));
    archive_setup.push_back(static_cast<std::uint8_t>(held ? 3 : 4));
  }
  const auto archive_input = [&](const Bytes& setup, const Bytes* list,
                                 const std::string& dirs = "") {
    Bytes in;
    fuzz::add_piece(in, &setup);
    fuzz::add_piece(in, list);
    fuzz::add_piece(in, &archive_control);
    const Bytes names(dirs.begin(), dirs.end());
    fuzz::add_piece(in, &names);
    return in;
  };
  seeds.put("archive", "year_end", archive_input(archive_setup, &archive_list));
  seeds.put("archive", "without_list", archive_input(archive_setup, nullptr));
  const Bytes cut_short = archive_list_bytes({});  // as a kill during the copies leaves it
  seeds.put("archive", "cut_short", archive_input(archive_setup, &cut_short));
  // Other archives of the company beside it, and names that only look like one.
  seeds.put("archive", "beside_others",
            archive_input(archive_setup, &archive_list,
                          "YE250101\nYE261220-2\nYE991231\nYE000101-99\nYE26122\nYE261220-1\n"
                          "ye270101"));
  archive_setup[0] = 1;  // the data drive on D:
  seeds.put("archive", "drive_d", archive_input(archive_setup, &archive_list));

  std::vector<std::string> swap_names;
  for (const NewContent& c : restore)
    swap_names.push_back(c.remove ? kSwapRemoveMark + c.name : c.name);
  const Bytes swap_list = swap_list_bytes(swap_names);
  // Set-up bytes of the swap target: every file of company 1 on drive C: and
  // its temporary there, the rest of drive C: without temporaries.
  const auto swap_setup = [](std::uint8_t drives, std::uint8_t own, std::uint8_t other) {
    Bytes setup = {drives};
    for (const char* ext : {".001", ".002"})
      for (int stem = 0; stem < 13; ++stem) setup.push_back(ext[3] == '1' ? own : other);
    return setup;
  };
  const auto swap_input = [](const Bytes& setup, const Bytes* list, const Bytes* draft) {
    Bytes in;
    fuzz::add_piece(in, &setup);
    fuzz::add_piece(in, list);
    fuzz::add_piece(in, draft);
    return in;
  };
  seeds.put("swap", "restore", swap_input(swap_setup(0, 3, 1), &swap_list, nullptr));
  seeds.put("swap", "restore_half_done", swap_input(swap_setup(0, 1, 3), &swap_list, nullptr));
  seeds.put("swap", "draft_only", swap_input(swap_setup(0, 3, 3), nullptr, &swap_list));
  const Bytes other_company = swap_list_bytes({"C:PAGE.001", "C:PAGE.002"});
  seeds.put("swap", "other_company", swap_input(swap_setup(0, 3, 3), &other_company, nullptr));

  seeds.put("data_path", "datapath", read_bytes(dir.file("DATAPATH.TRV")));
  Bytes drv = {'C'};
  const Bytes shipped_drv = read_bytes(std::string(TORV_SHARE) + "/PRINTERS.DRV");
  drv.insert(drv.end(), shipped_drv.begin(), shipped_drv.end());
  seeds.put("printer_driver", "shipped", drv);
  for (const char* img : {"IOERROR.HLP", "MENU.SCC"})
    seeds.put("image", img, read_bytes(std::string(TORV_SHARE) + "/" + img));

  // Bank statements: a CSV with its mapping bytes in front (date 1, amount 4,
  // description 2, reference 3, balance 5, DD/MM/YYYY, comma, one heading
  // row), and an OFX file behind ten bytes that choose nothing.
  const std::string csv =
      "Date,Description,Reference,Amount,Balance\r\n03/12/2026,CHEQUE,000123,-100.00,900.00\r\n"
      "05/12/2026,\"PAYING IN, BRANCH\",,45.50,945.50\r\n06/12/2026,CHARGES,,(2.50),943.00\r\n";
  Bytes statement = {1, 4, 0, 0, 2, 3, 5, 0, 0, 1};
  statement.insert(statement.end(), csv.begin(), csv.end());
  seeds.put("statement", "csv", statement);
  const std::string ofx =
      "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
      "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
      "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTRS>"
      "<CURDEF>GBP<BANKACCTFROM><BANKID>1<ACCTID>2<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST>"
      "<DTSTART>20261201<DTEND>20261231<STMTTRN><TRNTYPE>CHECK<DTPOSTED>20261203<TRNAMT>-100.00"
      "<FITID>A1<CHECKNUM>000123<NAME>CHEQUE</STMTTRN></BANKTRANLIST><LEDGERBAL><BALAMT>900.00"
      "<DTASOF>20261231</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
  Bytes ofx_seed(10, 0);
  ofx_seed.insert(ofx_seed.end(), ofx.begin(), ofx.end());
  seeds.put("statement", "ofx", ofx_seed);

  // HMRC: a settings file and a token file (first byte 0 and 1), and the
  // answers (first byte: the reader, second: an error's status).
  const auto text = [](std::uint8_t first, const std::string& t) {
    Bytes b = {first};
    b.insert(b.end(), t.begin(), t.end());
    return b;
  };
  seeds.put("hmrc_settings", "conf",
            text(0, "# mine\nclient_id = abc\nclient_secret = s3cret\nenvironment = sandbox\n"
                    "api_base = http://127.0.0.1:9000\nauth_base = https://test-www.tax.service.gov.uk/\n"
                    "redirect_port = 8421\n"));
  seeds.put("hmrc_settings", "tokens",
            text(1, R"({"access_token":"a1","refresh_token":"r1","scope":"read:vat write:vat",)"
                    R"("access_expires_at":1799999999,"granted_at":1790000000})"));
  const auto answer = [&](std::uint8_t reader, const std::string& t) {
    Bytes b = {reader, 0};
    b.insert(b.end(), t.begin(), t.end());
    return b;
  };
  seeds.put("hmrc_answers", "obligations",
            answer(0, R"({"obligations":[{"start":"2017-01-01","end":"2017-03-31","due":"2017-05-07",)"
                      R"("status":"F","periodKey":"18A1","received":"2017-05-06"}]})"));
  seeds.put("hmrc_answers", "return",
            answer(1, R"({"periodKey":"#001","vatDueSales":10.00,"vatDueAcquisitions":-0.05,"totalVatDue":9.95,)"
                      R"("vatReclaimedCurrPeriod":2000.00,"netVatDue":1990.05,"totalValueSalesExVAT":6172,)"
                      R"("totalValuePurchasesExVAT":10000,"totalValueGoodsSuppliedExVAT":0,)"
                      R"("totalAcquisitionsExVAT":-3})"));
  seeds.put("hmrc_answers", "receipt",
            answer(2, R"({"processingDate":"2027-01-04T10:00:00.000Z","formBundleNumber":"123456789012",)"
                      R"("paymentIndicator":"DD","chargeRefNumber":"XM002610011594"})"));
  seeds.put("hmrc_answers", "invalid_request",
            answer(3, R"({"code":"INVALID_REQUEST","message":"Invalid request","errors":[{"code":)"
                      R"("INVALID_MONETARY_AMOUNT","message":"amount","path":"/vatDueSales"}]})"));

  // Bank rules: three rules as the rules screen writes them, then an
  // unused record and one after it.
  Bytes rules_file;
  for (const char* name : {"BT GROUP", "RENT", "CHARGES"}) {
    torv::statement::Rule r;
    r.contains = name;
    r.direction = name[0] == 'R' ? 'P' : '\0';
    r.account = name[0] == 'C' ? 1 : 0;
    r.least = name[0] == 'R' ? 10000 : 0;
    r.nominal = 209;
    r.vat_code = 5;
    r.details = name[0] == 'B' ? "TELEPHONE" : "";
    const auto b = r.pack();
    rules_file.insert(rules_file.end(), b.begin(), b.end());
  }
  rules_file.resize(rules_file.size() + 2 * torv::statement::kRuleLength, 0);
  seeds.put("rules", "three", rules_file);

  std::printf("fuzz_seeds: %d seeds in %s\n", seeds.count(), argv[1]);
  return 0;
}
