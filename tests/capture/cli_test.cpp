// The command line: wrong arguments are refused with a message that names
// them and exit code 2, before anything is drawn or written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/capture/run_program.h"

namespace {

// Runs the capture program with a given argument list and checks its exit code and a piece of its
// output. Refused arguments come from a table of BadArguments, where each row pairs an argument
// list with the text its refusal must contain. The remaining tests cover the help text, the
// outermost accepted values, and failures that show up only once the arguments have been accepted.
// The exit codes keep these apart: 2 for a refused command line, 1 for a file that cannot be
// opened or written, 0 for success.
struct BadArguments {
  std::vector<std::string> args;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadArguments. A failing case is then shown as its command line.
void PrintTo(const BadArguments& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a << ' ';
}

class CommandLine : public ::testing::TestWithParam<BadArguments> {};

TEST_P(CommandLine, IsRefusedWithAMessage) {
  const BadArguments& c = GetParam();
  const auto r = capture_test::run_capture(c.args);
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  // Each refusal must also mention --help, whichever argument was wrong.
  EXPECT_NE(r.output.find("--help"), std::string::npos) << r.output;
}

// Each row should break one rule only, since the expected text belongs to a single message. The
// numbers sit at the edges: 0 and 23 are just outside 1 to 22, 1024 is one above 1023, 65535 still
// fits 16 bits but is out of range, and 99999999999 does not fit 32 bits. The prefix makes this
// suite Cases/CommandLine, apart from the plain CommandLine tests below.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        BadArguments{{}, "nothing to do"},
        BadArguments{{"--scene", "0", "--counters", "0,0,0,0,0"}, "from 1 to 22, not \"0\""},
        BadArguments{{"--scene", "23", "--counters", "0,0,0,0,0"}, "from 1 to 22, not \"23\""},
        BadArguments{{"--scene", "-1", "--counters", "0,0,0,0,0"}, "from 1 to 22"},
        BadArguments{{"--scene", "3x", "--counters", "0,0,0,0,0"}, "from 1 to 22"},
        BadArguments{{"--scene", "99999999999", "--counters", "0,0,0,0,0"}, "from 1 to 22"},
        BadArguments{{"--scene", "3", "--counters", "1,2,3,4"}, "five numbers from 0 to 1023"},
        BadArguments{{"--scene", "3", "--counters", "1,2,3,4,5,6"}, "five numbers"},
        BadArguments{{"--scene", "3", "--counters", "1,2,3,4,1024"}, "not \"1,2,3,4,1024\""},
        BadArguments{{"--scene", "3", "--counters", "1,,3,4,5"}, "five numbers"},
        BadArguments{{"--scene", "3", "--counters", "1, 2,3,4,5"}, "five numbers"},
        BadArguments{{"--scene", "3", "--counters", "65535,0,0,0,0"}, "five numbers"},
        BadArguments{{"--scene", "3"}, "--counters C,C2,C3,C4,S is missing"},
        BadArguments{{"--counters", "0,0,0,0,0"}, "--scene N is missing"},
        BadArguments{{"--scene"}, "--scene needs a value"},
        BadArguments{{"--scene", "3", "--counters", "0,0,0,0,0", "--png"}, "--png needs a value"},
        BadArguments{{"--scene", "3", "--counters", "0,0,0,0,0", "--frobnicate"}, "unknown argument \"--frobnicate\""},
        BadArguments{{"--scene", "3", "--show", "x"}, "cannot be used together"},
        BadArguments{{"--show", "x", "--png", "y.png"}, "--png goes with --scene"},
        BadArguments{{"--show", "x", "--counters", "0,0,0,0,0"}, "--counters goes with --scene"},
        BadArguments{{"--scene", "3", "--counters", "0,0,0,0,0", "--no-video"}, "--no-video goes with --show"},
        BadArguments{{"--show", "x", "--jobs", "0"}, "--jobs needs a number"},
        BadArguments{{"--show", "x", "--max-seconds", "abc"}, "--max-seconds needs"}));

// Asking for help is no error, so it exits with 0, unlike the refusals that merely mention --help.
TEST(CommandLine, HelpDescribesBothModes) {
  const auto r = capture_test::run_capture({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.output.find("--scene N --counters C,C2,C3,C4,S"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("--show DIR"), std::string::npos) << r.output;
}

TEST(CommandLine, BoundaryValuesAreAccepted) {
  const std::string dir = capture_test::scratch_dir("cli_bounds");
  for (const char* scene : {"1", "22"}) {
    const auto r = capture_test::run_capture(
        {"--scene", scene, "--counters", "1023,1023,1023,1023,1023", "--cells", dir + "/cells"});
    EXPECT_EQ(r.exit_code, 0) << scene << ": " << r.output;
    // 80 x 50 cells at two bytes each, character and attribute, make 8000. Both rounds write the
    // same path, so the second must replace the first one's file, not append to it.
    EXPECT_EQ(std::filesystem::file_size(dir + "/cells"), 8000u);
  }
}

TEST(CommandLine, UnwritableOutputFailsWithItsName) {
  const auto r = capture_test::run_capture(
      {"--scene", "2", "--counters", "0,0,0,0,0", "--pixels", "/nonexistent-dir/pixels"});
  // The arguments themselves are well formed, so this is 1 and not the 2 of a refused command
  // line.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("cannot write /nonexistent-dir/pixels"), std::string::npos) << r.output;
}

TEST(CommandLine, MissingFontFailsWithItsName) {
  // The picture goes to a scratch folder that can be written, which leaves the font as the one
  // thing that can fail.
  const auto r = capture_test::run_capture(
      {"--scene", "2", "--counters", "0,0,0,0,0", "--png", capture_test::scratch_dir("cli_font") + "/x.png",
       "--font", "/nonexistent-font.psf"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("cannot open /nonexistent-font.psf"), std::string::npos) << r.output;
}

}  // namespace
