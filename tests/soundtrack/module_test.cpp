// The committed quorvanel.mod is what the generator writes from the score,
// byte for byte, and the build's copy beside the program is the same.
#include <gtest/gtest.h>

#include "tests/soundtrack/support.h"
#include "tools/modgen/modgen.h"

namespace {

std::vector<std::uint8_t> generate() {
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(modgen::build_module(soundtrack_test::read_text(soundtrack_test::score_path()),
                                   "quorvanel.score", bytes, error))
      << error;
  return bytes;
}

// Where two modules first differ, for a message a person can act on.
std::string first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return "first difference at byte " + std::to_string(i);
  return a.size() == b.size() ? "equal" : "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

TEST(Module, CommittedModuleIsWhatTheScoreMakes) {
  std::vector<std::uint8_t> generated = generate();
  std::vector<std::uint8_t> committed = soundtrack_test::read_bytes(soundtrack_test::module_path());
  ASSERT_FALSE(committed.empty()) << "no quorvanel.mod at the top of the tree";
  EXPECT_TRUE(generated == committed)
      << first_difference(generated, committed)
      << ": after changing the score or the generator, build the target update-soundtrack";
}

TEST(Module, BuildPutsItBesideTheProgram) {
  std::vector<std::uint8_t> built = soundtrack_test::read_bytes(std::string(QUORVANEL_BINARY_DIR) + "/quorvanel.mod");
  ASSERT_FALSE(built.empty()) << "the build wrote no quorvanel.mod";
  EXPECT_TRUE(built == generate()) << first_difference(built, generate());
}

TEST(Module, GeneratingTwiceGivesTheSameBytes) {
  EXPECT_TRUE(generate() == generate());
}

TEST(Module, HasTheShapeTheShowNeeds) {
  std::vector<std::uint8_t> m = soundtrack_test::read_bytes(soundtrack_test::module_path());
  ASSERT_GE(m.size(), 1084u);
  EXPECT_EQ(std::string(m.begin() + 1080, m.begin() + 1084), "M.K.");
  EXPECT_GE(m[950], 23) << "the show waits for order 22 and ends at the next row 0";
}

TEST(Module, SustainedSamplesLoopWithoutAClick) {
  modgen::Score score;
  std::string error;
  ASSERT_TRUE(modgen::parse_score(soundtrack_test::read_text(soundtrack_test::score_path()), "score", score, error))
      << error;
  int looped = 0;
  for (const modgen::SampleDecl& decl : score.samples) {
    modgen::SampleData s;
    ASSERT_TRUE(modgen::synthesise(decl, s, error)) << error;
    if (s.loop_length == 0) {
      EXPECT_EQ(s.data[0], 0) << s.name << ": a one-shot sample starts on a silent word";
      continue;
    }
    ++looped;
    // The step across the seam is no larger than the largest step inside.
    int largest = 0;
    for (int i = s.loop_start + 1; i < s.loop_start + s.loop_length; ++i)
      largest = std::max(largest, std::abs(s.data[i] - s.data[i - 1]));
    int seam = std::abs(s.data[s.loop_start] - s.data[s.loop_start + s.loop_length - 1]);
    EXPECT_LE(seam, largest + 1) << s.name;
    // The loop is periodic: the sample before the loop start matches the loop's end.
    if (s.loop_start > 0) {
      int before = std::abs(s.data[s.loop_start - 1] - s.data[s.loop_start + s.loop_length - 1]);
      EXPECT_LE(before, 2) << s.name;
    }
  }
  EXPECT_GE(looped, 5) << "bass, lead, pads and the chip chord sustain";
}

}  // namespace
