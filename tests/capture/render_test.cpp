// The cells as pictures: the hand-drawn characters, the console font loader,
// the placeholder, and the PNG files.
#include "tools/capture/render.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/capture/run_program.h"
#include "tests/support/vga_colours.h"

namespace {

using capture::CELL_HEIGHT;
using capture::CELL_WIDTH;

// One cell drawn alone: 8 x 16 colour indices.
std::vector<std::uint8_t> draw(std::uint8_t ch, std::uint16_t attr, const capture::Font* font = nullptr) {
  std::vector<std::uint8_t> px(CELL_WIDTH * CELL_HEIGHT, 0xEE);
  capture::render_cell(platform::CharInfo{ch, 0, attr}, font, px.data(), 0, 0, CELL_WIDTH);
  return px;
}

// The rows of a cell as bit masks of the foreground, leftmost pixel bit 7.
std::vector<int> masks(const std::vector<std::uint8_t>& px, std::uint8_t fg, std::uint8_t bg) {
  std::vector<int> rows;
  for (int y = 0; y < CELL_HEIGHT; ++y) {
    int m = 0;
    for (int x = 0; x < CELL_WIDTH; ++x) {
      const std::uint8_t p = px[y * CELL_WIDTH + x];
      EXPECT_TRUE(p == fg || p == bg) << "pixel " << x << "," << y << " is " << int(p);
      if (p == fg) m |= 0x80 >> x;
    }
    rows.push_back(m);
  }
  return rows;
}

int count_bits(const std::vector<int>& rows) {
  int n = 0;
  for (int r : rows) n += __builtin_popcount(static_cast<unsigned>(r));
  return n;
}

struct GlyphCase {
  std::uint8_t ch;
  int lit;  // foreground pixels of 128
};

void PrintTo(const GlyphCase& c, std::ostream* os) { *os << "character " << int(c.ch); }

class HandDrawnGlyph : public ::testing::TestWithParam<GlyphCase> {};

// Foreground light red (12) on blue (1): bits 0..3 and 4..7 of the attribute.
TEST_P(HandDrawnGlyph, CoversItsShareOfTheCellInTheAttributesColours) {
  const GlyphCase c = GetParam();
  const auto rows = masks(draw(c.ch, 0x1C), 12, 1);
  EXPECT_EQ(count_bits(rows), c.lit);
}

INSTANTIATE_TEST_SUITE_P(Characters, HandDrawnGlyph,
                         ::testing::Values(GlyphCase{220, 64}, GlyphCase{219, 128}, GlyphCase{223, 64},
                                           GlyphCase{221, 64}, GlyphCase{222, 64}, GlyphCase{176, 32},
                                           GlyphCase{177, 64}, GlyphCase{178, 96}, GlyphCase{32, 0},
                                           GlyphCase{0, 0}, GlyphCase{255, 0}));

TEST(HandDrawnGlyph, LowerHalfBlockIsBackgroundAboveForegroundBelow) {
  const auto rows = masks(draw(220, 0x4E), 14, 4);
  for (int y = 0; y < CELL_HEIGHT; ++y) EXPECT_EQ(rows[y], y < 8 ? 0x00 : 0xFF) << "row " << y;
}

// The shades are regular: every row holds the same share and the pattern
// repeats every two rows. The light shade's dots never touch vertically, the
// medium shade is a checkerboard, and the dark shade leaves no column dark in
// two rows running.
TEST(HandDrawnGlyph, ShadesAreRegularDotPatterns) {
  const int per_row[3] = {2, 4, 6};
  std::vector<int> rows[3];
  for (int k = 0; k < 3; ++k) {
    rows[k] = masks(draw(static_cast<std::uint8_t>(176 + k), 0x0F), 15, 0);
    for (int y = 0; y < CELL_HEIGHT; ++y) {
      EXPECT_EQ(__builtin_popcount(static_cast<unsigned>(rows[k][y])), per_row[k]) << 176 + k << " row " << y;
      if (y >= 2) {
        EXPECT_EQ(rows[k][y], rows[k][y - 2]) << 176 + k << " row " << y;
      }
    }
  }
  EXPECT_EQ(rows[0][0] & rows[0][1], 0);
  EXPECT_EQ(rows[1][0] ^ rows[1][1], 0xFF);
  EXPECT_EQ(rows[2][0] | rows[2][1], 0xFF);
}

TEST(Placeholder, CharacterWithoutFontIsABoxOutline) {
  const auto rows = masks(draw('A', 0x0F), 15, 0);
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(rows[2], 0x7E);
  EXPECT_EQ(rows[7], 0x42);
  EXPECT_EQ(rows[13], 0x7E);
  EXPECT_EQ(rows[15], 0);
}

// The PNG's own palette (its PLTE chunk) is the VGA table at the colour
// indices, the one the terminal encoder sends in 24-bit form.
TEST(Palette, PngPaletteIsTheVgaTable) {
  std::uint8_t picture[16];
  for (int i = 0; i < 16; ++i) picture[i] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> png;
  std::string error;
  ASSERT_TRUE(capture::encode_png(picture, 16, 1, png, error)) << error;
  const std::uint8_t tag[4] = {'P', 'L', 'T', 'E'};
  const auto at = std::search(png.begin(), png.end(), tag, tag + 4);
  ASSERT_NE(at, png.end()) << "no PLTE chunk";
  const std::size_t start = static_cast<std::size_t>(at - png.begin());
  ASSERT_GE(start, 4u);
  const std::size_t length = std::size_t{png[start - 4]} << 24 | std::size_t{png[start - 3]} << 16 |
                             std::size_t{png[start - 2]} << 8 | png[start - 1];
  ASSERT_EQ(length, 48u);
  ASSERT_LE(start + 4 + length, png.size());
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t* e = &png[start + 4 + 3 * static_cast<std::size_t>(i)];
    EXPECT_EQ(std::uint32_t{e[0]} << 16 | std::uint32_t{e[1]} << 8 | e[2], vga::RGB[i]) << "entry " << i;
    EXPECT_EQ(platform::rgb_value(platform::PALETTE[i]), vga::RGB[i]) << "colour " << i;
  }
  // And the picture's pixels are those indices.
  // The process's own name: another run of the tests may share the folder.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("capture_palette_test_" + std::to_string(getpid()) + ".png")).string();
  ASSERT_TRUE(capture::write_png(path, picture, 16, 1, error)) << error;
  std::vector<std::uint8_t> back;
  int w = 0, h = 0;
  ASSERT_TRUE(capture::read_png(path, back, w, h, error)) << error;
  std::filesystem::remove(path);
  EXPECT_EQ(back, std::vector<std::uint8_t>(picture, picture + 16));
}

