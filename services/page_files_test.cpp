// SPDX-License-Identifier: GPL-3.0-or-later
// Printed pages made into text and PDF files; the PDF read back with
// poppler's pdftotext and pdfinfo (skipped where they are not installed).
#include "services/page_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace torv {
namespace {

TEST(PageFiles, TextDropsTheCodesAndKeepsThePages) {
  const std::pair<std::string, std::string> cases[] = {
      {"A  \r\nB\r\n\f", "A\nB\n"},
      {"P1\r\n\fP2\r\n\f", "P1\n\fP2\n"},
      // Double width, condensed and a page-start sequence print nothing.
      {"\x1bW1TITLE\x1bW0\r\n\x0fsmall\x12\r\n\x1b" "CB" "x\r\n\f", "TITLE\nsmall\nx\n"},
      {"\x9c 1\xc9\xcd\xbb\r\n\f", "£ 1╔═╗\n"},
      {"", ""},
  };
  for (const auto& [printed, text] : cases) EXPECT_EQ(text_from_print(printed), text) << printed;
}

std::string run(const std::string& command) {
  std::string out;
  FILE* f = ::popen(command.c_str(), "r");
  if (f == nullptr) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  ::pclose(f);
  return out;
}

// Word boxes from pdftotext -bbox: text -> (xMin, xMax, yMin).
struct Word {
  std::string text;
  double x0, x1, y0;
};
std::vector<Word> words(const std::string& bbox_html) {
  std::vector<Word> out;
  const std::regex re(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>");
  for (std::sregex_iterator it(bbox_html.begin(), bbox_html.end(), re), end; it != end; ++it)
    out.push_back(Word{(*it)[4], std::stod((*it)[1]), std::stod((*it)[3]), std::stod((*it)[2])});
  return out;
}

TEST(PageFiles, PdfIsA4PagesOfTheMonospacedGrid) {
  if (::system("command -v pdftotext >/dev/null 2>&1 && command -v pdfinfo >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "poppler-utils not installed";
  std::string printed;
  printed += "                                      \x1bW1TITLE\x1bW0\r\n";
  printed += "NORMAL  \x9c" "12.50\r\n";
  printed += "\x0f" "CONDENSED\x12\r\n";
  printed += "\xc9\xcd\xcd\xbb\r\n\xc8\xcd\xcd\xbc\r\n\f";
  for (int i = 2; i <= 66; ++i) printed += "\r\n";
  printed += "PAGE2 LAST LINE\r\n\f";
  std::string pdf, error;
  ASSERT_TRUE(pdf_from_print(printed, pdf, error)) << error;
  ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);

  char tmpl[] = "/tmp/torv_pdf_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, file = dir + "/r.pdf";
  std::ofstream(file, std::ios::binary) << pdf;

  const std::string info = run("pdfinfo " + file);
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +2\n"))) << info;
  EXPECT_NE(info.find("595.28 x 841.89 pts (A4)"), std::string::npos) << info;
  const std::string text = run("pdftotext -layout " + file + " -");
  for (const char* want : {"TITLE", "NORMAL", "£12.50", "CONDENSED", "╔══╗", "╚══╝", "PAGE2 LAST LINE"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_LT(text.find("╔══╗"), text.find('\f'));
  EXPECT_GT(text.find("PAGE2"), text.find('\f'));  // after the page break

  // Widths on the page: 10 characters an inch, double and condensed pitch,
  // and the last of 66 lines near the foot of the sheet.
  std::map<std::string, Word> at;
  for (const Word& w : words(run("pdftotext -bbox " + file + " -"))) at.emplace(w.text, w);
  ASSERT_EQ(at.count("NORMAL") + at.count("TITLE") + at.count("CONDENSED") + at.count("PAGE2"), 4u);
  const double pica = (at["NORMAL"].x1 - at["NORMAL"].x0) / 6;
  EXPECT_NEAR(pica, 7.2, 0.3);
  EXPECT_NEAR((at["TITLE"].x1 - at["TITLE"].x0) / 5, 2 * pica, 0.5);
  EXPECT_NEAR((at["CONDENSED"].x1 - at["CONDENSED"].x0) / 9, 72 / 17.1, 0.3);
  EXPECT_NEAR(at["TITLE"].x0 - at["NORMAL"].x0, 38 * pica, 1.0);
  EXPECT_NEAR(at["PAGE2"].y0 - at["NORMAL"].y0, 65 * 12 - 12, 2.0);

  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace torv
