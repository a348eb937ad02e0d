// SPDX-License-Identifier: GPL-3.0-or-later
// The printer driver file: code lists, the selected record with the first
// record as fallback, reading that stops at the match, and the shipped file;
// and what the printer itself says when it cannot print.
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

// The printer's own words reach the message line: a command that is not
// there, a printer that is not on-line (the print then goes to the screen
// when the printer test is on, and to the printer when it is off), and a
// print that the command took without printing it.
TEST_F(PrinterDriverTest, PrinterSaysWhyItCannotPrint) {
  const Text kNoDestination = "lp: Error - No default destination.";
  struct Case {
    const char* what;
    bool set_up, on_line, test;
    const char* said;
    bool to_printer;     // the output is the printer
    const char* row25;   // what the message line then says
  };
  const Case cases[] = {
      {"not there", false, false, true, "TORV_PRINTER: printer command nosuchcmd not found", false,
       "TORV_PRINTER: printer command nosuchcmd not found"},
      {"none at all", false, false, false, "", false, kNoPrinterMessage},
      {"off-line, test on", true, false, true, "lp: Error - No default destination.", false,
       "Printer not ready: lp: Error - No default destination."},
      {"off-line, test off", true, false, false, "lp: Error - No default destination.", true,
       "Printing Report - Please Wait"},
      {"markup", true, false, true, "a~B~b", false, "Printer not ready: a-B-b"},
  };
  for (const Case& c : cases) {
    k.auto_printer_test = c.test;
    p.printer_online = c.set_up;
    p.printer_selected = c.on_line;
    p.printer_message = c.said;
    SCR50(k, "Printing Report - Please Wait");
    const int out = select_print_output(k, true);
    EXPECT_EQ(out > 0, c.to_printer) << c.what;
    EXPECT_NE(p.row_text(25).find(c.row25), std::string::npos) << c.what << ": " << p.row_text(25);
    EXPECT_EQ(p.printer_message, "") << c.what;  // taken
    if (out > 0) {
      StartPrintRun(k);
      PrintLine(k, Text("LINE ONE"));
      // The command fails as the print ends: its words, not the I/O error
      // dialog (which would list the books' files).
      p.printer_message = kNoDestination;
      p.advance(0.1).keys(" ");  // after the look for Esc at the end
      RunOutcome o = p.run([&] { EndPrintRun(k); });
      EXPECT_FALSE(o.ended || o.script_exhausted) << c.what;
      EXPECT_NE(p.row_text(25).find(
                    "Not printed: lp: Error - No default destination. - Press any key"),
                std::string::npos)
          << c.what << ": " << p.row_text(25);
      EXPECT_NE(k.error_flag, 'Y') << c.what;
      EXPECT_TRUE(p.script_empty()) << c.what;
      EXPECT_NE(p.printed.find("LINE ONE"), std::string::npos) << c.what;
    }
  }
}

}  // namespace
}  // namespace torv
