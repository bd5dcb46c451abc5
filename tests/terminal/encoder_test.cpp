// The frame encoder: frames go through a terminal emulator and must come back
// as the same cells in the same colours, in every colour form, first frames,
// differential frames and after resizes.
#include "platform/terminal/encoder.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/terminal/vterm_screen.h"

namespace {

using platform::CharInfo;
using platform::SCREEN_CELLS;
using platform::SCREEN_COLS;
using platform::SCREEN_ROWS;
using namespace platform::terminal;

using Frame = std::vector<CharInfo>;

int count(const std::string& s, const std::string& what);

vtest::Form test_form(ColourForm f) {
  switch (f) {
    case ColourForm::direct: return vtest::Form::direct;
    case ColourForm::palette256: return vtest::Form::palette256;
    default: return vtest::Form::ansi16;
  }
}

Frame uniform(std::uint8_t ch, std::uint16_t attr) { return Frame(SCREEN_CELLS, CharInfo{ch, 0, attr}); }

// Cells as the presenters make them (half blocks in any two colours, shades,
// full blocks, blanks), with now and then any of the 256 characters.
Frame random_frame(std::mt19937& rng) {
  static constexpr std::uint8_t COMMON[] = {220, 220, 220, 220, 176, 177, 178, 219, 32, 0, 255, 223};
  Frame f(SCREEN_CELLS);
  for (CharInfo& c : f) {
    const unsigned pick = rng() % 16;
    c.ch = pick < 12 ? COMMON[pick] : static_cast<std::uint8_t>(rng() % 256);
    c.attr = static_cast<std::uint16_t>(rng() % 256);
  }
  return f;
}

// A frame after some cells of it changed: a fraction, in runs, as effects do.
Frame changed(const Frame& from, std::mt19937& rng, unsigned percent) {
  Frame f = from;
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    if (rng() % 100 < percent) {
      const int run = 1 + static_cast<int>(rng() % 6);
      for (int k = i; k < i + run && k < SCREEN_CELLS; ++k) {
        f[k].ch = rng() % 2 ? 220 : 177;
        f[k].attr = static_cast<std::uint16_t>(rng() % 256);
      }
      i += run;
    }
  }
  return f;
}

struct Terminal {
  std::unique_ptr<Encoder> enc = std::make_unique<Encoder>();
  std::unique_ptr<vtest::Screen> screen;
  std::size_t last_bytes = 0;
  std::string last;

  Terminal(ColourForm form, int cols, int rows, bool bright = true) {
    encoder_init(*enc, form, bright);
    encoder_set_size(*enc, cols, rows);
    screen = std::make_unique<vtest::Screen>(rows, cols, test_form(form));
    // The program sets wrapping off when it opens its screen.
    screen->feed("\x1b[?1049h\x1b[?7l");
  }
  void show(const Frame& f) {
    const std::string_view bytes = encode_frame(*enc, f.data());
    last.assign(bytes);
    last_bytes = bytes.size();
    screen->feed(bytes);
    commit_frame(*enc);
  }
  void resize(int cols, int rows) {
    screen->resize(rows, cols);
    encoder_set_size(*enc, cols, rows);
  }
  std::string check(const Frame& f) const {
    return vtest::compare_picture(*screen, f.data(), enc->top, enc->left, enc->cell_width);
  }
  // Cells around the picture must be blank in the terminal's own colours.
  std::string check_border() const {
    for (int r = 0; r < screen->rows(); ++r) {
      for (int c = 0; c < screen->cols(); ++c) {
        const bool inside = r >= enc->top && r < enc->top + SCREEN_ROWS && c >= enc->left &&
                            c < enc->left + picture_cols(*enc);
        if (inside) continue;
        const vtest::Look l = screen->look(r, c);
        if (!(l.solid && l.bg == vtest::DEFAULT_COLOUR))
          return "border cell " + std::to_string(c) + "," + std::to_string(r) + " is " + vtest::describe(l);
      }
    }
    return "";
  }
};

struct Case {
  ColourForm form;
  int cols, rows;
};

