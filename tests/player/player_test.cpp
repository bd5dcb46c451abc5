// The built-in sound library on a module the test makes itself: positions as
// libopenmpt's own offline render gives them, the silent clock, the stream
// through PortAudio (on ALSA's null device) and the bad-file table. The calls
// made in every state are contract.h's table (contract_test.cpp).
#include "platform/player/player.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/library.h"
#include "tests/player/test_module.h"
#include "tests/player/wait.h"

namespace fs = std::filesystem;
namespace player = platform::player;

namespace {

using Position = std::pair<std::int32_t, std::int32_t>;

constexpr double CHUNK_S = static_cast<double>(player::CHUNK_FRAMES) / platform::MIX_RATE;

// (order, row) before each chunk of an offline render with the player's own
// settings, as libopenmpt reports them.
std::vector<Position> offline_positions(std::size_t chunks) {
  const std::vector<std::uint8_t> bytes = test_module::make();
  openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                           nullptr, openmpt_error_func_ignore, nullptr, nullptr,
                                                           nullptr, nullptr);
  EXPECT_NE(mod, nullptr);
  std::vector<Position> out;
  if (mod == nullptr) return out;
  player::prepare_module(mod);
  std::vector<std::int16_t> buffer(2 * player::CHUNK_FRAMES);
  for (std::size_t i = 0; i < chunks; ++i) {
    out.emplace_back(openmpt_module_get_current_order(mod), openmpt_module_get_current_row(mod));
    openmpt_module_read_interleaved_stereo(mod, platform::MIX_RATE, player::CHUNK_FRAMES, buffer.data());
  }
  openmpt_module_destroy(mod);
  return out;
}

using player_test::wait_for;

// Everything written on fd 2 between start and stop.
class StderrCapture {
 public:
  // Redirects the descriptor itself, not just the C stream, so that text written by libraries
  // straight to fd 2 is caught as well. The flush comes first so that text already buffered goes
  // to the old target.
  StderrCapture() : path_(fs::temp_directory_path() / ("player_stderr_" + std::to_string(getpid()))) {
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  // Call it once: it closes the saved descriptor and removes the file. The flush must come before
  // fd 2 is restored, or buffered text would miss the file.
  std::string stop() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    std::ifstream f(path_);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    fs::remove(path_);
    return text;
  }

 private:
  fs::path path_;
  int saved_ = -1;
};

// The test's folder. The child of a threadsafe death test runs the test anew
// (SetUp too) and ends without TearDown: its folder lies inside its parent's,
// which the parent removes.
fs::path scratch_dir() {
  const bool death_test_child = !GTEST_FLAG_GET(internal_run_death_test).empty();
  const fs::path dir =
      fs::temp_directory_path() / ("player_test_" + std::to_string(death_test_child ? getppid() : getpid()));
  return death_test_child ? dir / "death_test_child" : dir;
}

