// The score reader and the module layout it leads to.
#include <gtest/gtest.h>

#include "tests/soundtrack/support.h"
#include "tools/modgen/modgen.h"

namespace {

// A complete small score. The order list runs 1, 0, so a mix-up between order index and pattern
// number shows. Rows are sparse, and `#` appears both as a comment mark and inside the note C#1.
// Tests index fixed rows and channels of this text, so an edit here changes their expected values.
const char* const MINI =
    "title \"mini\"\n"
    "sample 01 \"beep\" tone wave=square\n"
    "sample 1F \"tick\" hat decay=10\n"
    "part \"all\" 0 1\n"
    "order 1 0\n"
    "pattern 0  # a comment after a statement\n"
    "# row | a | b | c | d\n"
    "00 | C-2 01 C30 | ... .. ... | ... .. ... | --- .. F06\n"
    "05 | B-3 1F 037 | C#1 01 ... | ... .. ... | ... .. ...\n"
    "pattern 1\n"
    "03 | ... .. D00 | ... .. ... | ... .. ... | ... .. ...\n";

// Checks the parsed structure alone; WritesProTrackerCells takes the same text on to bytes.
TEST(Score, ReadsTheTrackerView) {
  modgen::Score score;
  std::string error;
  ASSERT_TRUE(modgen::parse_score(MINI, "mini", score, error)) << error;
  EXPECT_EQ(score.title, "mini");
  EXPECT_EQ(score.orders, (std::vector<int>{1, 0}));
  // ASSERT rather than EXPECT, since the lines below index into patterns and parts and would read
  // outside them if the counts were wrong.
  ASSERT_EQ(score.patterns.size(), 2u);
  ASSERT_EQ(score.parts.size(), 1u);
  EXPECT_FALSE(score.parts[0].quiet);
  // The indices are pattern, row and channel, each from 0. Notes count semitones with twelve to an
  // octave: C#1 is 2, so C-1 is 1 and C-2 is 1 + 12 = 13.
  const modgen::Cell& c = score.patterns[0].rows[0][0];
  EXPECT_EQ(c.note, 13);  // C-2
  EXPECT_EQ(c.sample, 1);
  EXPECT_EQ(c.effect, 0xC);
  EXPECT_EQ(c.param, 0x30);
  const modgen::Cell& sharp = score.patterns[0].rows[5][1];
  EXPECT_EQ(sharp.note, 2);  // C#1: the '#' of a note is no comment
  // Sample numbers are written in hex: 1F is 31, the last slot a module has.
  EXPECT_EQ(score.patterns[0].rows[5][0].sample, 31);
  EXPECT_EQ(score.patterns[0].rows[0][3].effect, 0xF);
}

// The offsets follow from the ProTracker layout: a 20-byte title and 31 sample headers of 30 bytes
// end at 20 + 930 = 950. Song length, one further byte and 128 order bytes lead to the tag at
// 1080, and the patterns start at 1084.
TEST(Score, WritesProTrackerCells) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(modgen::build_module(MINI, "mini", bytes, error)) << error;
  // A pattern takes 64 rows x 4 channels x 4 bytes = 1024 bytes. The size is asserted before the
  // fixed offsets below are read.
  ASSERT_GE(bytes.size(), 1084u + 2 * 1024u);
  EXPECT_EQ(std::string(bytes.begin() + 1080, bytes.begin() + 1084), "M.K.");
  EXPECT_EQ(bytes[950], 2);    // song length
  EXPECT_EQ(bytes[952], 1);    // order 0 plays pattern 1
  EXPECT_EQ(bytes[953], 0);
  // Pattern 0, row 0, channel 1: C-2 (period 428 = 0x1AC), sample 1, C30.
  const std::uint8_t* cell = &bytes[1084];
  // A cell splits the sample number: its high nibble shares byte 0 with the top of the 12-bit
  // period, its low nibble shares byte 2 with the effect. Sample 01 at period 0x1AC with C30 thus
  // gives 01 AC 1C 30.
  EXPECT_EQ(cell[0], 0x01);
  EXPECT_EQ(cell[1], 0xAC);
  EXPECT_EQ(cell[2], 0x1C);
  EXPECT_EQ(cell[3], 0x30);
  // Row 5, channel 1: B-3 (113 = 0x071), sample 0x1F: the high nibble goes first.
  cell = &bytes[1084 + 5 * 16];
  // The effect here is 0 with parameter 37, so byte 2 holds just the sample's low nibble F above a
  // zero. A row is 4 cells of 4 bytes, hence the step of 16.
  EXPECT_EQ(cell[0], 0x10);
  EXPECT_EQ(cell[1], 0x71);
  EXPECT_EQ(cell[2], 0xF0);
  EXPECT_EQ(cell[3], 0x37);
  // An unused slot is an empty sample with the one-word no-loop marker.
  const std::uint8_t* slot2 = &bytes[20 + 30];
  // Within a 30-byte sample header, bytes 22 and 23 are the length in words, high byte first, and
  // bytes 28 and 29 the loop length.
  EXPECT_EQ(slot2[22], 0);
  EXPECT_EQ(slot2[23], 0);
  EXPECT_EQ(slot2[29], 1);
}