std::string case_text(const Case& c) {
  const char* form = c.form == ColourForm::direct       ? "direct"
                     : c.form == ColourForm::palette256 ? "palette256"
                                                        : "ansi16";
  return std::string(form) + "_" + std::to_string(c.cols) + "x" + std::to_string(c.rows);
}

std::string case_name(const testing::TestParamInfo<Case>& info) { return case_text(info.param); }

void PrintTo(const Case& c, std::ostream* os) { *os << case_text(c); }

class EncoderRoundTrip : public testing::TestWithParam<Case> {};

TEST_P(EncoderRoundTrip, FirstFrameShowsEveryCellCentred) {
  const Case p = GetParam();
  std::mt19937 rng(7);
  Terminal t(p.form, p.cols, p.rows);
  const Frame f = random_frame(rng);
  t.show(f);
  // Each cell two columns wide from 160 columns on.
  const int width = p.cols >= 2 * SCREEN_COLS ? 2 : 1;
  EXPECT_EQ(t.enc->cell_width, width);
  EXPECT_EQ(t.enc->left, (p.cols - width * SCREEN_COLS) / 2);
  EXPECT_EQ(t.enc->top, (p.rows - SCREEN_ROWS) / 2);
  EXPECT_EQ(t.check(f), "");
  EXPECT_EQ(t.check_border(), "");
}

TEST_P(EncoderRoundTrip, DifferentialFramesKeepTheScreenRight) {
  const Case p = GetParam();
  std::mt19937 rng(11);
  Terminal t(p.form, p.cols, p.rows);
  Frame f = random_frame(rng);
  t.show(f);
  const std::size_t first = t.last_bytes;
  for (unsigned percent : {1u, 5u, 20u, 50u, 90u}) {
    for (int n = 0; n < 4; ++n) {
      f = changed(f, rng, percent);
      t.show(f);
      ASSERT_EQ(t.check(f), "") << percent << "% changed, frame " << n;
      if (percent <= 5) {
        EXPECT_LT(t.last_bytes, first / 2) << percent << "% changed";
      }
    }
  }
  t.show(f);
  EXPECT_EQ(t.last_bytes, 0u) << "an unchanged frame sends nothing";
  EXPECT_EQ(t.check_border(), "");
}

TEST_P(EncoderRoundTrip, ResizeRepaintsCentredInTheNewSize) {
  const Case p = GetParam();
  std::mt19937 rng(13);
  Terminal t(p.form, p.cols, p.rows);
  Frame f = random_frame(rng);
  t.show(f);
  // Grow: the terminal keeps the old picture at the top left, which must go.
  t.resize(p.cols + 21, p.rows + 9);
  f = changed(f, rng, 10);
  t.show(f);
  EXPECT_EQ(t.check(f), "");
  EXPECT_EQ(t.check_border(), "");
  // Shrink back.
  t.resize(p.cols, p.rows);
  f = changed(f, rng, 10);
  t.show(f);
  EXPECT_EQ(t.check(f), "");
  EXPECT_EQ(t.check_border(), "");
}

