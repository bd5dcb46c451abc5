// BLITSCREEN80 and BLITSCREENHIRESANSI as the screen receives them, the
// overlay region by level, and the loader of ANSIPICS.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/fake/fake.h"
#include "tests/support/fixture.h"
#include "tests/support/images.h"
#include "textlib/textlib.h"

namespace {

using platform::CharInfo;
using platform::SCREEN_CELLS;
using platform::SCREEN_COLS;
using textlib::ANSIPICS;
using textlib::SCRBUFF;

// Fills SCRBUFF with pixels and ANSIPICS with character and attribute pairs, runs a presenter, and
// checks the cells in the fake platform's last frame. SetUp has to create the screen first,
// because the presenters write to GSCREENBUFFER. Both buffers are global, so a test starts from
// cleared pictures and sets what it needs. Two tests call the convert functions directly and
// compare the result with a named reference.
class PresentersTest : public support::Fixture {
 protected:
  void SetUp() override {
    support::Fixture::SetUp();
    std::memset(ANSIPICS, 0, sizeof ANSIPICS);
    // A screen for the presenters to write to; CI is the fixture's.
    textlib::GSCREENBUFFER = platform::screen_create();
  }
  // Column first, then row, the reverse of the row * 80 + column index. The reference points into
  // the last frame, so read it before the next blit.
  static const CharInfo& cell(int c, int r) { return fake::last_frame()[r * SCREEN_COLS + c]; }
  // Cells of the last frame that show the picture's marker character.
  static int overlaid(std::uint8_t marker) {
    int n = 0;
    // The marker must not be 220, the half block, when counting picture cells; passing 220 counts
    // the cells left uncovered.
    for (int i = 0; i < SCREEN_CELLS; ++i) n += fake::last_frame()[i].ch == marker;
    return n;
  }
  // SCRBUFF and ANSIPICS filled with a fixed pseudo-random pattern.
  static void scramble() {
    // The seed is fixed, so a failure repeats. Unsigned arithmetic wraps by definition, and the
    // top byte is taken because the low bits of such a generator repeat after short periods. The
    // state runs on from SCRBUFF into ANSIPICS.
    std::uint32_t s = 12345;
    for (auto& p : SCRBUFF) p = static_cast<std::uint8_t>((s = s * 1103515245u + 12345u) >> 24);
    for (auto& p : ANSIPICS) p = static_cast<std::uint8_t>((s = s * 1103515245u + 12345u) >> 24);
  }
  // Every cell of picture n (0 or 1) is character marker, attribute n * 16 + 7.
  static void fill_picture(int n, std::uint8_t marker) {
    for (std::size_t i = 0; i < textlib::ANSI_PICTURE_SIZE; i += 2) {
      ANSIPICS[n * textlib::ANSI_PICTURE_SIZE + i] = marker;
      ANSIPICS[n * textlib::ANSI_PICTURE_SIZE + i + 1] = static_cast<std::uint8_t>(n * 16 + 7);
    }
  }
};

// ---- BLITSCREEN80 -------------------------------------------------------------

TEST_F(PresentersTest, Blit80ZeroBufferIsAllBlack) {
  textlib::BLITSCREEN80();
  ASSERT_EQ(fake::frames(), 1u);
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    ASSERT_EQ(fake::last_frame()[i].ch, 219) << "cell " << i;
    ASSERT_EQ(fake::last_frame()[i].attr, 0x00) << "cell " << i;
  }
}

TEST_F(PresentersTest, Blit80Levels) {
  struct Case {
    std::uint8_t byte;
    std::uint8_t ch;
    std::uint16_t attr;
  };
  // Each attribute's background is the foreground before it (0x08, 0x87, 0x7F), so the ramp
  // continues from a full block into the next light shade. Example for the mask: 192 + 15 = 207,
  // and 207 AND 63 = 15, the brightest level.
  const Case cases[] = {
      {0, 219, 0x00},  {1, 176, 0x08},  {2, 176, 0x08},  {3, 177, 0x08},  {4, 177, 0x08},
      {5, 178, 0x08},  {6, 219, 0x08},  {7, 176, 0x87},  {8, 177, 0x87},  {9, 178, 0x87},
      {10, 219, 0x87}, {11, 176, 0x7F}, {12, 177, 0x7F}, {13, 178, 0x7F}, {14, 178, 0x7F},
      {15, 219, 0x7F},
      // Only the low six bits count.
      {64 + 1, 176, 0x08}, {128 + 7, 176, 0x87}, {192 + 15, 219, 0x7F},
      // Low six bits 16..63 lie past the 16 levels: shown as the brightest.
      {16, 219, 0x7F}, {17, 219, 0x7F}, {40, 219, 0x7F}, {63, 219, 0x7F}, {64 + 16, 219, 0x7F},
      {255, 219, 0x7F},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) SCRBUFF[i] = cases[i].byte;
  textlib::BLITSCREEN80();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "byte " << int(cases[i].byte));
    EXPECT_EQ(fake::last_frame()[i].ch, cases[i].ch);
    EXPECT_EQ(fake::last_frame()[i].attr, cases[i].attr);
  }
}

