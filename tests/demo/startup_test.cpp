// Start-up, the first sync point, the final scene and the quit, in simulated
// time on the fake platform.
#include <algorithm>

#include <gtest/gtest.h>

#include "demo/newdemo.h"
#include "musalib/musalib.h"
#include "platform/fake/fake.h"
#include "tests/support/music_fixture.h"
#include "textlib/textlib.h"

namespace {

constexpr std::uint64_t MS = 1000;

class Startup : public support::MusicFixture {
 protected:
  void SetUp() override {
    support::MusicFixture::SetUp();
    fake::on_frame([this](const platform::CharInfo*, std::uint64_t t) { frame_times.push_back(t); });
  }

  // Index of the first event equal to e, or -1.
  static long event_index(const std::string& e) {
    const auto& ev = fake::events();
    const auto it = std::find(ev.begin(), ev.end(), e);
    return it == ev.end() ? -1 : it - ev.begin();
  }

  // Runs f and returns the exit code it ended with, or -1 when it returned.
  template <typename F>
  static int exit_code_of(F f) {
    try {
      f();
    } catch (const fake::ProcessExit& e) {
      return e.code;
    }
    return -1;
  }

  std::vector<std::uint64_t> frame_times;
};

TEST_F(Startup, IntroThenWarmUpThenScreenThenMusicThenSync) {
  fake::set_music_script({{500 * MS, 1, 0}, {900 * MS, 1, 15}, {1000 * MS, 1, 16}});
  ASSERT_TRUE(newdemo::startup());

  const std::vector<std::string> intro = {"Ostrevandine", "Quorvanel", "", "Code & Graphics: Dravimore",
                                          "Music: Tuvo / Kalpe", "", "Please Wait..."};
  EXPECT_EQ(fake::text_lines(), intro);
  EXPECT_LT(event_index("clear"), event_index("line:Ostrevandine"));
  EXPECT_LT(event_index("line:Please Wait..."), event_index("FSOUND_Init 44100 32 0"));
  EXPECT_LT(event_index("FMUSIC_LoadSong quorvanel.mod"), event_index("create"));
  EXPECT_EQ(fake::clears(), 2);  // the start, and INITSCREEN's

  // 129 warm-up calls: the first returns at once, 128 wait 24 ms each; the
  // black frame follows at once, since INITSCREEN sets the deadline to now.
  ASSERT_EQ(frame_times.size(), 1u);
  EXPECT_GE(frame_times[0], 128 * 24 * MS);
  EXPECT_LT(frame_times[0], 129 * 24 * MS);
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(fake::last_frame()[i].attr, 0);

  EXPECT_LT(event_index("frame"), event_index("FMUSIC_PlaySong"));
  EXPECT_EQ(fake::screen().title, "Ostrevandine Textmodesystem");
  EXPECT_FALSE(fake::screen().cursor_visible);
  // The sync waits end at order 1, then row 16, one second after the play.
  EXPECT_GE(fake::time_us() - frame_times[0], 1000 * MS);
  EXPECT_LT(fake::time_us() - frame_times[0], 1010 * MS);
  EXPECT_EQ(fake::frames(), 1u);  // no frame during the waits
}

TEST_F(Startup, RowWaitSkipsShortPatternsAndOrderJumps) {
  // Order 0 straight to 3; the pattern there has 12 rows, the next one more.
  fake::set_music_script({{100 * MS, 3, 0}, {200 * MS, 3, 11}, {300 * MS, 4, 0}, {400 * MS, 4, 16}});
  ASSERT_TRUE(newdemo::startup());
  EXPECT_GE(fake::time_us() - frame_times[0], 400 * MS);
}

// A key during the intro waits in the queue and ends the show at the first
// poll of the order wait: the screen is open, one frame shown, music started.
TEST_F(Startup, KeyTypedDuringIntroEndsAtFirstPoll) {
  fake::set_music_script({{10000 * MS, 1, 16}});
  fake::key_at_time_us(100 * MS);
  EXPECT_EQ(exit_code_of([] { newdemo::main_body(); }), 0);
  EXPECT_EQ(fake::polls(), 1u);
  EXPECT_EQ(fake::frames(), 1u);
  EXPECT_LT(event_index("FMUSIC_PlaySong"), event_index("poll"));
  EXPECT_LT(event_index("poll"), event_index("FMUSIC_FreeSong"));
  EXPECT_LT(event_index("FMUSIC_FreeSong"), event_index("FSOUND_Close"));
  EXPECT_EQ(fake::events().back(), "exit:0");
}

TEST_F(Startup, KeyInTheRowWaitQuits) {
  fake::set_music_script({{100 * MS, 1, 0}, {5000 * MS, 1, 16}});
  fake::key_at_time_us(4000 * MS);
  EXPECT_EQ(exit_code_of([] { newdemo::startup(); }), 0);
  EXPECT_GT(fake::row_calls(), 0u);
  EXPECT_FALSE(fake::playing());
}

TEST_F(Startup, FinalSceneEndsAtRowZero) {
  fake::set_music_script({{0, 22, 5}, {100 * MS, 22, 6}, {200 * MS, 23, 0}});
  textlib::INITSCREEN();
  musalib::INITMUSIC("quorvanel.mod");
  musalib::STARTMUSIC();
  const std::uint64_t start = fake::frames();
  newdemo::final_scene();
  const std::uint64_t shown = fake::frames() - start;
  EXPECT_GE(shown, 8u);  // 200 ms of 24 ms frames
  EXPECT_LE(shown, 10u);
}

TEST_F(Startup, FinalSceneAtRowZeroShowsOneFrame) {
  fake::set_music_script({{0, 0, 0}});
  textlib::INITSCREEN();
  musalib::INITMUSIC("quorvanel.mod");
  musalib::STARTMUSIC();
  newdemo::final_scene();
  EXPECT_EQ(fake::frames(), 1u);
}

TEST_F(Startup, KeyInTheFinalSceneQuitsBeforeTheRowIsAsked) {
  fake::set_music_script({{0, 0, 5}});
  textlib::INITSCREEN();
  musalib::INITMUSIC("quorvanel.mod");
  musalib::STARTMUSIC();
  fake::key_at_poll(3);
  EXPECT_EQ(exit_code_of([] { newdemo::final_scene(); }), 0);
  EXPECT_EQ(fake::frames(), 3u);
  EXPECT_EQ(fake::row_calls(), 2u);
}

// A failed start reports, waits for the key, and ends with exit code 1
// before the screen opens.
TEST_F(Startup, FailedLoadEndsWithCodeOneAfterTheKey) {
  fake::fail_load(platform::FMOD_ERR_FILE_NOTFOUND);
  fake::key_at_poll(5);
  int code = -2;
  EXPECT_EQ(exit_code_of([&] { code = newdemo::main_body(); }), -1);
  EXPECT_EQ(code, 1);
  const auto& lines = fake::text_lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[7], "Error: Failed Song Loading...");
  EXPECT_EQ(lines[8], "File not found");
  EXPECT_EQ(event_index("create"), -1);
  EXPECT_GE(fake::polls(), 5u);
  EXPECT_FALSE(fake::key_pending());
}

TEST_F(Startup, FailedInitSkipsTheLoad) {
  fake::fail_init(platform::FMOD_ERR_INIT);
  EXPECT_EQ(newdemo::main_body(), 1);
  EXPECT_EQ(event_index("FMUSIC_LoadSong quorvanel.mod"), -1);
  EXPECT_EQ(fake::text_lines().back(), "Error initializing output device");
}

}  // namespace
