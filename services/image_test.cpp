// SPDX-License-Identifier: GPL-3.0-or-later
// Screen image files: the byte layout both ways, damaged files refused, the
// load through the file layer, the image tool's source rules and the
// shipped help page.
#include "services/image.h"

#include <cstdlib>

#include "services/services_fixture.h"

namespace torv {
namespace {

using ImageTest = ServicesTest;

TEST_F(ImageTest, LayoutBothWays) {
  std::vector<std::uint8_t> cells(kScreenBytes);
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint8_t>(i * 13);
  std::vector<std::uint8_t> file = make_image(cells.data(), 0xB000, 0x0010);
  ASSERT_EQ(file.size(), 4007u);
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 7),
            (std::vector<std::uint8_t>{0xFD, 0x00, 0xB0, 0x10, 0x00, 0xA0, 0x0F}));
  std::vector<std::uint8_t> back(kScreenBytes, 0xEE);
  ASSERT_TRUE(parse_image(file, back.data()));
  EXPECT_EQ(back, cells);

  // A shorter image fills the rest with zeros; a longer one is cut.
  std::vector<std::uint8_t> small = {0xFD, 0, 0, 0, 0, 4, 0, 'H', 0x07, 'i', 0x70};
  ASSERT_TRUE(parse_image(small, back.data()));
  EXPECT_EQ(back[0], 'H');
  EXPECT_EQ(back[3], 0x70);
  EXPECT_EQ(back[4], 0);
  EXPECT_EQ(back[3999], 0);
  std::vector<std::uint8_t> big = {0xFD, 0, 0, 0, 0, 0xA2, 0x0F};
  big.resize(7 + 4002, 'x');
  ASSERT_TRUE(parse_image(big, back.data()));
  EXPECT_EQ(back[3999], 'x');
}

TEST_F(ImageTest, DamagedFilesAreRefusedAndLeaveTheDestination) {
  std::vector<std::uint8_t> dest(kScreenBytes, 0x55);
  const std::vector<std::uint8_t> bad[] = {
      {},
      {0xFD, 0, 0},
      {0xFE, 0, 0, 0, 0, 2, 0, 'a', 7},   // wrong mark
      {0xFD, 0, 0, 0, 0, 8, 0, 'a', 7},   // fewer bytes than counted
  };
  for (const auto& b : bad) EXPECT_FALSE(parse_image(b, dest.data()));
  EXPECT_EQ(dest, std::vector<std::uint8_t>(kScreenBytes, 0x55));
}

TEST_F(ImageTest, LoadGoesThroughTheFileLayer) {
  std::vector<std::uint8_t> cells(kScreenBytes, 0x20);
  cells[0] = 'M';
  auto file = make_image(cells.data());
  put_file("MENU.SCC", std::string(file.begin(), file.end()));
  std::vector<std::uint8_t> dest(kScreenBytes);
  ASSERT_TRUE(load_image(k, "MENU.SCC", dest.data()));
  EXPECT_EQ(dest, cells);
  EXPECT_EQ(k.files[1].mode, ' ');  // closed after reading

  p.keys("I");
  bool ok = true;
  p.run([&] { ok = load_shipped_image(k, "POST.SCC", dest.data()); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(k.error_number, 53);
  EXPECT_NE(k.op_text.find("'POST.SCC'"), std::string::npos);  // named plainly
}

TEST_F(ImageTest, ToolCompilesPictureLegendAndRegions) {
  put_file("t.img.txt",
           "# a test picture\n"
           "picture\n"
           "|╔═╗ £\n"
           "|║x║\n"
           "\n"
           "attributes\n"
           "|ff hZ\n"
           "key f = 10 on 0\n"
           "key h = 15 on 4 blink\n"
           "key Z = 0x1E\n"
           "key d = 2 on 0\n"
           "default d\n"
           "region 25 79 25 80 f\n");
  std::string cmd = std::string(TORV_BIN) + "/mkimage " + path("t.img.txt") + " " + path("t.img");
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string img = file_bytes("t.img");
  ASSERT_EQ(img.size(), 4007u);
  auto ch = [&](int r, int c) { return static_cast<std::uint8_t>(img[7 + ((r - 1) * 80 + c - 1) * 2]); };
  auto at = [&](int r, int c) { return static_cast<std::uint8_t>(img[8 + ((r - 1) * 80 + c - 1) * 2]); };
  EXPECT_EQ(ch(1, 1), 0xC9);
  EXPECT_EQ(ch(1, 2), 0xCD);
  EXPECT_EQ(ch(1, 5), 0x9C);  // £
  EXPECT_EQ(ch(2, 2), 'x');
  EXPECT_EQ(ch(2, 4), ' ');   // past the line's end
  EXPECT_EQ(ch(25, 80), ' ');
  EXPECT_EQ(at(1, 1), 0x0A);
  EXPECT_EQ(at(1, 3), 0x02);  // a blank key takes the default
  EXPECT_EQ(at(1, 4), 0xCF);  // 15 on 4 with blink
  EXPECT_EQ(at(1, 5), 0x1E);
  EXPECT_EQ(at(1, 6), 0x02);  // past the line's end
  EXPECT_EQ(at(25, 78), 0x02);
  EXPECT_EQ(at(25, 79), 0x0A);  // the region
}

std::string many_rows(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "|row\n";
  return s;
}

TEST_F(ImageTest, ToolRefusesMistakesAndWritesNothing) {
  const std::string sources[] = {
      "picture\n|\xe2\x82\xac\n",           // a glyph the PC set lacks (euro sign)
      "attributes\n|q\n",                   // key without a legend
      "picture\n|" + std::string(81, 'x') + "\n",  // past column 80
      "picture\n" + many_rows(26),             // past row 25
      "|outside a section\n",
      "region 3 3 2 2 f\nkey f = 7 on 0\n",  // corners the wrong way round
      "key f = 16 on 0\n",                  // no such colour
      "frame 1 1\n",                        // unknown statement
  };
  for (const std::string& src : sources) {
    put_file("bad.img.txt", src);
    std::filesystem::remove(path("bad.img"));
    std::string cmd = std::string(TORV_BIN) + "/mkimage " + path("bad.img.txt") + " " +
                      path("bad.img") + " 2>/dev/null";
    EXPECT_NE(std::system(cmd.c_str()), 0) << src;
    EXPECT_FALSE(exists("bad.img")) << src;
  }
}

TEST_F(ImageTest, ShippedHelpPageExplainsTheFourAnswers) {
  p.share_dir = TORV_SHARE;
  std::vector<std::uint8_t> page(kScreenBytes);
  ASSERT_TRUE(read_image_quietly(p, p.shipped_file("IOERROR.HLP"), page.data()));
  std::string text;
  for (int r = 1; r <= 20; ++r) {
    for (int c = 1; c <= 80; ++c) text.push_back(static_cast<char>(page[((r - 1) * 80 + c - 1) * 2]));
  }
  for (const char* word : {"Abort", "Retry", "Ignore", "Dos Shell", "full disk", "drive",
                           "in use"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(page[0], 0xC9);  // framed
  EXPECT_EQ(page[1], 0x0A);
}

}  // namespace
}  // namespace torv