TEST(RenderCells, CellColumnAndRowGiveItsPlaceInThePicture) {
  std::vector<platform::CharInfo> cells(platform::SCREEN_CELLS, platform::CharInfo{219, 0, 0x00});
  cells[0] = {219, 0, 0x0A};
  cells[49 * 80 + 79] = {220, 0, 0x3C};
  cells[1 * 80 + 2] = {219, 0, 0x05};
  std::vector<std::uint8_t> pic(capture::PICTURE_SIZE, 0xEE);
  capture::render_cells(cells.data(), nullptr, pic.data());
  auto at = [&](int x, int y) { return int(pic[static_cast<std::size_t>(y) * capture::PICTURE_WIDTH + x]); };
  EXPECT_EQ(at(0, 0), 10);
  EXPECT_EQ(at(7, 15), 10);
  EXPECT_EQ(at(8, 0), 0);
  EXPECT_EQ(at(16, 16), 5);
  EXPECT_EQ(at(23, 31), 5);
  EXPECT_EQ(at(24, 31), 0);
  EXPECT_EQ(at(632, 784), 3);   // upper half of the last cell: background
  EXPECT_EQ(at(639, 799), 12);  // lower half: foreground
}

// ---- the console font loader ------------------------------------------------

// Glyph g of a test font: its index in the first row, a stripe below.
std::vector<std::uint8_t> test_glyph(int g) {
  std::vector<std::uint8_t> rows(CELL_HEIGHT, 0);
  rows[0] = static_cast<std::uint8_t>(g);
  rows[1] = 0x81;
  return rows;
}

void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

void write_gz(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(f);
}