TEST(Score, FaultsNameTheirLine) {
  struct Case {
    const char* text;
    const char* expected;  // part of the message
  };
  const Case cases[] = {
      {"order 0\npattern 0\n00 | C-4 01 ... | ... .. ... | ... .. ... | ... .. ...\n", "mini:3: channel 1: \"C-4\" is no note"},
      {"order 0\npattern 0\n00 | C-2 01 ... | ... .. ... | ... .. ...\n", "mini:3: a row has 4 cells"},
      {"order 0\npattern 0\n05 | ... .. ... | ... .. ... | ... .. ... | ... .. ...\n"
       "04 | ... .. ... | ... .. ... | ... .. ... | ... .. ...\n", "mini:4: row 04 is out of order"},
      {"order 0\npattern 0\n64 | ... .. ... | ... .. ... | ... .. ... | ... .. ...\n", "mini:3: \"64\" is no row number"},
      {"order 0\npattern 0\n00 | ... .. ... | ... .. XYZ | ... .. ... | ... .. ...\n", "channel 2: \"XYZ\" is no effect"},
      {"order 0\npattern 0\n00 | C-2 02 ... | ... .. ... | ... .. ... | ... .. ...\n", "mini:3: pattern 0 row 0 plays sample 2, which is not declared"},
      {"order 0 1\npattern 0\n", "mini: the order list plays pattern 1, which is not written"},
      {"order 1\npattern 1\n", "mini: patterns are numbered without gaps; pattern 0 is missing"},
      {"pattern 0\n", "no order list"},
      {"00 | ... .. ... | ... .. ... | ... .. ... | ... .. ...\n", "mini:1: a row before any \"pattern\""},
      {"tempo 125\n", "mini:1: unknown statement \"tempo\""},
      {"order 0\npattern 0\n01 | ... .. D00 | ... .. ... | ... .. ... | ... .. ...\n"
       "02 | ... .. ... | ... .. C20 | ... .. ... | ... .. ...\n", "mini:4: pattern 0 row 2 lies after the pattern break in row 1"},
      {"sample 20 \"x\" hat\n", "slot 01..1F"},
      {"sample 01 \"x\" hat\nsample 01 \"y\" hat\n", "mini:2: sample slot 01 is declared twice"},
      {"title \"unclosed\n", "a quote is not closed"},
      {"order 0\npart \"p\" 0 3\npattern 0\n", "part \"p\" reaches past the last order"},
  };
  for (const Case& c : cases) {
    modgen::Score score;
    std::string error;
    EXPECT_FALSE(modgen::parse_score(c.text, "mini", score, error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
  }
}

// Runs the whole build, not the parser alone, over one faulty sample statement at a time.
TEST(Score, SampleParametersAreChecked) {
  struct Case {
    const char* sample;
    const char* expected;
  };
  const Case cases[] = {
      {"sample 01 \"x\" gong\n", "unknown kind \"gong\""},
      {"sample 01 \"x\" hat pitch=100\n", "kind hat has no parameter \"pitch\""},
      {"sample 01 \"x\" tone wave=noise\n", "wave is one of saw|square|pulse|triangle|sine"},
      {"sample 01 \"x\" kick decay=abc\n", "decay=abc is not a number in 5..2000"},
      {"sample 01 \"x\" tone volume=65\n", "volume=65 is not a number in 0..64"},
      {"sample 01 \"x\" tone cycle=48\n", "cycle is 16, 32, 64 or 128"},
  };
  for (const Case& c : cases) {
    // The sample text ends in its own newline. The order and pattern appended here complete the
    // score, so that a missing order list is not the fault reported.
    std::string text = std::string(c.sample) + "order 0\npattern 0\n";
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(modgen::build_module(text, "mini", bytes, error)) << c.sample;
    EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
  }
}

}  // namespace