TEST_F(PresentersTest, Blit80RowsAre80Bytes) {
  // Byte 80 is cell (0, 1), though PUTPIXEL would call it pixel (80, 0);
  // bytes from 4000 on are not shown.
  SCRBUFF[80] = 15;
  // 3999 = 49 * 80 + 79, the last cell shown.
  SCRBUFF[3999] = 7;
  // The brightest value fills the rest, so a read from beyond byte 3999 would raise the lit count
  // above 2.
  std::memset(SCRBUFF + 4000, 15, textlib::BUFF_SIZE - 4000);
  textlib::BLITSCREEN80();
  EXPECT_EQ(cell(0, 1).ch, 219);
  EXPECT_EQ(cell(0, 1).attr, 0x7F);
  EXPECT_EQ(cell(79, 49).ch, 176);
  EXPECT_EQ(cell(79, 49).attr, 0x87);
  int lit = 0;
  for (int i = 0; i < SCREEN_CELLS; ++i) lit += fake::last_frame()[i].attr != 0;
  EXPECT_EQ(lit, 2);
}

TEST_F(PresentersTest, Blit80WaitsForTheClockAndWritesOnce) {
  textlib::BLITSCREEN80();
  // The second call has to wait out the 24 ms deadline set by the first, whatever the time was at
  // the start.
  textlib::BLITSCREEN80();
  EXPECT_EQ(fake::frames(), 2u);
  EXPECT_GE(fake::last_frame_time_us(), 24000u);
}

TEST_F(PresentersTest, Blit80Frame) {
  // The ramp runs from 0 to (79 + 49) / 8 = 16, so the last cell also covers the first value past
  // the 16 levels.
  for (int i = 0; i < 4000; ++i) SCRBUFF[i] = static_cast<std::uint8_t>((i % 80 + i / 80) / 8);
  textlib::convert_80();
  EXPECT_TRUE(support::cells_match("presenters_blit80_ramp"));
}

// ---- BLITSCREENHIRESANSI --------------------------------------------------------

TEST_F(PresentersTest, AnsiTableEqualsTheHalfBlockTable) {
  for (int i = 0; i < 256; ++i) EXPECT_EQ(textlib::ansi::INTER[i], textlib::INTER[i]) << "entry " << i;
}

TEST_F(PresentersTest, AnsiBelowLevel186EqualsHalfBlocks) {
  scramble();
  textlib::BLITSCREENHIRES();
  // Copied, because the next blit replaces the last frame.
  const std::vector<CharInfo> hires(fake::last_frame(), fake::last_frame() + SCREEN_CELLS);
  for (const std::uint16_t level : {0, 100, 185}) {
    textlib::BLITSCREENHIRESANSI(0, level);
    SCOPED_TRACE(testing::Message() << "level " << level);
    EXPECT_EQ(std::memcmp(hires.data(), fake::last_frame(), sizeof(CharInfo) * SCREEN_CELLS), 0);
  }
}

TEST_F(PresentersTest, AnsiLevel255WithAnEmptyTableIsAllZeroCells) {
  scramble();
  // Only the pictures are wiped; the pixels stay scrambled, so a cell still drawn from them would
  // show character 220 and fail.
  std::memset(ANSIPICS, 0, sizeof ANSIPICS);
  textlib::BLITSCREENHIRESANSI(0, 255);
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    ASSERT_EQ(fake::last_frame()[i].ch, 0) << "cell " << i;
    ASSERT_EQ(fake::last_frame()[i].attr, 0) << "cell " << i;
  }
}

TEST_F(PresentersTest, AnsiCellsComeFromTheirPlaceInThePicture) {
  // Cell (c, r) reads bytes offset + r * 160 + 2c and the next.
  for (int r = 0; r < 50; ++r) {
    for (int c = 0; c < 80; ++c) {
      // Character = column and attribute = row give each cell a pair of its own, so a swapped or
      // shifted read cannot pass.
      ANSIPICS[r * 160 + 2 * c] = static_cast<std::uint8_t>(c);
      ANSIPICS[r * 160 + 2 * c + 1] = static_cast<std::uint8_t>(r);
    }
  }
  textlib::BLITSCREENHIRESANSI(0, 65535);
  for (int r = 0; r < 50; ++r) {
    for (int c = 0; c < 80; ++c) {
      ASSERT_EQ(cell(c, r).ch, c) << "cell (" << c << ", " << r << ")";
      ASSERT_EQ(cell(c, r).attr, r) << "cell (" << c << ", " << r << ")";
    }
  }
}

TEST_F(PresentersTest, AnsiRegionGrowsFromTheCorners) {
  fill_picture(0, 'X');
  struct Case {
    std::uint16_t level;
    int cells;
  };
  // Up and down again: the region has no memory of earlier frames.
  const Case cases[] = {{185, 0}, {186, 1}, {200, 137}, {230, 1612}, {254, 3903},
                        {255, 4000}, {1000, 4000}, {230, 1612}, {200, 137}, {0, 0}};
  for (const Case& c : cases) {
    textlib::BLITSCREENHIRESANSI(0, c.level);
    EXPECT_EQ(overlaid('X'), c.cells) << "level " << c.level;
  }
}

