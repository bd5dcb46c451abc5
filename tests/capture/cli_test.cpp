// The command line: wrong arguments are refused with a message that names
// them and exit code 2, before anything is drawn or written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/capture/run_program.h"

namespace {

// Runs the capture program with chosen command lines through run_capture and judges it by its exit
// code, its output text and the files it leaves. Two tables drive most of the work: argument lists
// refused with code 2, and input files refused with code 1. The single tests after them cover the
// help, the version, the outermost accepted values, and files that cannot be opened or written.
// Messages are searched for as fragments, so wording around them may change freely, but the
// version line is compared whole.
struct BadArguments {
  std::vector<std::string> args;
  const char* message;
};

// googletest calls this to show a failing case as its command line; an empty argument list prints
// nothing.
void PrintTo(const BadArguments& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a << ' ';
}

// The plain TESTs below share this name but not this class. The instantiated cases run as
// Cases/CommandLine, so googletest does not see one suite with two fixtures.
class CommandLine : public ::testing::TestWithParam<BadArguments> {};

TEST_P(CommandLine, IsRefusedWithAMessage) {
  const BadArguments& c = GetParam();
  const auto r = capture_test::run_capture(c.args);
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  // Each refusal must also point the user to the help, whatever the mistake was.
  EXPECT_NE(r.output.find("--help"), std::string::npos) << r.output;
}

// The cases sit just outside what is accepted: scenes 0 and 23 around 1 to 22, 1024 one above the
// highest counter, and 65535, which fits 16 bits but is still refused. Others break the form:
// trailing letters, an empty field, a space, four or six numbers. No name generator is given, so
// the tests are numbered by position, and a case put in the middle renumbers those after it.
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
        BadArguments{{"--scene", "15", "--counters", "100,200,300,400,0"}, "nothing to write: give --png FILE"},
        BadArguments{{"--scene", "15", "--counters", "100,200,300,400,0", "--font", "none"}, "nothing to write"},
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

TEST(CommandLine, HelpDescribesBothModesAndWhatTheCountersMean) {
  const auto r = capture_test::run_capture({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  // The divisors and the example belong together: 1000 divided by 24, 12, 8 and 6, rounded down,
  // gives 41, 83, 125 and 166. A change to one text in the help needs the other changed too.
  for (const char* text : {"--scene N --counters C,C2,C3,C4,S", "--show DIR", "--version",
                           "divided by 24 (COUNTER), 12 (COUNTER2), 8 (COUNTER3) and 6 (COUNTER4)",
                           "0 to 1023", "one second in, 41,83,125,166,41", "COUNTER2 0-899 in scene 10",
                           "Exit status: 0 done, 1 a file could not be read or written, 2 a wrong command"}) {
    EXPECT_NE(r.output.find(text), std::string::npos) << text << " in:\n" << r.output;
  }
}

TEST(CommandLine, VersionIsTheProjectsAndStartsNothing) {
  // The second command line also asks for a show, so --version has to win over a mode that is
  // otherwise complete.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{"--show", "x", "--version"}}) {
    const auto r = capture_test::run_capture(args);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // The macro must be a string literal, since it is joined to its neighbours at compile time. A
    // further line of output would fail the comparison.
    EXPECT_EQ(r.output, "quorvanel-capture " QUORVANEL_VERSION "\n");
  }
  // The path is relative to the working directory, so an x already lying there fails the test as
  // well.
  EXPECT_FALSE(std::filesystem::exists("x"));
}

// A module or a font that is no regular file, or too large, is refused at
// once with a message naming it: never read, never waited on.
struct BadInput {
  const char* option;  // --module or --font
  const char* file;    // under the test's folder, made by make_input; or an absolute path
  // The text expected right after the file's path and one space.
  const char* message;
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.option << ' ' << c.file; }

class InputFile : public ::testing::TestWithParam<BadInput> {};

// The folder's special files: a FIFO nobody writes, a folder, and a sparse
// file a byte over the player's cap of 512 MiB.
void make_inputs(const std::string& dir) {
  // mkfifo fails when the name exists, so the folder must not already hold a fifo. ASSERT returns
  // from this function only, which is why it has to return void.
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir + "/folder");
  // resize_file needs an existing file, so an empty one is made first.
  std::ofstream(dir + "/huge").close();
  std::filesystem::resize_file(dir + "/huge", (512ull << 20) + 1);
}

TEST_P(InputFile, IsRefusedAtOnce) {
  const BadInput& c = GetParam();
  // Skipping the two dashes gives names such as cli_input_module_fifo. Each case thus has a folder
  // of its own, and /dev/zero contributes only zero.
  const std::string dir = capture_test::scratch_dir(std::string("cli_input_") + (c.option + 2) + "_" +
                                                    std::filesystem::path(c.file).filename().string());
  make_inputs(dir);
  const std::string file = c.file[0] == '/' ? c.file : dir + "/" + c.file;
  // As a std::string the option is compared by its text; two const char pointers would be compared
  // by address.
  const std::string option = c.option;
  // Each option is tried in the mode it is used with, and the rest of the command line is valid,
  // so a failure comes from the file and not from the arguments.
  const auto r = option == "--module"
                     ? capture_test::run_capture({"--show", dir + "/out", "--no-video", "--quiet", "--module", file})
                     : capture_test::run_capture({"--scene", "2", "--counters", "0,0,0,0,0", "--png",
                                                  dir + "/x.png", "--font", file});
  // The command line is well formed, so the code is 1, for a file that could not be read, and not
  // 2.
  EXPECT_EQ(r.exit_code, 1) << r.output;
  const std::string what = option == "--module" ? "the module " : "the font ";
  EXPECT_NE(r.output.find(what + file + " " + c.message), std::string::npos) << r.output;
  // This matters for the font cases, where the picture must not be left behind; the module cases
  // never name this file.
  EXPECT_FALSE(std::filesystem::exists(dir + "/x.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputFile,
    ::testing::Values(BadInput{"--module", "fifo", "is a pipe (FIFO), not a file"},
                      BadInput{"--module", "/dev/zero", "is a device, not a file"},
                      BadInput{"--module", "folder", "is a folder, not a file"},
                      BadInput{"--module", "huge", "is larger than 512 MiB"},
                      BadInput{"--font", "fifo", "is a pipe (FIFO), not a file"},
                      BadInput{"--font", "/dev/zero", "is a device, not a file"},
                      BadInput{"--font", "folder", "is a folder, not a file"},
                      BadInput{"--font", "huge", "is larger than 512 MiB"}),
    [](const ::testing::TestParamInfo<BadInput>& info) {
      // Gives names such as font_huge. googletest takes only letters, digits and underscores here
      // and wants each name once, so a new file name with a dot in it would not do.
      return std::string(info.param.option + 2) + "_" + std::filesystem::path(info.param.file).filename().string();
    });

TEST(CommandLine, BoundaryValuesAreAccepted) {
  const std::string dir = capture_test::scratch_dir("cli_bounds");
  for (const char* scene : {"1", "22"}) {
    const auto r = capture_test::run_capture(
        {"--scene", scene, "--counters", "1023,1023,1023,1023,1023", "--cells", dir + "/cells"});
    EXPECT_EQ(r.exit_code, 0) << scene << ": " << r.output;
    // 80 x 50 cells at two bytes each make 8000.
    EXPECT_EQ(std::filesystem::file_size(dir + "/cells"), 8000u);
  }
}

TEST(CommandLine, UnwritableOutputFailsWithItsName) {
  // The scene and counters are valid, so the run gets as far as the output file, whose folder does
  // not exist.
  const auto r = capture_test::run_capture(
      {"--scene", "2", "--counters", "0,0,0,0,0", "--pixels", "/nonexistent-dir/pixels"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("cannot write /nonexistent-dir/pixels"), std::string::npos) << r.output;
}

TEST(CommandLine, MissingFontFailsWithItsName) {
  // The picture's folder is a scratch one, so the font is the part that fails.
  const auto r = capture_test::run_capture(
      {"--scene", "2", "--counters", "0,0,0,0,0", "--png", capture_test::scratch_dir("cli_font") + "/x.png",
       "--font", "/nonexistent-font.psf"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("cannot open the font /nonexistent-font.psf"), std::string::npos) << r.output;
}

}  // namespace
