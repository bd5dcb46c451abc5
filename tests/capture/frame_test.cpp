// Single frames: pictures of a few scenes against expected pictures, and the
// program's raw dumps against what the modules hold after the same frame.
#include "tools/capture/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/frames.h"
#include "demo/sines.h"
#include "tests/capture/run_program.h"
#include "tests/support/fixture.h"
#include "tests/support/images.h"
#include "textlib/textlib.h"
#include "tools/capture/render.h"

namespace {

// The capture's pictures, as PNG.
bool write_picture(const std::string& path, const std::uint8_t* pixels, int width, int height) {
  // The function type in PictureFormat has no place for an error text, so it is dropped here and
  // only success or failure is passed on.
  std::string error;
  return capture::write_png(path, pixels, width, height, error);
}
bool read_picture(const std::string& path, std::vector<std::uint8_t>& pixels, int& width, int& height) {
  std::string error;
  return capture::read_png(path, pixels, width, height, error);
}
constexpr support::PictureFormat PNG = {".png", &write_picture, &read_picture, 15};

// Compares a picture with tests/expected/NAME.png (support::picture_matches).
::testing::AssertionResult picture_matches(const std::string& name, const std::vector<std::uint8_t>& pic) {
  // Only a pointer is passed on, without a length, so pic must already hold a whole picture of
  // this width and height.
  return support::picture_matches(name, pic.data(), capture::PICTURE_WIDTH, capture::PICTURE_HEIGHT, PNG);
}

// The name serves twice: as the expected picture's file name and, less its first eight characters,
// as the test's name. It therefore has to begin with "capture_", as capture_scene01_star does to
// become scene01_star.
struct FrameCase {
  const char* name;
  int scene;
  capture::Counters counters;
};

// Test names show the case's name, not its bytes.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

// The fixture is already a googletest test class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ScenePicture : public support::Fixture, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(ScenePicture, MatchesTheExpectedPicture) {
  const FrameCase& c = GetParam();
  // Static, so the array stays off the stack and is shared by the cases, each of which draws over
  // it.
  static platform::CharInfo cells[platform::SCREEN_CELLS];
  // Draws inside the test process, so unlike RawDumps this does not go through the program or its
  // command line.
  capture::capture_frame(c.scene, c.counters, cells);
  std::vector<std::uint8_t> pic(capture::PICTURE_SIZE);
  capture::render_cells(cells, nullptr, pic.data());
  EXPECT_TRUE(picture_matches(c.name, pic));
}

// Counters as the timeline would have them somewhere inside each scene.
INSTANTIATE_TEST_SUITE_P(
    Scenes, ScenePicture,
    ::testing::Values(FrameCase{"capture_scene01_star", 1, {110, 220, 330, 440, 110}},
                      FrameCase{"capture_scene03_logo", 3, {100, 200, 300, 400, 0}},
                      FrameCase{"capture_scene07_lemon", 7, {0, 500, 0, 300, 0}},
                      FrameCase{"capture_scene10_greets", 10, {0, 300, 0, 200, 0}},
                      FrameCase{"capture_scene14_glenz", 14, {60, 120, 180, 240, 60}},
                      FrameCase{"capture_scene17_curtain", 17, {0, 250, 150, 350, 0}},
                      FrameCase{"capture_scene20_plasma", 20, {100, 0, 300, 600, 0}}),
    [](const auto& info) { return std::string(info.param.name).substr(8); });

// The program's dumps of one frame against the modules' own state after
// drawing that frame here: SCRBUFF byte for byte, CI as (character,
// attribute) pairs, and the PNG as the cells rendered.
class RawDumps : public support::Fixture, public ::testing::WithParamInterface<int> {};