class Player : public ::testing::Test {
 protected:
  void SetUp() override {
    // ALSA's own configuration plus a null device, for the tests that open a stream.
    dir_ = scratch_dir();
    fs::create_directories(dir_);
    const fs::path alsa = dir_ / "alsa.conf";
    std::ofstream(alsa) << "</usr/share/alsa/alsa.conf>\n"
                           "pcm.quorvanel_null { type null hint { show on description \"test\" } }\n";
    setenv("ALSA_CONFIG_PATH", alsa.c_str(), 1);
    module_ = (dir_ / "test.mod").string();
    ASSERT_TRUE(test_module::write(module_));
    silent();
  }
  void TearDown() override {
    player::FSOUND_Close();
    player::set_options({});
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  static void silent() {
    player::Options o;
    o.force_silent = true;
    player::set_options(o);
  }
  static void null_device(bool ignore_callbacks) {
    player::Options o;
    o.device_name = "quorvanel_null";
    o.ignore_callbacks = ignore_callbacks;
    player::set_options(o);
  }
  platform::FMUSIC_MODULE* load_and_play() {
    platform::FMUSIC_MODULE* mod = player::FMUSIC_LoadSong(module_.c_str());
    EXPECT_NE(mod, nullptr) << player::FSOUND_GetError();
    EXPECT_EQ(player::FMUSIC_PlaySong(mod), 1);
    return mod;
  }

  fs::path dir_;
  std::string module_;
};

TEST_F(Player, LibraryExportsTheNineFunctions) {
  const platform::LibraryHandle lib = platform::library_load("fmod.dll");
  ASSERT_NE(lib, nullptr);
  // The name is matched without regard to case, and a second load gives the same handle.
  EXPECT_EQ(platform::library_load("FMOD.DLL"), lib);
  EXPECT_EQ(platform::library_load("other.dll"), nullptr);
  EXPECT_EQ(platform::library_load(nullptr), nullptr);
  const std::pair<const char*, void*> exports[] = {
      {"_FSOUND_Init@12", reinterpret_cast<void*>(&player::FSOUND_Init)},
      {"_FSOUND_Close@0", reinterpret_cast<void*>(&player::FSOUND_Close)},
      {"_FSOUND_GetError@0", reinterpret_cast<void*>(&player::FSOUND_GetError)},
      {"_FMUSIC_LoadSong@4", reinterpret_cast<void*>(&player::FMUSIC_LoadSong)},
      {"_FMUSIC_PlaySong@4", reinterpret_cast<void*>(&player::FMUSIC_PlaySong)},
      {"_FMUSIC_FreeSong@4", reinterpret_cast<void*>(&player::FMUSIC_FreeSong)},
      {"_FMUSIC_GetOrder@4", reinterpret_cast<void*>(&player::FMUSIC_GetOrder)},
      {"_FMUSIC_GetRow@4", reinterpret_cast<void*>(&player::FMUSIC_GetRow)},
      {"_FSOUND_GetCurrentVU@4", reinterpret_cast<void*>(&player::FSOUND_GetCurrentVU)},
  };
  // Compares addresses, so each decorated name must lead to exactly its own function and not
  // merely to something that is not null.
  for (const auto& [name, entry] : exports) EXPECT_EQ(platform::library_symbol(lib, name), entry) << name;
  // A lookup needs the exact decorated name: a wrong byte count, a bare name and a function
  // outside the nine all give null.
  EXPECT_EQ(platform::library_symbol(lib, "_FSOUND_Init@4"), nullptr);
  EXPECT_EQ(platform::library_symbol(lib, "FSOUND_Init"), nullptr);
  EXPECT_EQ(platform::library_symbol(lib, "_FSOUND_SetVolume@8"), nullptr);
  EXPECT_EQ(platform::library_symbol(nullptr, "_FSOUND_Init@12"), nullptr);
  platform::library_free(lib);
  platform::library_free(nullptr);
}

TEST_F(Player, MarksFollowTheOfflineRender) {
  ASSERT_EQ(player::FSOUND_Init(44100, 32, 0), 1);
  EXPECT_EQ(player::output(), player::Output::silent);
  load_and_play();
  constexpr std::size_t chunks = 200;  // about 1.2 s: orders 0 and 1, speed and tempo changes
  std::vector<player::Mark> marks(player::MARKS);
  ASSERT_TRUE(wait_for([&] { return player::copy_marks(marks.data(), marks.size()) >= chunks; }));
  // The clock keeps running, so this second copy may hold more marks than the wait saw. Only the
  // first 200 are compared, which needs marks[0] to be the song's first chunk.
  const std::size_t n = player::copy_marks(marks.data(), marks.size());
  ASSERT_GE(n, chunks);
  const std::vector<Position> expected = offline_positions(chunks);
  ASSERT_EQ(expected.size(), chunks);
  EXPECT_NE(expected.back().first, 0) << "the span should reach the next order";
  for (std::size_t i = 0; i < chunks; ++i) {
    EXPECT_EQ(Position(marks[i].order, marks[i].row), expected[i]) << "chunk " << i;
    // Frames are taken relative to the first mark, since the stream need not start at zero. Each
    // chunk must follow the last without gap or overlap: mark 3 lies exactly three chunks after
    // mark 0.
    EXPECT_EQ(marks[i].frame - marks[0].frame, i * player::CHUNK_FRAMES) << "chunk " << i;
  }
}

// Freeing the playing module forgets its marks: none is left for the
// position calls to find, whatever plays, or is loaded at the same address,
// next. (The position calls themselves cannot show it: they answer only for
// the playing module, and FMUSIC_PlaySong forgets the marks again.)
TEST_F(Player, FreeingThePlayingModuleLeavesNoMarks) {
  ASSERT_EQ(player::FSOUND_Init(44100, 32, 0), 1);
  platform::FMUSIC_MODULE* mod = load_and_play();
  std::vector<player::Mark> marks(player::MARKS);
  ASSERT_TRUE(wait_for([&] { return player::copy_marks(marks.data(), marks.size()) > 0; }));
  ASSERT_EQ(player::FMUSIC_FreeSong(mod), 1);
  EXPECT_EQ(player::copy_marks(marks.data(), marks.size()), 0u) << "marks of the freed module are kept";
  platform::FMUSIC_MODULE* next = player::FMUSIC_LoadSong(module_.c_str());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(player::copy_marks(marks.data(), marks.size()), 0u) << "the next module inherits the freed one's marks";
  EXPECT_EQ(player::FMUSIC_GetOrder(next), 0);
  EXPECT_EQ(player::FMUSIC_GetRow(next), 0);
}

// The silent clock plays at the music's own pace: after a while the audible
// position is the one the offline render has at that time, and the position
// calls go through the module's rows in order.
TEST_F(Player, SilentClockKeepsPace) {
  ASSERT_EQ(player::FSOUND_Init(44100, 32, 0), 1);
  const double start = player::now_s();
  platform::FMUSIC_MODULE* mod = load_and_play();
  const std::vector<Position> expected = offline_positions(static_cast<std::size_t>(4.0 / CHUNK_S));
  std::vector<Position> distinct;
  for (const Position& p : expected)
    if (distinct.empty() || distinct.back() != p) distinct.push_back(p);

  std::size_t at = 0;  // index into distinct of the last position seen
  while (player::now_s() - start < 1.5) {
    const Position now(player::FMUSIC_GetOrder(mod), player::FMUSIC_GetRow(mod));
    std::size_t i = at;
    while (i < distinct.size() && distinct[i] != now) ++i;
    ASSERT_LT(i, distinct.size()) << "position " << now.first << "," << now.second << " out of sequence";
    at = i;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double elapsed = player::now_s() - start;
  const Position now(player::FMUSIC_GetOrder(mod), player::FMUSIC_GetRow(mod));
  std::size_t first = expected.size(), last = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (expected[i] == now) first = std::min(first, i), last = i;
  ASSERT_LT(first, expected.size());
  // Generous: the row lasts 50..70 ms; a busy machine may wake the clock late.
  EXPECT_GT(elapsed, static_cast<double>(first) * CHUNK_S - 0.15);
  EXPECT_LT(elapsed, static_cast<double>(last + 1) * CHUNK_S + 0.15);
  EXPECT_GT(at, 10u) << "the rows should have moved on";
}

TEST_F(Player, PlaybackRepeatsFromTheStart) {
  ASSERT_EQ(player::FSOUND_Init(44100, 32, 0), 1);
  platform::FMUSIC_MODULE* mod = player::FMUSIC_LoadSong(module_.c_str());
  ASSERT_NE(mod, nullptr);
  openmpt_module* om = player::module_of(mod);
  ASSERT_NE(om, nullptr);
  std::vector<std::int16_t> buffer(2 * platform::MIX_RATE / 10);
  std::vector<std::int32_t> orders;
  bool wrapped_to_row0 = false;
  for (int tenth = 0; tenth < 120; ++tenth) {
    ASSERT_EQ(player::render(mod, buffer.data(), buffer.size() / 2), buffer.size() / 2);
    const std::int32_t order = openmpt_module_get_current_order(om);
    if (!orders.empty() && order < orders.back() && order == 0 && openmpt_module_get_current_row(om) < 3)
      wrapped_to_row0 = true;
    if (orders.empty() || orders.back() != order) orders.push_back(order);
  }
  EXPECT_TRUE(wrapped_to_row0);
  ASSERT_GE(orders.size(), 6u);
  EXPECT_EQ(std::vector<std::int32_t>(orders.begin(), orders.begin() + 6), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 0}));
  bool sound = false;
  for (std::int16_t s : buffer) sound = sound || s != 0;
  EXPECT_TRUE(sound) << "still playing after the repeat";
  player::FMUSIC_FreeSong(mod);
}