TEST_P(EncoderRoundTrip, PictureMovedUpByWholeRowsIsScrolled) {
  // The shown picture moved up by 1..5 rows with new rows below: the terminal
  // scrolls the picture's rows (and only those: the border stays blank in
  // the terminal's colours) and gets the new rows and the changed cells.
  const Case p = GetParam();
  std::mt19937 rng(23);
  Terminal t(p.form, p.cols, p.rows);
  Frame f = random_frame(rng);
  t.show(f);
  for (int k : {1, 3, 5, 2}) {
    Frame g = random_frame(rng);
    std::copy(f.begin() + k * SCREEN_COLS, f.end(), g.begin());
    for (int i = 0; i < 40; ++i) g[rng() % ((SCREEN_ROWS - k) * SCREEN_COLS)] = CharInfo{220, 0, 0x4E};
    t.show(g);
    ASSERT_EQ(t.check(g), "") << "scrolled by " << k;
    ASSERT_EQ(t.check_border(), "") << "scrolled by " << k;
    EXPECT_EQ(count(t.last, "\x1b" "D"), k) << "scrolled by " << k;
    // The rows sent: the k new ones and about two rows' worth of changed
    // cells; and a picture at the terminal's top row sends its first row,
    // which stays out of the scrolling region (random colours: both codes
    // in every cell, up to 30 bytes in 24-bit form).
    const std::size_t fixed_row = t.enc->top == 0 ? 30 * static_cast<std::size_t>(picture_cols(*t.enc)) : 0;
    EXPECT_LT(t.last_bytes, 20 * static_cast<std::size_t>(picture_cols(*t.enc) * (k + 2)) + fixed_row)
        << "scrolled by " << k;
    // The region never starts at the terminal's top row: from there, urxvt
    // keeps the rows scrolled out in its scrollback, even on the alternate
    // screen.
    const std::size_t region = t.last.find(";" + std::to_string(t.enc->top + SCREEN_ROWS) + "r");
    ASSERT_NE(region, std::string::npos) << "scrolled by " << k;
    const std::size_t start = t.last.rfind("\x1b[", region);
    EXPECT_GT(std::stoi(t.last.substr(start + 2, region - start - 2)), 1) << "scrolled by " << k;
    f = g;
  }
  // And the frames after it are encoded against the scrolled picture.
  f = changed(f, rng, 20);
  t.show(f);
  EXPECT_EQ(t.check(f), "");
  EXPECT_EQ(t.check_border(), "");
}

INSTANTIATE_TEST_SUITE_P(Forms, EncoderRoundTrip,
                         testing::Values(Case{ColourForm::direct, 80, 50}, Case{ColourForm::direct, 120, 60},
                                         Case{ColourForm::direct, 160, 50}, Case{ColourForm::direct, 200, 61},
                                         Case{ColourForm::palette256, 80, 50},
                                         Case{ColourForm::palette256, 101, 57}, Case{ColourForm::palette256, 150, 50},
                                         Case{ColourForm::ansi16, 80, 50}, Case{ColourForm::ansi16, 81, 51},
                                         Case{ColourForm::ansi16, 171, 52}),
                         case_name);

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(Encoder, ColourCodesOnlyWhereTheColourChanges) {
  Terminal t(ColourForm::direct, 80, 50);
  Frame f = uniform(220, 0x41);  // blue lower halves on red
  t.show(f);
  EXPECT_EQ(count(t.last, "38;"), 1);
  EXPECT_EQ(count(t.last, "48;"), 1);
  // One cell in other colours (green over red): one code, since the half
  // block turned over keeps the red background.
  f[100].attr = 0x24;
  t.show(f);
  EXPECT_EQ(count(t.last, "38;") + count(t.last, "48;"), 1) << t.last;
  EXPECT_EQ(t.check(f), "");
  // Two neighbours in the same new colours: no code for the second.
  f[200].attr = 0x5A;
  f[201].attr = 0x5A;
  t.show(f);
  EXPECT_EQ(count(t.last, "38;"), 1) << t.last;
  EXPECT_EQ(count(t.last, "48;"), 1) << t.last;
  EXPECT_EQ(t.check(f), "");
}

TEST(Encoder, OneColourCellsAreBlanksOnTheirBackground) {
  Terminal t(ColourForm::direct, 80, 50);
  Frame f = uniform(219, 0x0C);  // full blocks, light red
  f[5] = CharInfo{220, 0, 0x33};   // a half block in equal colours
  f[6] = CharInfo{0, 0, 0x50};     // the zero character
  f[7] = CharInfo{255, 0, 0x60};   // the no-break space
  t.show(f);
  EXPECT_EQ(t.last.find("\xe2\x96\x88"), std::string::npos) << "no full-block glyph";
  EXPECT_EQ(t.last.find("\xe2\x96\x84"), std::string::npos) << "no half-block glyph";
  EXPECT_EQ(count(t.last, "38;2;"), 0) << "blanks need no foreground";
  EXPECT_EQ(t.check(f), "");
  EXPECT_EQ(t.screen->glyph(0, 0), U' ');
}