TEST_P(RawDumps, EqualWhatTheModulesHold) {
  const int scene = GetParam();
  // The remainders keep four counters within 0 to 1023 and the last within 0 to 127, while
  // differing from scene to scene. Scene 22 gets 902, 86, 834, 546 and 66. The casts are needed
  // because braces refuse a narrowing from int.
  const capture::Counters k{static_cast<std::uint16_t>(scene * 41 % 1024), static_cast<std::uint16_t>(scene * 97 % 1024),
                            static_cast<std::uint16_t>(scene * 131 % 1024), static_cast<std::uint16_t>(scene * 211 % 1024),
                            static_cast<std::uint16_t>(scene * 3 % 128)};
  const std::string dir = capture_test::scratch_dir("dumps_" + std::to_string(scene));
  // One run writes all three dumps, so they show the same frame. The counters must be listed in
  // the order C, C2, C3, C4, S.
  const auto r = capture_test::run_capture(
      {"--scene", std::to_string(scene), "--counters",
       std::to_string(k.counter) + "," + std::to_string(k.counter2) + "," + std::to_string(k.counter3) + "," +
           std::to_string(k.counter4) + "," + std::to_string(k.sync),
       "--pixels", dir + "/pixels", "--cells", dir + "/cells", "--png", dir + "/frame.png", "--font", "none"});
  // Stops here on failure, as the dumps read below may then not exist.
  ASSERT_EQ(r.exit_code, 0) << r.output;

  // The program ran as a process of its own, so nothing it drew is in these globals. They are set
  // before the scene is prepared and drawn, so both steps see the counters the program was given.
  textlib::COUNTER = k.counter;
  textlib::COUNTER2 = k.counter2;
  textlib::COUNTER3 = k.counter3;
  textlib::COUNTER4 = k.counter4;
  textlib::SYNCCOUNTER = k.sync;
  newdemo::prepare_scene(scene);
  newdemo::draw_scene(scene);
  // The greetings are the one scene shown in shades.
  if (newdemo::scene(scene).presenter == newdemo::Presenter::BLITSCREEN160) {
    // The conversion must match the scene's presenter, and must come after the drawing and before
    // CI is compared.
    textlib::convert_160();
  } else {
    textlib::convert_hires();
  }

  std::string pixels, cells;
  ASSERT_TRUE(capture_test::read_file(dir + "/pixels", pixels));
  ASSERT_TRUE(capture_test::read_file(dir + "/cells", cells));
  // The sizes are asserted before the loop below indexes the dump up to byte 7999.
  ASSERT_EQ(pixels.size(), 16000u);
  ASSERT_EQ(cells.size(), 8000u);
  // The length is given explicitly because the buffer may hold zero bytes, at which a plain C
  // string would end.
  EXPECT_EQ(pixels, std::string(reinterpret_cast<const char*>(textlib::SCRBUFF), 16000));
  int differing = 0;
  for (int i = 0; i < platform::SCREEN_CELLS; ++i) {
    // Without the cast a byte such as 219 could be read as -37 where char is signed, and would not
    // equal the same value held unsigned.
    const auto ch = static_cast<std::uint8_t>(cells[2 * i]);
    const auto attr = static_cast<std::uint8_t>(cells[2 * i + 1]);
    if (ch != textlib::CI[i].ch || attr != textlib::CI[i].attr) {
      // Only the first three differing cells are described, but the count goes on, so the check
      // after the loop still reports the full number.
      if (differing++ < 3) {
        // Column, then row: index 165 is shown as 5,2.
        ADD_FAILURE() << "cell " << i % 80 << "," << i / 80 << ": dump " << int(ch) << "/" << int(attr)
                      << ", CI " << int(textlib::CI[i].ch) << "/" << int(textlib::CI[i].attr);
      }
    }
  }
  EXPECT_EQ(differing, 0);

  std::vector<std::uint8_t> want(capture::PICTURE_SIZE), got;
  // No font is passed, to match the --font none given to the program; another font would change
  // the pixels.
  capture::render_cells(textlib::CI, nullptr, want.data());
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(capture::read_png(dir + "/frame.png", got, w, h, error)) << error;
  // Compares length and content together; EXPECT_TRUE keeps the pixel bytes out of the failure
  // message.
  EXPECT_TRUE(got == want);
}

// Range leaves out its end value, so one is added to include the last scene.
INSTANTIATE_TEST_SUITE_P(EveryScene, RawDumps, ::testing::Range(1, newdemo::SCENE_COUNT + 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "scene_" + std::to_string(info.param);
                         });

}  // namespace
