// The art: LOGOS and GREETS as built keep the format the effects rely on and
// match the pictures in data/art; the converter refuses a picture that breaks
// the format, naming the fault, and writes no table then.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/greetpics.h"
#include "data/logopics.h"

namespace {

namespace fs = std::filesystem;
using greetpics::GREETS;
using logopics::LOGOS;

// ---- the tables as built ----------------------------------------------------

struct Area {
  // All four bounds are inclusive: a shape may touch row top and row bottom, column left and
  // column right.
  int top, bottom, left, right;
};
// Rows and columns count from 0. The converter states the same limits in the messages checked
// below, so a new area has to change in both places.
constexpr Area LOGO_AREA[2] = {{23, 64, 3, 153}, {27, 64, 3, 156}};

TEST(Logos, UseOnlyTheirColoursWithBackgroundOutsideTheShapes) {
  for (int n = 0; n < 2; ++n) {
    // The two logos lie one after the other in LOGOS, so the second starts LOGO_SIZE bytes in.
    const std::uint8_t* pic = &LOGOS[n * logopics::LOGO_SIZE];
    const Area a = LOGO_AREA[n];
    int background = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 160; ++x) {
        // Held as an int so that a failure prints the colour as a number; a uint8_t would go to
        // the stream as a character.
        const int c = pic[y * 160 + x];
        ASSERT_TRUE(c == 0 || c == 1 || c == 7 || c == 8 || c == 9 || c == 15)
            << "logo " << n + 1 << " pixel " << x << ", " << y << " colour " << c;
        // Column 155 of row 40 is outside for logo 1, whose right bound is 153, but inside for
        // logo 2, whose bound is 156.
        const bool outside = y < a.top || y > a.bottom || x < a.left || x > a.right;
        if (outside) {
          ASSERT_EQ(c, 9) << "logo " << n + 1 << " pixel " << x << ", " << y;
        }
        background += c == 9;
      }
    // The background covers most of the picture, the letters stand out on it.
    EXPECT_GT(background, 16000 * 6 / 10) << "logo " << n + 1;
    // Fewer than 14400 of the 16000 pixels may be background, so a blank or nearly blank logo
    // fails here although its colours are all allowed.
    EXPECT_LT(background, 16000 * 9 / 10) << "logo " << n + 1;
  }
}

TEST(Greets, StartBlackAndUseEveryIntensity) {
  // The black part is rows 0 to 101, 16320 pixels. An index splits into column and row: 16167 is
  // pixel (7, 101).
  for (int i = 0; i < 102 * 160; ++i) ASSERT_EQ(GREETS[i], 0) << "pixel " << i % 160 << ", " << i / 160;
  bool used[256] = {};
  for (std::uint8_t v : GREETS) used[v] = true;
  for (int v = 0; v < 256; ++v) EXPECT_TRUE(used[v]) << "intensity " << v;
  // The content reaches the bottom of the picture: the scroll never shows an
  // empty screen after it has begun.
  int lit_rows = 0;
  // Windows of 100 rows start every 50 rows, so each overlaps the next by half and a gap cannot
  // hide at a window's border.
  for (int y = 102; y < 1000; y += 50) {
    int lit = 0;
    // The last window starts at row 952 and is cut to 48 rows; without the limit it would read
    // past the end of GREETS.
    for (int y2 = y; y2 < std::min(1000, y + 100); ++y2)
      for (int x = 0; x < 160; ++x) lit += GREETS[y2 * 160 + x] > 128;
    lit_rows += lit > 0;
  }
  // The starts 102, 152, ... 952 make (952 - 102) / 50 + 1 = 18 windows, and each must hold a
  // pixel brighter than 128. Another step or picture height changes this number.
  EXPECT_EQ(lit_rows, 18);
}

// ---- PNG files --------------------------------------------------------------