// The fault: a light blue blank written as a full block in the pen's
// foreground, over the blue background of the cell before; xterm, st and
// mlterm show that background as lines at the block's edges (seams).
TEST(Encoder, OneColourCellsAreSpacesNeverFullBlocksOverAnotherBackground) {
  // Light blue squares on blue, and between them light blue blanks.
  Terminal t(ColourForm::direct, 80, 50);
  Frame f = uniform(254, 0x19);
  for (int i = 1; i < SCREEN_CELLS; i += 2) f[i] = CharInfo{219, 0, 0x09};
  t.show(f);
  EXPECT_EQ(t.check(f), "");
  EXPECT_EQ(t.last.find("\xe2\x96\x88"), std::string::npos) << "no full blocks";
  for (int c = 1; c < SCREEN_COLS; c += 2) {
    vtest::Screen::Solid got{};
    ASSERT_TRUE(t.screen->solid_colour(0, c, got));
    EXPECT_EQ(t.screen->glyph(0, c), U' ') << "cell " << c;
    EXPECT_EQ(got.rgb, vga::RGB[9]) << "cell " << c;
  }
  // The rows go in passes: the squares of a row with one code, its blanks
  // with another, the next row starting with the colours the last one left.
  EXPECT_EQ(count(t.last, "38;2;"), 1) << t.last.substr(0, 80);
  EXPECT_LE(count(t.last, "48;2;"), SCREEN_ROWS + 1) << t.last.substr(0, 80);
  // A blank after a cell whose background is its colour needs no code.
  Frame g = uniform(220, 0x91);
  g[SCREEN_CELLS - 1] = CharInfo{32, 0, 0x90};
  t.show(g);
  EXPECT_EQ(t.check(g), "");
  EXPECT_EQ(t.last.find("\xe2\x96\x88"), std::string::npos) << t.last.substr(0, 80);
}

TEST(Encoder, CellsOfOneLookAlongARowShareOneColourCode) {
  // A row of two looks in turn that share no colour (light red on blue, green
  // on yellow): one code for each look and a jump over the other's cells,
  // not a code at every cell.
  Terminal t(ColourForm::direct, 80, 50);
  Frame f = uniform(32, 0x00);
  t.show(f);
  for (int c = 0; c < SCREEN_COLS; ++c) f[10 * SCREEN_COLS + c] = CharInfo{220, 0, static_cast<std::uint16_t>(c % 2 ? 0xE2 : 0x1C)};
  t.show(f);
  EXPECT_EQ(t.check(f), "");
  EXPECT_EQ(count(t.last, "m"), 2) << t.last;
  EXPECT_LT(t.last_bytes, 80u * 3 + 80u * 3 + 100u) << "glyphs, one-column jumps, two codes";
}

TEST(Encoder, ShadesTurnedOverKeepTheColoursSet) {
  // The dithered ramp's neighbours: a light shade of grey on light blue, a
  // dark shade of light blue on grey (the same look turned over) and medium
  // shades either way round. One pair of colour codes serves the whole row.
  struct Row {
    std::uint8_t ch;
    std::uint16_t attr;
  };
  const Row pattern[] = {{176, 0x97}, {178, 0x79}, {177, 0x97}, {177, 0x79}, {176, 0x97}};
  for (ColourForm form : {ColourForm::direct, ColourForm::palette256, ColourForm::ansi16}) {
    Terminal t(form, 80, 50);
    Frame f(SCREEN_CELLS);
    for (int i = 0; i < SCREEN_CELLS; ++i) {
      const Row& r = pattern[i % 5];
      f[i] = CharInfo{r.ch, 0, r.attr};
    }
    t.show(f);
    EXPECT_EQ(t.check(f), "");
    EXPECT_EQ(count(t.last, "m"), 2) << "the reset and one code: " << t.last.substr(0, 80);
    // Turned the other way in the next frame: the terminal shows the same
    // look already, nothing is sent.
    for (CharInfo& c : f) {
      if (c.ch == 176 || c.ch == 178) c.ch = static_cast<std::uint8_t>(c.ch == 176 ? 178 : 176);
      c.attr = static_cast<std::uint16_t>((c.attr & 15) << 4 | c.attr >> 4);
    }
    t.show(f);
    EXPECT_EQ(t.last_bytes, 0u);
    EXPECT_EQ(t.check(f), "");
  }
}

