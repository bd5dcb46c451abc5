// The sound library's contract table (contract.h) against the core with each
// output this build has: the null output (the silent clock) always, a
// scripted output pumped as waveOut is (scripted_device.h), and PortAudio on
// ALSA's null device where that opens (skipped, saying why, where it does
// not). The entry points are the ones the program looks up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/library.h"
#include "platform/sound_exports.h"
#include "platform/player/player.h"
#include "tests/player/contract.h"
#include "tests/player/scripted_device.h"
#include "tests/player/test_module.h"

namespace fs = std::filesystem;
namespace player = platform::player;

namespace {

// Each contract case runs once for every output listed here. The value picked travels in Param to
// SetUp, which turns it into player options before the test body runs the case through the
// looked-up entry points. Options and the scripted device's state are global to the process, so
// SetUp sets them anew and TearDown closes the sound system before it puts the defaults back.
enum class Out { null, pumped, portaudio };

const char* name_of(Out o) { return o == Out::null ? "Null" : o == Out::pumped ? "Pumped" : "PortAudio"; }

struct Param {
  const contract::Case* c;
  Out out;
};

void PrintTo(const Param& p, std::ostream* os) { *os << p.c->name << " on " << name_of(p.out); }

contract::Entries entries() { return platform::sound_entries(platform::library_load("fmod.dll")); }

// EXPECT rather than ASSERT: a failed check is recorded and the case runs on to its later checks.
void report(void*, bool ok, const char* what) { EXPECT_TRUE(ok) << what; }

class Contract : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("contract_test_" + std::to_string(getpid()));
    fs::create_directories(dir_ / "folder");
    const fs::path alsa = dir_ / "alsa.conf";
    std::ofstream(alsa) << "</usr/share/alsa/alsa.conf>\n"
                           "pcm.quorvanel_null { type null hint { show on description \"test\" } }\n";
    setenv("ALSA_CONFIG_PATH", alsa.c_str(), 1);
    // The index is the position in contract::Files, which files() fills in this order.
    paths_[0] = (dir_ / "test.mod").string();
    ASSERT_TRUE(test_module::write(paths_[0]));
    paths_[1] = (dir_ / "missing.mod").string();
    paths_[2] = (dir_ / "no-folder" / "x.mod").string();
    paths_[3] = (dir_ / "folder").string();
    paths_[4] = (dir_ / "text.txt").string();
    std::ofstream(paths_[4]) << "This is a text file, not a tracker module.\n";
    paths_[5] = (dir_ / "empty.mod").string();
    // The braces matter: with parentheses this would declare a local array of five streams named
    // paths_, and no file would be made.
    std::ofstream{paths_[5]};

    player::Options o;
    o.force_silent = GetParam().out == Out::null;
    scripted_device::reset();
    if (GetParam().out == Out::pumped) o.device = &scripted_device::DEVICE;
    if (GetParam().out == Out::portaudio) o.device_name = "quorvanel_null";
    player::set_options(o);
    if (GetParam().out == Out::portaudio) {
      testing::internal::CaptureStderr();
      // A trial opening, closed again before the case starts. What it prints on stderr becomes the
      // reason for the skip.
      player::FSOUND_Init(44100, 32, 0);
      const bool stream = player::output() == player::Output::stream;
      player::FSOUND_Close();
      const std::string said = testing::internal::GetCapturedStderr();
      if (!stream) GTEST_SKIP() << "no PortAudio stream on ALSA's null device here: " << said;
    }
  }
  void TearDown() override {
    player::FSOUND_Close();
    player::set_options({});
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The pointers borrow from paths_, so they hold only while the fixture lives and its strings
  // stay unchanged.
  contract::Files files() const {
    return {paths_[0].c_str(), paths_[1].c_str(), paths_[2].c_str(),
            paths_[3].c_str(), paths_[4].c_str(), paths_[5].c_str()};
  }

  fs::path dir_;
  std::string paths_[6];
};

TEST_P(Contract, Holds) {
  const contract::Entries e = entries();
  GetParam().c->run(e, files(), contract::Check{&report, nullptr});
  // Checked here because the close in TearDown would hide a case that left the system open.
  EXPECT_EQ(player::output(), player::Output::closed) << "the case leaves the sound system closed";
}

std::vector<Param> params() {
  std::vector<Param> out;
  for (const Out o : {Out::null, Out::pumped, Out::portaudio})
    for (const contract::Case& c : contract::CASES) out.push_back({&c, o});
  return out;
}

// Test names must be unique and hold only letters, digits and underscores, so name_of must return
// no spaces; the output's name, as in "_Pumped", tells a case's runs apart.
INSTANTIATE_TEST_SUITE_P(Table, Contract, ::testing::ValuesIn(params()), [](const ::testing::TestParamInfo<Param>& info) {
  return std::string(info.param.c->name) + "_" + name_of(info.param.out);
});

}  // namespace