struct Png {
  int w, h;
  int colour_type;  // PNG_COLOR_TYPE_PALETTE, _GRAY or _RGB
  int bit_depth;
  std::vector<std::uint8_t> pixels;  // one byte per pixel (three for RGB, two per grey16)
  std::vector<png_color> palette;
};

// The console palette, as the art uses it.
std::vector<png_color> console_palette() {
  // Each entry is 0xRRGGBB, and its place is the colour number the pixels use: entry 9, 0x5555FF,
  // is the logos' background.
  const std::uint32_t rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  std::vector<png_color> p;
  // The casts keep the low eight bits after each shift: 0xAA5500 becomes red 0xAA, green 0x55,
  // blue 0x00.
  for (std::uint32_t c : rgb)
    p.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
  return p;
}

// Returns nothing because ASSERT_NE leaves the function with a plain return, which needs a void
// function.
void write_png(const fs::path& path, const Png& pic) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, pic.w, pic.h, pic.bit_depth, pic.colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Grey and RGB pictures leave the palette empty and get no PLTE chunk. The palette has to be set
  // before png_write_info, which writes it out.
  if (!pic.palette.empty()) png_set_PLTE(png, info, pic.palette.data(), static_cast<int>(pic.palette.size()));
  png_write_info(png, info);
  // RGB counts three bytes, which holds for 8-bit samples, the one depth used with it here.
  const int bytes_per_pixel = pic.colour_type == PNG_COLOR_TYPE_RGB ? 3 : (pic.bit_depth == 16 ? 2 : 1);
  // Row y starts at y * w * bytes_per_pixel, so pixels must hold h full rows. A test that changes
  // w or h therefore resizes pixels as well.
  for (int y = 0; y < pic.h; ++y)
    png_write_row(png, const_cast<png_bytep>(&pic.pixels[static_cast<std::size_t>(y) * pic.w * bytes_per_pixel]));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// A plain picture of one colour that passes the converter with the default fill; the tests then
// change single pixels of it.
Png logo(std::uint8_t fill = 9) {
  return Png{160, 100, PNG_COLOR_TYPE_PALETTE, 8, std::vector<std::uint8_t>(16000, fill), console_palette()};
}

Png greets() {
  Png p{160, 1000, PNG_COLOR_TYPE_GRAY, 8, std::vector<std::uint8_t>(160000, 0), {}};
  // The 256 values do not fit in one row: 0 to 159 fill row 500, and 160 to 255 go on into columns
  // 0 to 95 of row 501.
  for (int i = 0; i < 256; ++i) p.pixels[500 * 160 + i] = static_cast<std::uint8_t>(i);
  return p;
}

// Fills in w, h and pixels; the colour type, bit depth and palette stay zero or empty. The picture
// must have one channel of at most 8 bits, since one byte is reserved per pixel.
Png read_png(const fs::path& path) {
  Png pic{};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    // ASSERT cannot be used in a function that returns a value. The failure is noted and an empty
    // picture returned, which the caller's size check then stops on.
    ADD_FAILURE() << "cannot open " << path;
    return pic;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_read_info(png, info);
  pic.w = static_cast<int>(png_get_image_width(png, info));
  pic.h = static_cast<int>(png_get_image_height(png, info));
  // Palette pictures may be stored with several pixels in a byte. Packing spreads them to one byte
  // each without scaling, so the values remain palette indices. It must be requested before
  // png_read_update_info.
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  png_read_update_info(png, info);
  pic.pixels.resize(static_cast<std::size_t>(pic.w) * pic.h);
  std::vector<png_bytep> rows(pic.h);
  for (int y = 0; y < pic.h; ++y) rows[y] = &pic.pixels[static_cast<std::size_t>(y) * pic.w];
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return pic;
}