TEST(Encoder, ShadesWithoutBrightBackgroundsTurnTheBrightColourToTheFront) {
  // The Linux console: a shade whose background is bright is written turned
  // over, so the picture keeps both colours.
  Terminal t(ColourForm::ansi16, 80, 50, false);
  Frame f(SCREEN_CELLS);
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    static constexpr std::uint8_t SHADES[] = {176, 177, 178};
    const auto dark = static_cast<std::uint16_t>(i % 7 + 1), bright = static_cast<std::uint16_t>(8 + i % 5);
    f[i] = CharInfo{SHADES[i % 3], 0, static_cast<std::uint16_t>(i % 2 != 0 ? bright << 4 | dark : dark << 4 | bright)};
  }
  t.show(f);
  EXPECT_EQ(t.check(f), "");
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    const vtest::Look l = t.screen->look(i / SCREEN_COLS, i % SCREEN_COLS);
    ASSERT_FALSE(l.solid) << "cell " << i;
  }
}

TEST(Encoder, UnchangedFrameSendsNothingAndChangedCellsOnly) {
  std::mt19937 rng(3);
  Terminal t(ColourForm::direct, 80, 50);
  Frame f = random_frame(rng);
  t.show(f);
  EXPECT_GT(t.last_bytes, 4000u);
  t.show(f);
  EXPECT_EQ(t.last_bytes, 0u);
  f[SCREEN_CELLS - 1] = CharInfo{220, 0, 0x1E};
  t.show(f);
  // A jump, the colours, the glyph, inside the synchronized update.
  EXPECT_LT(t.last_bytes, 60u);
  EXPECT_EQ(t.last.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_EQ(t.last.substr(t.last.size() - 8), "\x1b[?2026l");
  EXPECT_EQ(t.check(f), "");
}

TEST(Encoder, FrameNotCommittedLeavesTheTerminalAsItWas) {
  // A frame that never reached the terminal: the next is encoded against
  // what the terminal still shows.
  std::mt19937 rng(5);
  Terminal t(ColourForm::palette256, 80, 50);
  const Frame a = random_frame(rng);
  t.show(a);
  const Frame b = changed(a, rng, 30);
  (void)encode_frame(*t.enc, b.data());  // dropped
  const Frame c = changed(b, rng, 30);
  t.show(c);
  EXPECT_EQ(t.check(c), "");
}

TEST(Encoder, InvalidateRepaintsEverything) {
  std::mt19937 rng(9);
  Terminal t(ColourForm::direct, 90, 50);
  const Frame f = random_frame(rng);
  t.show(f);
  const std::size_t first = t.last_bytes;
  // The terminal lost its contents (a resume after a stop).
  t.screen->feed("\x1b[0m\x1b[2J");
  encoder_invalidate(*t.enc);
  t.show(f);
  EXPECT_EQ(t.last_bytes, first);
  EXPECT_EQ(t.check(f), "");
}

TEST(Encoder, LastColumnOfTheTerminalThenNextRow) {
  // With wrapping off the cursor stays in the last column: the next cell must
  // not be written over it.
  Terminal t(ColourForm::direct, 80, 50);
  Frame f = uniform(220, 0x00);
  t.show(f);
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    f[r * SCREEN_COLS + 79] = CharInfo{220, 0, 0x12};
    if (r + 1 < SCREEN_ROWS) f[(r + 1) * SCREEN_COLS] = CharInfo{220, 0, 0x34};
    f[r * SCREEN_COLS + 78] = CharInfo{177, 0, 0x56};
  }
  t.show(f);
  EXPECT_EQ(t.check(f), "");
}