TEST_F(Player, LevelsOfTheAudibleChunk) {
  ASSERT_EQ(player::FSOUND_Init(44100, 32, 0), 1);
  EXPECT_EQ(player::FSOUND_GetCurrentVU(0), 0.0f) << "nothing plays yet";
  load_and_play();
  float loudest[4] = {0, 0, 0, 0};
  const double start = player::now_s();
  while (player::now_s() - start < 0.6) {
    for (int c = 0; c < 4; ++c) {
      const float v = player::FSOUND_GetCurrentVU(c);
      EXPECT_GE(v, 0.0f);
      EXPECT_LE(v, 1.0f);
      loudest[c] = std::max(loudest[c], v);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GT(loudest[0], 0.0f);
  EXPECT_GT(loudest[2], 0.0f);
  EXPECT_EQ(loudest[3], 0.0f) << "channel 3 holds only commands";
  EXPECT_EQ(player::FSOUND_GetCurrentVU(-1), 0.0f);
  EXPECT_EQ(player::FSOUND_GetCurrentVU(4), 0.0f);
  EXPECT_EQ(player::FSOUND_GetCurrentVU(1000), 0.0f);
}

// A program that exits while the music plays, without closing: the exit is
// clean (no abort from a running thread, no callback into freed state).
TEST_F(Player, ExitWhilePlayingWithoutClose) {
  // In this style gtest starts the test program afresh for the child instead of only forking, so
  // the child does not inherit locks or half-copied state from threads of this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit runs the static destructors and exit handlers while the music is still playing. An
  // abort or a crash on the way out would change the exit status from 0.
  EXPECT_EXIT(
      {
        player::FSOUND_Init(44100, 32, 0);
        load_and_play();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- bad files --------------------------------------------------------------
struct BadFile {
  // Becomes the suffix of the test's name, so it has to be unique in the table and free of spaces
  // and punctuation.
  const char* name;
  // Makes the file (or whatever stands at the path) and returns the path.
  std::function<std::string(const fs::path& dir, const std::vector<std::uint8_t>& module)> make;
  std::int32_t code;  // 0: it loads (and must play)
};

// Writes the first count bytes, and zero gives an empty file. The count must not exceed the size
// of bytes, as nothing here checks it.
std::string write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::size_t count) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(count));
  return path.string();
}

// The same seed gives the same bytes on every run, so a failure can be repeated. The unsigned
// arithmetic wraps by definition, and the top byte is taken because the low bits of such a
// generator repeat after short periods.
std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

// A file of that size whose start is head; the rest is a hole, so it takes no disk.
std::string sparse(const fs::path& path, const std::vector<std::uint8_t>& head, std::uint64_t size) {
  // Writes the head first and then grows the file, so the part beyond the head reads as zeros.
  write_bytes(path, head, head.size());
  fs::resize_file(path, size);
  return path.string();
}

std::string cut(const fs::path& dir, const std::vector<std::uint8_t>& m, std::size_t at) {
  // The limit keeps the count within the module. The cut position is part of the file name.
  return write_bytes(dir / ("cut" + std::to_string(at) + ".mod"), m, std::min(at, m.size()));
}

// The codes follow the cause: 9 for a path that leads to no file, 10 for content that is no
// module, 11 for something other than a regular file, 12 for a module over the size limit. The
// cuts follow the MOD layout, a 20-byte title, 31 sample headers of 30 bytes, and a tag at bytes
// 1080 to 1083. A cut at 600 thus falls in the twentieth sample header, and 1083 loses just the
// tag's last byte.
const BadFile BAD_FILES[] = {
    {"Missing", [](const fs::path& d, auto&) { return (d / "missing.mod").string(); }, 9},
    {"ThroughAFile", [](const fs::path& d, auto& m) { return write_bytes(d / "f", m, 10) + "/x.mod"; }, 9},
    {"Empty", [](const fs::path& d, auto& m) { return write_bytes(d / "empty.mod", m, 0); }, 10},
    {"OneByte", [](const fs::path& d, auto& m) { return cut(d, m, 1); }, 10},
    {"CutInSampleHeaders", [](const fs::path& d, auto& m) { return cut(d, m, 600); }, 10},
    {"CutBeforeTag", [](const fs::path& d, auto& m) { return cut(d, m, 1083); }, 10},
    // libopenmpt plays what there is of a module cut after its header.
    {"CutAfterHeader", [](const fs::path& d, auto& m) { return cut(d, m, 1084); }, 0},
    {"CutInPatterns", [](const fs::path& d, auto& m) { return cut(d, m, 2000); }, 0},
    {"CutInSamples", [](const fs::path& d, auto& m) { return cut(d, m, m.size() - 3000); }, 0},
    {"RandomSmall", [](const fs::path& d, auto&) { return write_bytes(d / "r", random_bytes(100, 1), 100); }, 10},
    {"RandomLarge",
     [](const fs::path& d, auto&) { return write_bytes(d / "r", random_bytes(1 << 20, 2), 1 << 20); }, 10},
    {"RandomAfterModuleTag",
     [](const fs::path& d, auto& m) {
       std::vector<std::uint8_t> b = random_bytes(m.size(), 3);
       // Puts the real four-byte tag into random data, so the tag alone must not be enough for the
       // file to be taken as a module.
       std::copy(m.begin() + 1080, m.begin() + 1084, b.begin() + 1080);
       return write_bytes(d / "r.mod", b, b.size());
     },
     10},
    {"Directory", [](const fs::path& d, auto&) { return d.string(); }, 11},
    {"CharacterDevice", [](const fs::path&, auto&) { return std::string("/dev/null"); }, 11},
    {"Fifo",
     [](const fs::path& d, auto&) {
       // Opening a fifo for reading normally blocks until a writer comes, and none ever does here.
       // The load has to return its code instead of hanging.
       const fs::path p = d / "fifo";
       mkfifo(p.c_str(), 0600);
       return p.string();
     },
     11},
    {"HugeHole", [](const fs::path& d, auto&) { return sparse(d / "huge", {}, 3ull << 30); }, 10},
    {"HugeModule",
     [](const fs::path& d, auto& m) { return sparse(d / "huge.mod", m, player::MAX_FILE_BYTES + 1); }, 12},
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// Takes SetUp and the helpers from Player, so these cases run on the silent clock too.
class PlayerBadFile : public Player, public ::testing::WithParamInterface<BadFile> {};

TEST_P(PlayerBadFile, GivesItsCodeOrPlays) {
  const BadFile& c = GetParam();
  ASSERT_EQ(player::FSOUND_Init(44100, 32, 0), 1);
  const std::string path = c.make(dir_, test_module::make());
  platform::FMUSIC_MODULE* mod = player::FMUSIC_LoadSong(path.c_str());
  if (c.code != 0) {
    EXPECT_EQ(mod, nullptr);
    EXPECT_EQ(player::FSOUND_GetError(), c.code);
    return;
  }
  ASSERT_NE(mod, nullptr) << "error " << player::FSOUND_GetError();
  std::vector<std::int16_t> buffer(2 * platform::MIX_RATE);
  for (int s = 0; s < 8; ++s) EXPECT_EQ(player::render(mod, buffer.data(), platform::MIX_RATE), std::size_t(platform::MIX_RATE));
  EXPECT_EQ(player::FMUSIC_FreeSong(mod), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, PlayerBadFile, ::testing::ValuesIn(BAD_FILES),
                         [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// Without read permission: 11. Root reads every file, so as root the load is
// made by a child that has given up root first.
TEST_F(Player, UnreadableFile) {
  ASSERT_EQ(player::FSOUND_Init(44100, 32, 0), 1);
  ASSERT_EQ(chmod(module_.c_str(), 0), 0);
  // The effective user decides, since that is what file permissions are checked against.
  if (geteuid() != 0) {
    EXPECT_EQ(player::FMUSIC_LoadSong(module_.c_str()), nullptr);
    EXPECT_EQ(player::FSOUND_GetError(), platform::FMOD_ERR_FILE_BAD);
  } else {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs the test again from SetUp, so it has its own file with mode 0. It gives up
    // the group before the user, because after setuid it could no longer change groups. The load's
    // error code becomes the exit status, 100 marks a failure to drop root, and 0 means the file
    // was read after all.
    EXPECT_EXIT(
        {
          if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(100);
          player::FSOUND_Init(44100, 32, 0);
          std::_Exit(player::FMUSIC_LoadSong(module_.c_str()) == nullptr ? player::FSOUND_GetError() : 0);
        },
        ::testing::ExitedWithCode(platform::FMOD_ERR_FILE_BAD), "");
  }
  // A null path is told apart from a file that cannot be read: it has its own error code.
  EXPECT_EQ(player::FMUSIC_LoadSong(nullptr), nullptr);
  EXPECT_EQ(player::FSOUND_GetError(), platform::FMOD_ERR_INVALID_PARAM);
}

// ---- the stream ---------------------------------------------------------------
TEST_F(Player, StreamRendersInTheCallbackQuietly) {
  null_device(false);
  StderrCapture capture;
  const std::int8_t ok = player::FSOUND_Init(44100, 32, 0);
  const std::string said = capture.stop();
  ASSERT_EQ(ok, 1);
  if (player::output() != player::Output::stream) GTEST_SKIP() << "no ALSA null device here: " << said;
  EXPECT_EQ(said, "") << "nothing of ALSA's start-up reaches the console";
  EXPECT_STREQ(player::silent_notice(), "");
  platform::FMUSIC_MODULE* mod = load_and_play();
  ASSERT_TRUE(wait_for([] { return player::figures().frames_rendered >= platform::MIX_RATE; }));
  const player::Figures f = player::figures();
  EXPECT_GT(f.callbacks, 0u);
  EXPECT_GE(f.lead_max_s, f.lead_min_s);
  // The null device takes samples faster than real time, so only the order
  // of the chunks in the stream and heard-behind-rendered hold: what is heard
  // now lies within the chunks rendered by now.
  const std::uint64_t heard = player::heard_now();
  std::vector<player::Mark> marks(player::MARKS);
  const std::size_t n = player::copy_marks(marks.data(), marks.size());
  ASSERT_GT(n, 1u);
  for (std::size_t i = 1; i < n; ++i) EXPECT_GT(marks[i].frame, marks[i - 1].frame) << "chunk " << i;
  EXPECT_LE(heard, marks[n - 1].frame + player::CHUNK_FRAMES);
  EXPECT_EQ(player::FMUSIC_FreeSong(mod), 1);
  player::FSOUND_Close();
}

// A stream that opens but never calls back (a sound server without a session
// manager): given up after half a second, one line on stderr, and the music
// goes on the silent clock.
TEST_F(Player, StreamThatNeverCallsBackFallsBackToTheSilentClock) {
  // The device itself opens here, so this takes the path of a silent stream and not that of a
  // failed open.
  null_device(true);
  StderrCapture capture;
  const std::int8_t ok = player::FSOUND_Init(44100, 32, 0);
  const std::string said = capture.stop();
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(player::output(), player::Output::silent);
  const std::string notice = player::silent_notice();
  EXPECT_NE(notice.find("without sound"), std::string::npos) << notice;
  // Comparing the whole capture with the notice and one newline also rules out library messages
  // and a repeated notice.
  EXPECT_EQ(said, notice + "\n") << "exactly one line";
  platform::FMUSIC_MODULE* mod = load_and_play();
  // Reaching row 2 shows that the silent clock has taken over and moves the position, not only
  // that the output's state changed.
  EXPECT_TRUE(wait_for([&] { return player::FMUSIC_GetRow(mod) >= 2; }));
  EXPECT_EQ(player::FMUSIC_FreeSong(mod), 1);
  player::FSOUND_Close();
}

TEST_F(Player, MissingDeviceFallsBackToTheSilentClock) {
  player::Options o;
  // No device matches this name, so the fallback comes from the search for the device. FSOUND_Init
  // still returns 1, because a missing output costs only the sound.
  o.device_name = "no such device";
  player::set_options(o);
  StderrCapture capture;
  ASSERT_EQ(player::FSOUND_Init(44100, 32, 0), 1);
  const std::string said = capture.stop();
  EXPECT_EQ(player::output(), player::Output::silent);
  EXPECT_EQ(said, std::string(player::silent_notice()) + "\n");
  platform::FMUSIC_MODULE* mod = load_and_play();
  EXPECT_TRUE(wait_for([&] { return player::FMUSIC_GetRow(mod) >= 2; }));
}

}  // namespace
