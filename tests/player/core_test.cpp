// The sound core's stall watch and hand-back, beneath a scripted output that
// is pumped as waveOut is (scripted_device.h): a device that hangs while a
// module plays is given up for the silent clock, which carries the position
// on from where it was heard; a device that hangs while nothing plays is left
// alone; a device that does not open leaves the core on the silent clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/player/player.h"
#include "tests/player/scripted_device.h"
#include "tests/player/test_module.h"
#include "tests/player/wait.h"

namespace player = platform::player;

namespace {

using player_test::wait_for;

// (order, row) as one rising number within the test module's first orders.
std::int32_t position(platform::FMUSIC_MODULE* mod) {
  return player::FMUSIC_GetOrder(mod) * 64 + player::FMUSIC_GetRow(mod);
}

class Core : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ::testing::TempDir() + "core_test_" + std::to_string(getpid()) + ".mod";
    ASSERT_TRUE(test_module::write(module_));
    scripted_device::reset();
    player::Options o;
    o.device = &scripted_device::DEVICE;
    player::set_options(o);
  }
  void TearDown() override {
    player::FSOUND_Close();
    player::set_options({});
    std::remove(module_.c_str());
  }
  platform::FMUSIC_MODULE* load_and_play() {
    platform::FMUSIC_MODULE* mod = player::FMUSIC_LoadSong(module_.c_str());
    EXPECT_NE(mod, nullptr) << player::FSOUND_GetError();
    EXPECT_EQ(player::FMUSIC_PlaySong(mod), 1);
    return mod;
  }
  std::string module_;
};

TEST_F(Core, HangingDeviceHandsBackToTheSilentClock) {
  ASSERT_EQ(player::FSOUND_Init(44100, 32, 0), 1);
  ASSERT_EQ(player::output(), player::Output::stream);
  platform::FMUSIC_MODULE* mod = load_and_play();
  ASSERT_TRUE(wait_for([&] { return player::FMUSIC_GetRow(mod) >= 2; })) << "the device plays";
  ::testing::internal::CaptureStderr();
  const std::uint64_t heard = player::heard_now();
  const std::int32_t at = position(mod);
  scripted_device::plays = false;
  const bool handed_back = wait_for(
      [] { return player::output() == player::Output::silent && scripted_device::stalls.load() > 0; });
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(handed_back);
  EXPECT_EQ(scripted_device::stalls.load(), 1) << "the output is told once";
  EXPECT_EQ(said, std::string(player::silent_notice()) + "\n") << "exactly one line";
  EXPECT_NE(said.find("stopped"), std::string::npos) << said;
  // From where it was heard, on: never back, and moving again.
  EXPECT_GE(player::heard_now(), heard);
  EXPECT_GE(position(mod), at);
  const std::int32_t after = position(mod);
  EXPECT_TRUE(wait_for([&] { return position(mod) >= after + 4; })) << "the silent clock plays on";
  player::FSOUND_Close();
  EXPECT_EQ(scripted_device::closes.load(), 1);
}

// The watch counts only while a module plays: a device that hangs before is
// given up only once a module has played for the limit.
TEST_F(Core, HangBeforePlayCountsFromThePlay) {
  ASSERT_EQ(player::FSOUND_Init(44100, 32, 0), 1);
  scripted_device::plays = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(player::output(), player::Output::stream) << "nothing plays: nothing to hand back";
  ::testing::internal::CaptureStderr();
  platform::FMUSIC_MODULE* mod = load_and_play();
  const bool handed_back = wait_for([] { return player::output() == player::Output::silent; });
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(handed_back);
  EXPECT_TRUE(wait_for([&] { return player::FMUSIC_GetRow(mod) >= 2; })) << "the silent clock plays it";
}

TEST_F(Core, DeviceThatDoesNotOpenLeavesTheSilentClock) {
  scripted_device::fails_to_open = true;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(player::FSOUND_Init(44100, 32, 0), 1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(player::output(), player::Output::silent);
  EXPECT_EQ(said, "Sound: the scripted device did not open; the music plays without sound.\n");
  platform::FMUSIC_MODULE* mod = load_and_play();
  EXPECT_TRUE(wait_for([&] { return player::FMUSIC_GetRow(mod) >= 2; }));
  player::FSOUND_Close();
  EXPECT_EQ(scripted_device::closes.load(), 0) << "a device that did not open is not closed";
}

}  // namespace