// A PSF 2 font of three glyphs: 'A', the smiling face (U+263A, code page 437
// character 1) behind a sequence, and U+00E9 (130) in UTF-8.
std::vector<std::uint8_t> psf2_font(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> f = {0x72, 0xB5, 0x4A, 0x86};
  put32(f, 0);
  put32(f, 32);
  put32(f, 1);  // has a Unicode table
  put32(f, 3);
  put32(f, height * ((width + 7) / 8));
  put32(f, height);
  put32(f, width);
  for (int g = 0; g < 3; ++g) {
    auto rows = test_glyph(g + 1);
    rows.resize(height * ((width + 7) / 8));
    f.insert(f.end(), rows.begin(), rows.end());
  }
  f.insert(f.end(), {'A', 0xFF});                               // glyph 0
  f.insert(f.end(), {0xE2, 0x98, 0xBA, 0xFE, 'x', 'y', 0xFF});  // 1: U+263A, then a sequence
  f.insert(f.end(), {0xC3, 0xA9, 0xFF});                        // 2: U+00E9
  return f;
}

TEST(ConsoleFont, Psf2GlyphsAreFoundByTheirCodePoints) {
  const std::string dir = capture_test::scratch_dir("font_psf2");
  const std::string path = dir + "/test.psf.gz";
  write_gz(path, psf2_font(8, 16));
  capture::Font font;
  std::string error;
  ASSERT_TRUE(capture::load_console_font(path, font, error)) << error;
  EXPECT_EQ(font.covered, 3);
  ASSERT_TRUE(font.has['A']);
  EXPECT_EQ(font.rows['A'][0], 1);
  ASSERT_TRUE(font.has[1]);
  EXPECT_EQ(font.rows[1][0], 2);
  ASSERT_TRUE(font.has[130]);
  EXPECT_EQ(font.rows[130][0], 3);
  EXPECT_FALSE(font.has['B']);
  EXPECT_FALSE(font.has['x']) << "a sequence's characters are not glyphs of their own";
  // The font's glyph is drawn; a character it lacks gets the box.
  const auto a = masks(draw('A', 0x0F, &font), 15, 0);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], 0x81);
  EXPECT_EQ(masks(draw('B', 0x0F, &font), 15, 0)[2], 0x7E);
  // The hand-drawn characters stay hand-drawn whatever the font holds.
  EXPECT_EQ(count_bits(masks(draw(177, 0x0F, &font), 15, 0)), 64);
}

// A PSF1 font of 256 test glyphs, 16 rows each, with the mode byte given
// (0x02: a Unicode table follows, which the caller appends).
std::vector<std::uint8_t> psf1_glyphs(std::uint8_t mode) {
  std::vector<std::uint8_t> f = {0x36, 0x04, mode, 16};
  for (int g = 0; g < 256; ++g) {
    const auto rows = test_glyph(g);
    f.insert(f.end(), rows.begin(), rows.end());
  }
  return f;
}

