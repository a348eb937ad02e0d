// SPDX-License-Identifier: GPL-3.0-or-later
// The printer driver file: code lists, the selected record with the first
// record as fallback, reading that stops at the match, and the shipped file.
#include "services/printer_driver.h"
#include "services/report_engine.h"

#include "services/services_fixture.h"

namespace torv {
namespace {

class PrinterDriverTest : public ServicesTest {
 protected:
  PrinterDriverTest() { p.share_dir = dir; }
};

TEST(CodesFromList, KeepsCodesAboveZeroRounded) {
  const std::pair<const char*, std::string> cases[] = {
      {"27,87,1", "\x1b\x57\x01"},
      {"27,87,0", "\x1b\x57"},
      {"", ""},
      {"15", "\x0f"},
      {" 27 , x,,-3,0,300,65.5,66.5,12abc", "\x1b\x42\x42\x0c"},  // halves to even
  };
  for (const auto& [list, codes] : cases) EXPECT_EQ(CodesFromList(list), codes) << list;
}

TEST_F(PrinterDriverTest, SelectedKeyIsUsedAndReadingStopsThere) {
  // Five records announced, three present: reading past "B" would fail.
  put_file("PRINTERS.DRV",
           "5\n"
           "\"Alpha\",\"12\",\"27,87,1\",\"27,87,0\",\"15\",\"18\",\"A\"\n"
           "\"Beta, wide\",\"27,64\",\"14\",\"20\",\"\",\"\",\"B\"\n"
           "\"Gamma\",\"\",\"\",\"\",\"\",\"\",\"C\"\n");
  PrinterCodes codes;
  codes.key = "B";
  RunOutcome o = p.run([&] { LoadPrinterDriver(k, codes); });
  EXPECT_FALSE(o.script_exhausted);
  EXPECT_EQ(codes.name, "Beta, wide");
  EXPECT_EQ(codes.page_start, "\x1b\x40");
  EXPECT_EQ(codes.double_on, "\x0e");
  EXPECT_EQ(codes.double_off, "\x14");
  EXPECT_TRUE(codes.double_available);
  EXPECT_EQ(codes.condensed_on, "");
  EXPECT_EQ(codes.condensed_off, "");
  EXPECT_EQ(k.files[1].mode, ' ');  // closed again
}

TEST_F(PrinterDriverTest, UnknownKeyTakesTheFirstRecordsCodesButNotItsName) {
  put_file("PRINTERS.DRV",
           "2\r\n"
           "\"Alpha\",\"12\",\"27,87,1\",\"27,87,0\",\"15\",\"18\",\"A\"\r\n"
           "\"Beta\",\"\",\"\",\"\",\"\",\"\",\"B\"\r\n");
  PrinterCodes codes;
  codes.key = "Z";
  codes.name = "as it was";
  LoadPrinterDriver(k, codes);
  EXPECT_EQ(codes.name, "as it was");
  EXPECT_EQ(codes.page_start, "\x0c");
  EXPECT_EQ(codes.double_on, "\x1b\x57\x01");
  EXPECT_EQ(codes.double_off, "\x1b\x57");
  EXPECT_EQ(codes.condensed_on, "\x0f");
  EXPECT_EQ(codes.condensed_off, "\x12");

  // A later record without double width clears what the first one gave.
  codes.key = "B";
  LoadPrinterDriver(k, codes);
  EXPECT_EQ(codes.name, "Beta");
  EXPECT_EQ(codes.double_on, "");
  EXPECT_FALSE(codes.double_available);
}

TEST_F(PrinterDriverTest, ShortFileAndMissingFileGoToTheDialog) {
  put_file("PRINTERS.DRV", "3\n\"Only\",\"\",\"27,87,1\",\"\",\"\",\"\",\"1\"\n");
  PrinterCodes codes;
  codes.key = "9";
  p.keys("I");
  RunOutcome o = p.run([&] { LoadPrinterDriver(k, codes); });
  EXPECT_FALSE(o.script_exhausted);
  EXPECT_EQ(k.error_number, 62);
  EXPECT_EQ(codes.double_on, "\x1b\x57\x01");  // the first record still counts
  EXPECT_EQ(k.files[1].mode, ' ');

  std::filesystem::remove(path("PRINTERS.DRV"));
  p.keys("I");
  std::vector<PrinterRecord> list;
  int result = 0;
  p.run([&] { result = read_printer_list(k, list); });
  EXPECT_EQ(result, -53);
  EXPECT_TRUE(list.empty());
}

TEST_F(PrinterDriverTest, ShippedFileStartsWithAPlainPrinter) {
  p.share_dir = TORV_SHARE;
  std::vector<PrinterRecord> list;
  ASSERT_EQ(read_printer_list(k, list), 0);
  ASSERT_GE(list.size(), 4u);
  EXPECT_EQ(list[0].key, "1");
  for (const Text* codes : {&list[0].page_start, &list[0].double_on, &list[0].double_off,
                            &list[0].condensed_on, &list[0].condensed_off}) {
    EXPECT_EQ(CodesFromList(*codes), "");
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].key.size(), 1u);
    EXPECT_LE(list[i].name.size(), 14u);  // fits the settings screen
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(list[i].key, list[j].key);
  }
  // The file entries: a PDF with double width and condensed, text and CSV.
  std::vector<FileKind> kinds;
  for (const PrinterRecord& r : list)
    if (file_kind_for(r.key) != FileKind::None) kinds.push_back(file_kind_for(r.key));
  EXPECT_EQ(kinds, (std::vector<FileKind>{FileKind::Pdf, FileKind::Text, FileKind::Csv}));
  PrinterCodes pdf;
  pdf.key = kPdfKey;
  LoadPrinterDriver(k, pdf);
  EXPECT_EQ(pdf.double_on + pdf.double_off + pdf.condensed_on + pdf.condensed_off,
            "\x1bW1\x1bW0\x0f\x12");
  PrinterCodes codes;
  codes.key = "2";
  LoadPrinterDriver(k, codes);
  // ESC W takes "1"/"0" as its parameter: a 0 byte would be dropped from the list.
  EXPECT_EQ(codes.double_on, "\x1bW1");
  EXPECT_EQ(codes.double_off, "\x1bW0");
  EXPECT_EQ(codes.condensed_on, "\x0f");
  EXPECT_EQ(codes.condensed_off, "\x12");
}

}  // namespace
}  // namespace torv