TEST(Encoder, TooSmallTerminalGetsAMessageUntilItIsLargeEnough) {
  std::mt19937 rng(17);
  Terminal t(ColourForm::direct, 80, 24);
  const Frame f = random_frame(rng);
  t.show(f);
  std::string text;
  for (int r = 0; r < 24; ++r) text += t.screen->row_text(r) + "\n";
  EXPECT_NE(text.find("Terminal too small"), std::string::npos) << text;
  EXPECT_NE(text.find("needs 80 x 50"), std::string::npos) << text;
  EXPECT_NE(text.find("has 80 x 24"), std::string::npos) << text;
  // Centred.
  EXPECT_EQ(t.screen->row_text(11).find("needs 80 x 50"), (80 - 13) / 2u);
  t.show(f);
  EXPECT_EQ(t.last_bytes, 0u) << "the message is written once";
  t.resize(60, 50);
  t.show(f);
  EXPECT_NE(t.screen->row_text(25).find("has 60 x 50"), std::string::npos);
  t.resize(80, 50);
  t.show(f);
  EXPECT_EQ(t.check(f), "");
}

TEST(Encoder, TinyTerminalMessageIsCutNotWrapped) {
  std::mt19937 rng(19);
  Terminal t(ColourForm::ansi16, 10, 2);
  t.show(random_frame(rng));
  EXPECT_EQ(t.screen->row_text(0), "Terminal t");
  EXPECT_EQ(t.screen->row_text(1), "needs 80 x");
}

TEST(Encoder, SixteenColoursWithoutBrightBackgrounds) {
  // The Linux console: bright backgrounds show dark. Half blocks are turned
  // over so the bright colour is the foreground; only when both halves are
  // bright does the upper one lose its intensity.
  Terminal t(ColourForm::ansi16, 80, 50, false);
  Frame f(SCREEN_CELLS);
  for (int i = 0; i < SCREEN_CELLS; ++i) f[i] = CharInfo{220, 0, static_cast<std::uint16_t>(i % 256)};
  f[0] = CharInfo{32, 0, 0xE0};  // a blank on yellow
  t.show(f);
  for (int i = 1; i < SCREEN_CELLS; ++i) {
    const int r = i / SCREEN_COLS, c = i % SCREEN_COLS;
    const int want_bottom = f[i].attr & 15, want_top = f[i].attr >> 4 & 15;
    const char32_t g = t.screen->glyph(r, c);
    const vtest::Look l = t.screen->look(r, c);  // upper halves turned into lower ones
    int top, bottom;
    if (l.solid) {
      top = bottom = l.bg;
    } else {
      ASSERT_EQ(l.glyph, char32_t{0x2584}) << "cell " << i;
      top = l.bg, bottom = l.fg;
    }
    const bool both_bright = want_top >= 8 && want_bottom >= 8 && want_top != want_bottom;
    EXPECT_EQ(bottom, want_bottom) << "cell " << i;
    EXPECT_EQ(top, both_bright ? want_top - 8 : want_top) << "cell " << i;
    if (!l.solid) {
      const int background = g == 0x2580 ? bottom : top;
      EXPECT_LT(background, 8) << "cell " << i << " has a bright background";
    }
  }
  EXPECT_EQ(t.screen->glyph(0, 0), char32_t{0x2588}) << "a bright blank is a full block";
}

// Rows of a few looks go in passes; on the Linux console the passes must keep
// each look's turned-over way, the bold taken off and the full blocks for
// bright blanks right, frame after frame.
TEST(Encoder, PassesWithoutBrightBackgroundsKeepEveryCellRight) {
  Terminal t(ColourForm::ansi16, 80, 50, false);
  const CharInfo looks[] = {{219, 0, 0x0E}, {220, 0, 0x1E}, {220, 0, 0xE1}, {176, 0, 0x19},
                            {177, 0, 0x91}, {32, 0, 0x40},  {220, 0, 0x07}};
  constexpr int LOOKS = sizeof looks / sizeof looks[0];
  Frame f(SCREEN_CELLS);
  for (int shift = 0; shift < 6; ++shift) {
    for (int i = 0; i < SCREEN_CELLS; ++i) {
      const int r = i / SCREEN_COLS, c = i % SCREEN_COLS;
      f[i] = looks[(c / (1 + r % 3) + r + shift * (c % 2)) % LOOKS];
    }
    t.show(f);
    ASSERT_EQ(t.check(f), "") << "frame " << shift;
  }
}