// Writes the bytes as a font file in a scratch folder of that name and loads it.
::testing::AssertionResult load_font_file(const std::string& name, const std::vector<std::uint8_t>& bytes,
                                          capture::Font& font) {
  const std::string path = capture_test::scratch_dir(name) + "/font.psf";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return ::testing::AssertionFailure() << "cannot write " << path;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  std::string error;
  if (!capture::load_console_font(path, font, error)) return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

TEST(ConsoleFont, Psf1WithoutTableIsInCodePageOrder) {
  std::vector<std::uint8_t> f = psf1_glyphs(0x00);
  capture::Font font;
  ASSERT_TRUE(load_font_file("font_psf1", f, font));
  EXPECT_EQ(font.covered, 256);
  EXPECT_EQ(font.rows[200][0], 200);
}

TEST(ConsoleFont, Psf1TableMapsSixteenBitCodePoints) {
  std::vector<std::uint8_t> f = psf1_glyphs(0x02);
  // Glyph 0 is U+2554 (201, a double corner); every other glyph has no code.
  f.insert(f.end(), {0x54, 0x25, 0xFF, 0xFF});
  for (int g = 1; g < 256; ++g) f.insert(f.end(), {0xFF, 0xFF});
  capture::Font font;
  ASSERT_TRUE(load_font_file("font_psf1_table", f, font));
  EXPECT_EQ(font.covered, 1);
  EXPECT_TRUE(font.has[201]);
}

TEST(ConsoleFont, GapsAreFilledFromTheOtherVgaFontsBesideIt) {
  const std::string dir = capture_test::scratch_dir("font_siblings");
  // The main font has 'A' (and two more); a sibling has 'A' and 'B' in
  // code page order; a font that is not a VGA one is left alone.
  write_gz(dir + "/Main-VGA16.psf.gz", psf2_font(8, 16));
  std::vector<std::uint8_t> plain = {0x36, 0x04, 0x00, 16};
  for (int g = 0; g < 256; ++g) {
    auto rows = test_glyph(g == 'B' ? 0x42 : 0x99);
    plain.insert(plain.end(), rows.begin(), rows.end());
  }
  write_gz(dir + "/Other-VGA16.psf.gz", plain);
  plain[4 + 'B' * 16] = 0x77;  // sorts first, but is not a VGA font
  write_gz(dir + "/Other-Fixed16.psf.gz", plain);
  capture::Font font;
  std::string error;
  ASSERT_TRUE(capture::load_console_font(dir + "/Main-VGA16.psf.gz", font, error)) << error;
  capture::fill_from_vga_siblings(font);
  EXPECT_EQ(font.covered, 256);
  EXPECT_EQ(font.rows['A'][0], 1) << "a glyph the font has stays its own";
  EXPECT_EQ(font.rows['B'][0], 0x42);
}

TEST(ConsoleFont, RefusesWhatItCannotUse) {
  const std::string dir = capture_test::scratch_dir("font_bad");
  capture::Font font;
  font.covered = 77;
  std::string error;
  EXPECT_FALSE(capture::load_console_font(dir + "/missing.psf", font, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;

  write_gz(dir + "/small.psf.gz", psf2_font(8, 8));
  EXPECT_FALSE(capture::load_console_font(dir + "/small.psf.gz", font, error));
  EXPECT_NE(error.find("8 x 8"), std::string::npos) << error;

  write_gz(dir + "/text.psf.gz", {'h', 'e', 'l', 'l', 'o'});
  EXPECT_FALSE(capture::load_console_font(dir + "/text.psf.gz", font, error));
  EXPECT_NE(error.find("not a PSF"), std::string::npos) << error;

  auto cut = psf2_font(8, 16);
  cut.resize(40);
  write_gz(dir + "/cut.psf.gz", cut);
  EXPECT_FALSE(capture::load_console_font(dir + "/cut.psf.gz", font, error));
  EXPECT_NE(error.find("cut short"), std::string::npos) << error;
  EXPECT_EQ(font.covered, 77) << "a failed load leaves the font as it was";
}

// ---- PNG ----------------------------------------------------------------------

TEST(Png, ReadsBackTheSamePictureAndCarriesNoTimeStamp) {
  std::vector<platform::CharInfo> cells(platform::SCREEN_CELLS);
  for (int i = 0; i < platform::SCREEN_CELLS; ++i) {
    cells[i] = {static_cast<std::uint8_t>(i % 3 == 0 ? 220 : 176 + i % 3), 0,
                static_cast<std::uint16_t>(i & 0xFF)};
  }
  std::vector<std::uint8_t> pic(capture::PICTURE_SIZE);
  capture::render_cells(cells.data(), nullptr, pic.data());
  const std::string path = capture_test::scratch_dir("png") + "/cells.png";
  std::string error;
  ASSERT_TRUE(capture::write_png(path, pic.data(), capture::PICTURE_WIDTH, capture::PICTURE_HEIGHT, error))
      << error;
  std::vector<std::uint8_t> back;
  int w = 0, h = 0;
  ASSERT_TRUE(capture::read_png(path, back, w, h, error)) << error;
  EXPECT_EQ(w, capture::PICTURE_WIDTH);
  EXPECT_EQ(h, capture::PICTURE_HEIGHT);
  EXPECT_TRUE(back == pic);

  std::string bytes;
  ASSERT_TRUE(capture_test::read_file(path, bytes));
  EXPECT_EQ(bytes.find("tIME"), std::string::npos);
  EXPECT_EQ(bytes.find("tEXt"), std::string::npos);
  std::vector<std::uint8_t> again;
  ASSERT_TRUE(capture::encode_png(pic.data(), capture::PICTURE_WIDTH, capture::PICTURE_HEIGHT, again, error));
  EXPECT_EQ(std::string(again.begin(), again.end()), bytes);
}

TEST(Png, UnwritablePathIsReported) {
  std::vector<std::uint8_t> pic(capture::PICTURE_SIZE, 0);
  std::string error;
  EXPECT_FALSE(capture::write_png("/nonexistent-dir/x.png", pic.data(), capture::PICTURE_WIDTH,
                                  capture::PICTURE_HEIGHT, error));
  EXPECT_NE(error.find("cannot write /nonexistent-dir/x.png"), std::string::npos) << error;
}

}  // namespace