TEST(Art, TablesHoldThePicturesOfDataArt) {
  const fs::path art = fs::path(QUORVANEL_SOURCE_DIR) / "data" / "art";
  const Png logo1 = read_png(art / "logo1.png"), logo2 = read_png(art / "logo2.png");
  const Png g = read_png(art / "greets.png");
  // The sizes are asserted first because the loops below index the pixels without a check of their
  // own.
  ASSERT_EQ(logo1.pixels.size(), 16000u);
  ASSERT_EQ(logo2.pixels.size(), 16000u);
  ASSERT_EQ(g.pixels.size(), 160000u);
  for (int i = 0; i < 16000; ++i) {
    // Palette indices are compared, not colours. ASSERT stops at the first difference instead of
    // reporting thousands of pixels.
    ASSERT_EQ(LOGOS[i], logo1.pixels[i]) << "logo 1 pixel " << i % 160 << ", " << i / 160;
    ASSERT_EQ(LOGOS[16000 + i], logo2.pixels[i]) << "logo 2 pixel " << i % 160 << ", " << i / 160;
  }
  for (int i = 0; i < 160000; ++i) ASSERT_EQ(GREETS[i], g.pixels[i]) << "greets pixel " << i % 160 << ", " << i / 160;
}

// ---- the converter ----------------------------------------------------------