// Rows of a few looks go in passes; with bright backgrounds a pass takes a
// half block or a shade either way round (colours swapped), so each look
// here has its turned twin, and cells of other kinds sit between them.
TEST(Encoder, PassesWithBrightBackgroundsKeepEveryCellRight) {
  const CharInfo looks[] = {{220, 0, 0x1E}, {223, 0, 0xE1}, {176, 0, 0x19}, {178, 0, 0x91}, {177, 0, 0x19},
                            {177, 0, 0x91}, {32, 0, 0x10},  {219, 0, 0x0E}, {'A', 0, 0x1E}, {0, 0, 0x44}};
  constexpr int LOOKS = sizeof looks / sizeof looks[0];
  for (const int cols : {80, 160}) {
    Terminal t(ColourForm::direct, cols, 50);
    Frame f(SCREEN_CELLS);
    for (int shift = 0; shift < 6; ++shift) {
      for (int i = 0; i < SCREEN_CELLS; ++i) {
        const int r = i / SCREEN_COLS, c = i % SCREEN_COLS;
        f[i] = looks[(c / (1 + r % 3) + r + shift * (c % 3)) % LOOKS];
      }
      t.show(f);
      ASSERT_EQ(t.check(f), "") << cols << " columns, frame " << shift;
    }
  }
}

// A half block and its colours swapped are one look turned over: a row of
// the two side by side costs what a row of one does, one colour code and no
// cursor jump, in order or in passes.
TEST(Encoder, TurnedTwinsAlongARowCostWhatOneLookDoes) {
  Frame twins(SCREEN_CELLS);
  for (int i = 0; i < SCREEN_CELLS; ++i) twins[i] = CharInfo{220, 0, static_cast<std::uint16_t>(i % 2 ? 0xE1 : 0x1E)};
  Terminal one(ColourForm::direct, 80, 50), two(ColourForm::direct, 80, 50);
  one.show(uniform(220, 0x1E));
  two.show(twins);
  ASSERT_EQ(two.check(twins), "");
  EXPECT_EQ(two.last_bytes, one.last_bytes);
}

TEST(Encoder, ColourFormsUseTheirCodes) {
  // 24-bit colour takes the 256-colour code for the colours that are exactly
  // entries of it (of the VGA colours white and black), the full code for
  // the others.
  struct Want {
    ColourForm form;
    const char* fg_white;  // white foreground
    const char* bg_blue;   // dark blue background
    const char* fg_grey;   // light grey foreground
  };
  for (const Want& w : {Want{ColourForm::direct, "38;5;231", "48;2;0;0;170", "38;2;170;170;170"},
                        Want{ColourForm::palette256, "38;5;231", "48;5;19", "38;5;248"},
                        Want{ColourForm::ansi16, "97", "44", "37"}}) {
    Terminal t(w.form, 80, 50);
    Frame f = uniform(220, 0x1F);
    f[SCREEN_CELLS - 1].attr = 0x17;
    t.show(f);
    EXPECT_NE(t.last.find(std::string("\x1b[") + w.fg_white + ";" + w.bg_blue + "m"), std::string::npos)
        << t.last.substr(0, 60);
    EXPECT_NE(t.last.find(std::string("\x1b[") + w.fg_grey + "m"), std::string::npos) << t.last;
    EXPECT_EQ(t.check(f), "");
  }
}

TEST(Encoder, Cp437HighHalfMatchesTheCLibrary) {
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int ch = 128; ch < 256; ++ch) {
    char in = static_cast<char>(ch);
    char32_t out = 0;
    char* ip = &in;
    char* op = reinterpret_cast<char*>(&out);
    std::size_t il = 1, ol = sizeof out;
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1)) << ch;
    EXPECT_EQ(platform::CP437_UNICODE[ch], out) << "character " << ch;
  }
  iconv_close(cd);
}