TEST_F(PresentersTest, AnsiLevel186OnlyTheCornerAndTheCentreLast) {
  fill_picture(0, 'X');
  textlib::BLITSCREENHIRESANSI(0, 186);
  EXPECT_EQ(cell(0, 0).ch, 'X');
  EXPECT_EQ(cell(0, 0).attr, 7);
  // Column 79 is one column nearer to cell (40, 25) than column 0 is, and row 49 one row nearer
  // than row 0, which fits (0, 0) being covered first.
  EXPECT_EQ(cell(79, 0).ch, 220);
  EXPECT_EQ(cell(0, 49).ch, 220);
  // At 254, 4000 - 3903 = 97 cells are still half blocks, this one among them.
  textlib::BLITSCREENHIRESANSI(0, 254);
  EXPECT_EQ(cell(40, 25).ch, 220);
  textlib::BLITSCREENHIRESANSI(0, 255);
  EXPECT_EQ(cell(40, 25).ch, 'X');
}

TEST_F(PresentersTest, AnsiOffset8000ShowsTheSecondPicture) {
  fill_picture(0, 'A');
  fill_picture(1, 'B');
  textlib::BLITSCREENHIRESANSI(8000, 255);
  EXPECT_EQ(overlaid('B'), 4000);
  EXPECT_EQ(cell(40, 25).attr, 0x17);
  textlib::BLITSCREENHIRESANSI(0, 255);
  EXPECT_EQ(overlaid('A'), 4000);
}

TEST_F(PresentersTest, AnsiOffsetPastTheSecondPictureReadsNothingBeyondTheTable) {
  // The picture would run past the end of ANSIPICS: cells that would read
  // there keep their half blocks.
  fill_picture(0, 'A');
  fill_picture(1, 'B');
  // Cell (79, 49) would read byte 8002 + 49 * 160 + 158 = 16000, one past the two pictures of 8000
  // bytes. Cell (78, 49) reads the last two, 15998 and 15999.
  textlib::BLITSCREENHIRESANSI(8002, 255);
  EXPECT_EQ(cell(78, 49).ch, 'B');
  EXPECT_EQ(cell(79, 49).ch, 220);
  EXPECT_EQ(overlaid('B'), 3999);
  // Were the sum cut to 16 bits, cell (1, 0) would read byte 65537 - 65536 = 1 of the first
  // picture, and the count would drop below 4000.
  textlib::BLITSCREENHIRESANSI(65535, 255);
  EXPECT_EQ(overlaid(220), 4000);
}

TEST_F(PresentersTest, AnsiChangesNeitherBufferNorPictures) {
  scramble();
  const std::vector<std::uint8_t> pixels(SCRBUFF, SCRBUFF + textlib::BUFF_SIZE);
  const std::vector<std::uint8_t> pictures(ANSIPICS, ANSIPICS + textlib::ANSIPICS_SIZE);
  // Level 230 covers 1612 cells and leaves the others as half blocks, so both buffers are read in
  // one call.
  textlib::BLITSCREENHIRESANSI(8000, 230);
  textlib::BLITSCREEN80();
  EXPECT_EQ(std::memcmp(pixels.data(), SCRBUFF, pixels.size()), 0);
  EXPECT_EQ(std::memcmp(pictures.data(), ANSIPICS, pictures.size()), 0);
}

TEST_F(PresentersTest, AnsiFrame) {
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 160; ++x) SCRBUFF[y * 160 + x] = static_cast<std::uint8_t>((x / 10 + y / 7) & 15);
  }
  for (int i = 0; i < 4000; ++i) {
    ANSIPICS[2 * i] = static_cast<std::uint8_t>('0' + i % 10);
    // Background is the column in bands of five, foreground the row modulo 16. Cell (12, 17) is i
    // = 1372: character '2', attribute 12 / 5 * 16 + 17 % 16 = 33.
    ANSIPICS[2 * i + 1] = static_cast<std::uint8_t>(i % 80 / 5 * 16 + i / 80 % 16);
  }
  // At level 220 the overlay is partial, so the reference holds picture cells and half blocks
  // together.
  textlib::convert_hires_ansi(0, 220);
  EXPECT_TRUE(support::cells_match("presenters_ansi_220"));
}

// The second picture of ANSIPICS starts at offset 8000.
TEST_F(PresentersTest, HiresAnsiShowsThePictureAtTheOffset) {
  // The first picture stays zero from SetUp, so ignoring the offset would give character 0 instead
  // of 1.
  for (std::size_t i = 0; i < textlib::ANSI_PICTURE_SIZE; ++i)
    ANSIPICS[textlib::ANSI_PICTURE_SIZE + i] = static_cast<std::uint8_t>(1 + i);
  textlib::BLITSCREENHIRESANSI(8000, 255);
  EXPECT_EQ(cell(0, 0).ch, 1);
  EXPECT_EQ(cell(0, 0).attr, 2);
}

}  // namespace