class Converter : public ::testing::Test {
 protected:
  void SetUp() override {
    // A case of a table is named "Name/N": one folder all the same.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("artconv-test-" + std::to_string(getpid()) + "-" + name);
    // Clears what an earlier process with the same id may have left, since an old out.cpp would
    // make wrote() true.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the converter; returns its exit status and keeps what it printed.
  int run(const std::string& args) {
    // Error output is joined to standard output, because popen reads just the latter and the tests
    // search the messages.
    const std::string cmd = std::string(ARTCONV_PATH) + " " + args + " 2>&1";
    std::FILE* p = popen(cmd.c_str(), "r");
    output.clear();
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) output += buf;
    const int status = pclose(p);
    // A command that did not exit normally gives -1, which cannot be taken for the statuses 0, 1
    // and 2 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The file names matter: the fault tests look for logo1.png or logo2.png in the output to see
  // which picture was blamed.
  int logos(const Png& one, const Png& two) {
    write_png(dir / "logo1.png", one);
    write_png(dir / "logo2.png", two);
    return run("logos " + (dir / "out.cpp").string() + " " + (dir / "logo1.png").string() + " " +
               (dir / "logo2.png").string());
  }
  int greets_of(const Png& g) {
    write_png(dir / "greets.png", g);
    return run("greets " + (dir / "out.cpp").string() + " " + (dir / "greets.png").string());
  }
  bool wrote() const { return fs::exists(dir / "out.cpp"); }

  fs::path dir;
  std::string output;
};

TEST_F(Converter, AcceptsPicturesInTheFormat) {
  Png one = logo(), two = logo();
  // Row 23, column 3 and row 64, column 153 are the first and last places allowed, so these pixels
  // show that the bounds are inclusive.
  one.pixels[23 * 160 + 3] = 0;     // corners of logo 1's area
  one.pixels[64 * 160 + 153] = 15;
  two.pixels[27 * 160 + 156] = 7;   // and of logo 2's
  two.pixels[64 * 160 + 3] = 1;
  EXPECT_EQ(logos(one, two), 0) << output;
  EXPECT_TRUE(wrote());
  EXPECT_EQ(greets_of(greets()), 0) << output;
  EXPECT_TRUE(wrote());
}

struct LogoFault {
  const char* name;
  int which;  // 1 or 2: the picture that breaks the format
  // A plain function pointer, so the lambdas in the table below cannot capture anything.
  void (*spoil)(Png&);
  const char* message;
};

// GoogleTest finds this by its name and the argument's type, and uses it to print the parameter in
// place of raw bytes.
void PrintTo(const LogoFault& f, std::ostream* os) { *os << f.name << " in picture " << f.which; }

class LogoFaults : public Converter, public ::testing::WithParamInterface<LogoFault> {};

TEST_P(LogoFaults, AreRefusedWithTheirReason) {
  const LogoFault f = GetParam();
  Png one = logo(), two = logo();
  // One picture is spoiled and the other stays good, so the refusal must come from this fault.
  f.spoil(f.which == 1 ? one : two);
  EXPECT_EQ(logos(one, two), 1) << output;
  EXPECT_NE(output.find(f.which == 1 ? "logo1.png" : "logo2.png"), std::string::npos) << output;
  EXPECT_NE(output.find(f.message), std::string::npos) << output;
  EXPECT_FALSE(wrote());
}

INSTANTIATE_TEST_SUITE_P(
    Art, LogoFaults,
    ::testing::Values(
        LogoFault{"WrongSize", 1, [](Png& p) { p.w = 159, p.pixels.resize(159 * 100, 9); }, "a logo must be 160 x 100"},
        LogoFault{"NotIndexed", 2,
                  [](Png& p) {
                    // The 16000 bytes remain valid as 8-bit grey, so the size is still right and
                    // just the kind of picture is wrong.
                    p.colour_type = PNG_COLOR_TYPE_GRAY;
                    // A greyscale PNG may not have a PLTE chunk; with the palette emptied,
                    // write_png leaves it out.
                    p.palette.clear();
                  },
                  "must be an indexed-colour PNG"},
        LogoFault{"ColourOutsideTheSet", 1, [](Png& p) { p.pixels[40 * 160 + 50] = 3; },
                  "pixel (50, 40) has colour 3 (1 such pixels); a logo may use only the colours 0, 1, 7, 8, 9 and 15"},
        LogoFault{"EdgeNotBackground", 2, [](Png& p) { p.pixels[50 * 160 + 0] = 0; },
                  "pixel (0, 50) has colour 0 (1 such pixels); the edge lines"},
        LogoFault{"BottomEdge", 1, [](Png& p) { p.pixels[99 * 160 + 80] = 9, p.pixels[99 * 160 + 81] = 15; },
                  "pixel (81, 99) has colour 15"},
        LogoFault{"AboveTheArea", 1, [](Png& p) { p.pixels[22 * 160 + 80] = 15; },
                  "the shapes of logo 1 must lie within rows 23 to 64 and columns 3 to 153"},
        LogoFault{"RightOfTheFirstArea", 1, [](Png& p) { p.pixels[40 * 160 + 155] = 0; },
                  "pixel (155, 40) has colour 0"},
        LogoFault{"AboveTheSecondArea", 2, [](Png& p) { p.pixels[26 * 160 + 80] = 8; },
                  "the shapes of logo 2 must lie within rows 27 to 64 and columns 3 to 156"},
        LogoFault{"PaletteReordered", 2, [](Png& p) { std::swap(p.palette[9], p.palette[1]); },
                  "palette entry 9 is #0000aa, not light blue #5555ff"}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of RightOfTheFirstArea: the same pixel (155, 40) is refused in logo 1 and
// accepted in logo 2, so each logo is held to its own area.
TEST_F(Converter, ColumnOutsideTheFirstAreaIsInsideTheSecond) {
  Png two = logo();
  two.pixels[40 * 160 + 155] = 0;
  EXPECT_EQ(logos(logo(), two), 0) << output;
}

TEST_F(Converter, RefusesGreetingsThatBreakTheFormat) {
  Png small = greets();
  // One row short; the intensities in rows 500 and 501 are untouched, so the height is the fault.
  small.h = 999;
  small.pixels.resize(160 * 999);
  EXPECT_EQ(greets_of(small), 1);
  EXPECT_NE(output.find("is 160 x 999 pixels; the greetings must be 160 x 1000"), std::string::npos) << output;
  EXPECT_FALSE(wrote());

  Png lit = greets();
  // Row 101 is the last that must be black, and 1 is the faintest intensity that breaks the rule.
  lit.pixels[101 * 160 + 7] = 1;
  EXPECT_EQ(greets_of(lit), 1);
  EXPECT_NE(output.find("pixel (7, 101) is 1 (1 such pixels); rows 0 to 101 must be black"), std::string::npos)
      << output;

  Png gaps = greets();
  gaps.pixels[500 * 160 + 17] = 0;
  // Offset 200 runs over into row 501, column 40. Each intensity occurs once above 0, so clearing
  // the two pixels loses exactly 17 and 200.
  gaps.pixels[500 * 160 + 200] = 0;
  EXPECT_EQ(greets_of(gaps), 1);
  EXPECT_NE(output.find("2 intensities never occur (17, 200)"), std::string::npos) << output;

  Png rgb{160, 1000, PNG_COLOR_TYPE_RGB, 8, std::vector<std::uint8_t>(160000 * 3, 0), {}};
  EXPECT_EQ(greets_of(rgb), 1);
  EXPECT_NE(output.find("is RGB; the greetings must be an 8-bit greyscale PNG"), std::string::npos) << output;

  // Two bytes per pixel, matching what write_png counts for 16-bit grey.
  Png deep{160, 1000, PNG_COLOR_TYPE_GRAY, 16, std::vector<std::uint8_t>(160000 * 2, 0), {}};
  EXPECT_EQ(greets_of(deep), 1);
  EXPECT_NE(output.find("is greyscale, 16-bit; the greetings must be an 8-bit greyscale PNG"), std::string::npos)
      << output;
  EXPECT_FALSE(wrote());
}

TEST_F(Converter, RefusesFilesThatAreNoPictures) {
  EXPECT_EQ(run("greets " + (dir / "out.cpp").string() + " " + (dir / "missing.png").string()), 1);
  EXPECT_NE(output.find("missing.png: cannot be opened"), std::string::npos) << output;
  {
    // This file opens without trouble but lacks the PNG signature, so it must get another message
    // than the missing one.
    std::FILE* f = std::fopen((dir / "text.png").c_str(), "w");
    std::fputs("not a picture\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(run("greets " + (dir / "out.cpp").string() + " " + (dir / "text.png").string()), 1);
  EXPECT_NE(output.find("text.png: is not a PNG file"), std::string::npos) << output;
  // A PNG cut short in its pixel data.
  write_png(dir / "greets.png", greets());
  // The signature and the IHDR chunk take the first 33 bytes, so the cut file still starts as a
  // proper PNG.
  fs::resize_file(dir / "greets.png", 200);
  EXPECT_EQ(run("greets " + (dir / "out.cpp").string() + " " + (dir / "greets.png").string()), 1);
  EXPECT_NE(output.find("greets.png: is damaged"), std::string::npos) << output;
  EXPECT_FALSE(wrote());
  // A call without its pictures is a usage error with status 2, kept apart from status 1 for a
  // refused picture.
  EXPECT_EQ(run("logos " + (dir / "out.cpp").string()), 2);
  EXPECT_NE(output.find("usage: artconv"), std::string::npos) << output;
}

#ifdef ARTGEN_PATH
// Built when ARTGEN_PATH is defined. The generator has to succeed first, as it puts into dir the
// three pictures that both converter runs read.
TEST_F(Converter, GeneratorMakesPicturesThatPass) {
  // The art can be remade: the generator's pictures keep the format (they
  // need not equal data/art, which may carry touches by hand).
  ASSERT_EQ(std::system((std::string(ARTGEN_PATH) + " " + ARTGEN_FONT_DIR + " " + dir.string()).c_str()), 0);
  EXPECT_EQ(run("logos " + (dir / "out.cpp").string() + " " + (dir / "logo1.png").string() + " " +
                (dir / "logo2.png").string()),
            0)
      << output;
  EXPECT_EQ(run("greets " + (dir / "out.cpp").string() + " " + (dir / "greets.png").string()), 0) << output;
}
#endif

}  // namespace