TEST(Encoder, EveryCharacterRoundTrips) {
  // All 256 codes, in colours that make none of them a blank.
  Terminal t(ColourForm::direct, 80, 50);
  Frame f = uniform(220, 0x1F);
  for (int ch = 0; ch < 256; ++ch) f[ch * 3] = CharInfo{static_cast<std::uint8_t>(ch), 0, 0x4E};
  t.show(f);
  EXPECT_EQ(t.check(f), "");
  EXPECT_EQ(t.screen->glyph(0, 3), char32_t{0x263A});   // 1
  EXPECT_EQ(t.screen->glyph(127 * 3 / 80, 127 * 3 % 80), char32_t{0x2302});  // 127
}

// ---- the palette -------------------------------------------------------------------

TEST(EncoderPalette, IsTheVgaTableWithItsAnsiNumbers) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(platform::rgb_value(platform::PALETTE[i]), vga::RGB[i]) << "colour " << i;
    EXPECT_EQ(ANSI_ENTRY[i], vtest::ENTRY16[i]) << "colour " << i;
  }
}

// xterm's 256 colours, as the tests know them, decide what is nearest, not
// the encoder's idea of them.
TEST(EncoderPalette, EachEntryIsTheNearestOfXterms256Colours) {
  auto distance = [](std::uint32_t a, std::uint32_t b) {
    const int dr = int(a >> 16) - int(b >> 16), dg = int(a >> 8 & 255) - int(b >> 8 & 255),
              db = int(a & 255) - int(b & 255);
    return dr * dr + dg * dg + db * db;
  };
  for (int k = 0; k < 16; ++k) {
    int best = 1 << 30;
    for (int i = 16; i < 256; ++i) best = std::min(best, distance(vtest::xterm256_rgb(i), vga::RGB[k]));
    EXPECT_EQ(distance(vtest::xterm256_rgb(PALETTE256_ENTRY[k]), vga::RGB[k]), best) << "colour " << k;
    EXPECT_EQ(PALETTE256_ENTRY[k], vga::ENTRY256[k]) << "colour " << k;
  }
}

// Every colour as one-colour cells (full blocks and blanks) through the
// terminal: the VGA value exactly in 24-bit form, where a 256-colour code
// only stands for an entry of exactly that colour; the nearest entry in
// 256-colour form; the ANSI number in 16-colour form.
TEST(EncoderPalette, EveryColourReachesTheTerminalInEachForm) {
  for (const ColourForm form : {ColourForm::direct, ColourForm::palette256, ColourForm::ansi16}) {
    Terminal t(form, 80, 50);
    Frame f = uniform(32, 0x00);
    for (int k = 0; k < 16; ++k) {
      f[k] = CharInfo{219, 0, static_cast<std::uint16_t>(k)};
      f[SCREEN_COLS + k] = CharInfo{32, 0, static_cast<std::uint16_t>(k << 4 | (15 - k))};
    }
    t.show(f);
    for (int row = 0; row < 2; ++row) {
      for (int k = 0; k < 16; ++k) {
        vtest::Screen::Solid got{};
        ASSERT_TRUE(t.screen->solid_colour(row, k, got)) << "row " << row << " colour " << k;
        const std::string where = "form " + std::to_string(int(form)) + " row " + std::to_string(row) +
                                  " colour " + std::to_string(k);
        switch (form) {
          case ColourForm::direct:
            EXPECT_EQ(got.rgb, vga::RGB[k]) << where;
            if (got.index >= 0) {
              EXPECT_EQ(vtest::xterm256_rgb(got.index), static_cast<int>(vga::RGB[k])) << where;
            }
            break;
          case ColourForm::palette256:
            EXPECT_EQ(got.index, vga::ENTRY256[k]) << where;
            break;
          case ColourForm::ansi16:
            EXPECT_EQ(got.index, vtest::ENTRY16[k]) << where;
            break;
        }
      }
    }
    EXPECT_EQ(t.check(f), "");
  }
}

}  // namespace
