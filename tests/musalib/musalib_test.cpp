// musalib over the scripted sound library: the failed starts as the user sees
// them, the calls made after them, the binding and BOPBAR's rounding.
#include "musalib/musalib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "tests/support/music_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// MusalibFailure and Bopbar derive from this fixture too, so the parameterised tests start from
// the same bound library as the plain ones and share the helper below.
class Musalib : public support::MusicFixture {
 protected:

  // The calls after library_load, which every test begins with.
  static Strings sound_calls_after_bind() {
    // This is a copy, so the erase leaves the fake's own log alone. The first entry goes only if
    // it is exactly the load; an empty log, or one that starts with another call, comes back
    // whole.
    Strings calls = fake::sound_calls();
    if (!calls.empty() && calls.front() == "library_load fmod.dll") calls.erase(calls.begin());
    return calls;
  }
};

// The body never binds the library itself: the fixture has done so before it runs. The log then
// holds the load alone, so looking up an entry point leaves no entry in it.
TEST_F(Musalib, BindingLooksUpAllNineEntryPoints) {
  EXPECT_TRUE(musalib::FMODINITIALIZED);
  EXPECT_NE(musalib::FMODLIBRARY, nullptr);
  EXPECT_NE(musalib::FSOUND_Init, nullptr);
  EXPECT_NE(musalib::FSOUND_Close, nullptr);
  EXPECT_NE(musalib::FSOUND_GetError, nullptr);
  EXPECT_NE(musalib::FMUSIC_LoadSong, nullptr);
  EXPECT_NE(musalib::FMUSIC_PlaySong, nullptr);
  EXPECT_NE(musalib::FMUSIC_FreeSong, nullptr);
  EXPECT_NE(musalib::FMUSIC_GetOrder, nullptr);
  EXPECT_NE(musalib::FMUSIC_GetRow, nullptr);
  EXPECT_NE(musalib::FSOUND_GetCurrentVU, nullptr);
  EXPECT_EQ(fake::sound_calls(), Strings{"library_load fmod.dll"});
  // Releasing must also clear the handle, or later code could take a library that is gone for a
  // loaded one.
  musalib::release_sound_library();
  EXPECT_EQ(fake::sound_calls().back(), "library_free");
  EXPECT_EQ(musalib::FMODLIBRARY, nullptr);
}

TEST_F(Musalib, SuccessfulStartLoadsWithoutPlayingOrWriting) {
  musalib::INITMUSIC("quorvanel.mod");
  EXPECT_NE(musalib::MDL, nullptr);
  EXPECT_STREQ(musalib::ERRSTR, "");
  EXPECT_TRUE(fake::text_lines().empty());
  // Polls happen while waiting for a key, so a count of zero shows that a good start returns
  // without asking for one.
  EXPECT_EQ(fake::polls(), 0u);
  EXPECT_FALSE(fake::playing());
  EXPECT_EQ(sound_calls_after_bind(), (Strings{"FSOUND_Init 44100 32 0", "FMUSIC_LoadSong quorvanel.mod"}));
}

// Each failure: which call fails with which code, the two lines the user
// reads, and the calls made.
struct FailureCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and made of
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  // Picks the call that fails: true for FSOUND_Init, false for FMUSIC_LoadSong, which is reached
  // only after a good init.
  bool init_fails;
  std::int32_t code;
  const char* message;
  // The second line on the screen, which ERRSTR must hold as well.
  const char* text;
  // The expected sound calls in order, without the leading library_load.
  Strings calls;
};

// GoogleTest finds this by its name and the argument's type. Without it a failing case would be
// shown as the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Musalib already brings in testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class MusalibFailure : public Musalib, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MusalibFailure, ReportsClosesAndWaitsForAKey) {
  const FailureCase& c = GetParam();
  // Just one failure is scripted for each case, so the call log also shows how far the start got
  // before it gave up.
  if (c.init_fails)
    fake::fail_init(c.code);
  else
    fake::fail_load(c.code);
  // The key comes only at the third poll, so INITMUSIC has to keep polling through two empty ones.
  // A start that looked once and returned would fail the checks on the pending key and the poll
  // count below.
  fake::key_at_poll(3);
  musalib::INITMUSIC("quorvanel.mod");

  EXPECT_EQ(musalib::MDL, nullptr);
  EXPECT_EQ(fake::text_lines(), (Strings{c.message, c.text}));
  EXPECT_STREQ(musalib::ERRSTR, c.text);
  EXPECT_EQ(sound_calls_after_bind(), c.calls);
  // The key wait comes last, after the lines and the close, and took the key.
  const Strings& events = fake::events();
  const auto wait = std::find(events.begin(), events.end(), "wait");
  // This has to stop the test: with no wait in the log, wait + 1 below would step past the end.
  ASSERT_NE(wait, events.end());
  EXPECT_TRUE(std::all_of(wait + 1, events.end(), [](const std::string& e) { return e == "poll"; }));
  const Strings before(events.begin(), wait);
  // Guards the step back by four from the end on the next line. The four events are the message,
  // the error query, the error text and the close, so the code is read before FSOUND_Close is
  // called.
  ASSERT_GE(before.size(), 4u);
  EXPECT_EQ(Strings(before.end() - 4, before.end()),
            (Strings{std::string("line:") + c.message, "FSOUND_GetError", std::string("line:") + c.text,
                     "FSOUND_Close"}));
  EXPECT_FALSE(fake::key_pending());
  EXPECT_GE(fake::polls(), 3u);
}

// A failed init still closes the library but never tries to load the song.
const Strings INIT_FAILED_CALLS{"FSOUND_Init 44100 32 0", "FSOUND_GetError", "FSOUND_Close"};
const Strings LOAD_FAILED_CALLS{"FSOUND_Init 44100 32 0", "FMUSIC_LoadSong quorvanel.mod", "FSOUND_GetError",
                                "FSOUND_Close"};

// The lambda turns the name field into the test's name, as in
// Cases/MusalibFailure.ReportsClosesAndWaitsForAKey/LoadDamaged. Code 19 is the first one past the
// end of the error table, whose last entry is 18, so it must give the fallback text.
INSTANTIATE_TEST_SUITE_P(
    Cases, MusalibFailure,
    ::testing::Values(
        FailureCase{"InitDeviceError", true, 3, "Error: Failed Initializing...", "Error initializing output device",
                    INIT_FAILED_CALLS},
        FailureCase{"InitAlreadyInitialised", true, 1, "Error: Failed Initializing...",
                    "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first", INIT_FAILED_CALLS},
        FailureCase{"LoadFileNotFound", false, 9, "Error: Failed Song Loading...", "File not found",
                    LOAD_FAILED_CALLS},
        FailureCase{"LoadUnknownFormat", false, 10, "Error: Failed Song Loading...", "Unknown file format",
                    LOAD_FAILED_CALLS},
        FailureCase{"LoadDamaged", false, 11, "Error: Failed Song Loading...", "Error loading file",
                    LOAD_FAILED_CALLS},
        FailureCase{"LoadNoMemory", false, 12, "Error: Failed Song Loading...", "Not enough memory or resources",
                    LOAD_FAILED_CALLS},
        FailureCase{"LoadCodeOutOfRange", false, 19, "Error: Failed Song Loading...", "Unknown error",
                    LOAD_FAILED_CALLS}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The wait takes one part of the key and stops, so the second part is still pending when INITMUSIC
// returns. The two text lines show that the start did fail and the wait was reached.
TEST_F(Musalib, WaitAfterFailureLeavesSecondPartOfTwoPartKey) {
  fake::fail_load(9);
  fake::two_part_key_at_poll(1);
  musalib::INITMUSIC("missing.mod");
  EXPECT_EQ(fake::text_lines().size(), 2u);
  EXPECT_TRUE(fake::key_pending());
}

// MDL is null after the failed start, and STARTMUSIC and ENDMUSIC hand it on as it is, which the
// fake logs as "null". FSOUND_Close appears twice, once from INITMUSIC's failure path and once
// from ENDMUSIC. The two sync calls return 0 and leave nothing in the log.
TEST_F(Musalib, EndAfterFailedStartFreesEmptyHandleAndClosesAgain) {
  fake::fail_init(3);
  fake::key_at_poll(1);
  musalib::INITMUSIC("quorvanel.mod");
  musalib::STARTMUSIC();
  EXPECT_EQ(musalib::SYNCORDER(), 0);
  EXPECT_EQ(musalib::SYNCROW(), 0);
  musalib::ENDMUSIC();
  EXPECT_EQ(sound_calls_after_bind(),
            (Strings{"FSOUND_Init 44100 32 0", "FSOUND_GetError", "FSOUND_Close", "FMUSIC_PlaySong null",
                     "FMUSIC_FreeSong null", "FSOUND_Close"}));
  EXPECT_EQ(musalib::MDL, nullptr);
}

// Without the library nothing can be called: the start fails as a failed
// initialisation instead of calling through an empty entry point.
TEST_F(Musalib, MissingLibraryIsAFailedInitialisation) {
  // The fixture has already bound the library, so it is let go first. The failure must be scripted
  // before the new bind, since that is when the library is loaded.
  musalib::release_sound_library();
  fake::reset();
  fake::fail_library(true);
  musalib::bind_sound_library();
  EXPECT_EQ(musalib::FSOUND_Init, nullptr);
  fake::key_at_poll(1);
  musalib::INITMUSIC("quorvanel.mod");
  EXPECT_EQ(fake::text_lines(), (Strings{"Error: Failed Initializing...", "Error initializing output device"}));
  // With the entry points empty, each of these calls has to return without using them, and the
  // three that give a value must give 0.
  musalib::STARTMUSIC();
  EXPECT_EQ(musalib::SYNCORDER(), 0);
  EXPECT_EQ(musalib::SYNCROW(), 0);
  EXPECT_EQ(musalib::BOPBAR(0), 0);
  musalib::ENDMUSIC();
  musalib::release_sound_library();
}

TEST_F(Musalib, SyncPassesThePositionOnUnchanged) {
  // Each entry is a time, an order and a row. The advances below bring the clock to 1500, inside
  // the second entry, and then to 2500, inside the third. Order -1 and row 70 must come through as
  // they are, neither clamped nor wrapped.
  fake::set_music_script({{0, 0, 0}, {1000, 3, 17}, {2000, -1, 70}});
  fake::set_poll_cost_us(0);
  musalib::INITMUSIC("quorvanel.mod");
  musalib::STARTMUSIC();
  EXPECT_TRUE(fake::playing());
  fake::advance_us(1500);
  EXPECT_EQ(musalib::SYNCORDER(), 3);
  EXPECT_EQ(musalib::SYNCROW(), 17);
  fake::advance_us(1000);
  EXPECT_EQ(musalib::SYNCORDER(), -1);
  EXPECT_EQ(musalib::SYNCROW(), 70);
  musalib::ENDMUSIC();
  EXPECT_FALSE(fake::playing());
  const Strings calls = sound_calls_after_bind();
  // The song is freed before the library is closed; only the last two calls matter here.
  EXPECT_EQ(Strings(calls.end() - 2, calls.end()), (Strings{"FMUSIC_FreeSong", "FSOUND_Close"}));
}

struct VuCase {
  float level;
  std::int32_t bar;
};

void PrintTo(const VuCase& c, std::ostream* os) { *os << "level " << c.level << ", bar " << c.bar; }

class Bopbar : public Musalib, public ::testing::WithParamInterface<VuCase> {};

TEST_P(Bopbar, ScalesBy16AndRoundsHalfToEven) {
  fake::set_vu(GetParam().level);
  EXPECT_EQ(musalib::BOPBAR(0), GetParam().bar) << "level " << GetParam().level;
}

// The ties are exact in binary: 0.03125 gives 0.5 and goes to 0, 0.09375 gives 1.5 and goes to 2,
// 0.15625 gives 2.5 and goes to 2. Rounding halves up would give 1 and 3 for the first and last.
// Level 0.97 gives 15.52 and so 16, where cutting off the fraction would give 15.
INSTANTIATE_TEST_SUITE_P(Levels, Bopbar,
                         ::testing::Values(VuCase{0.5f, 8}, VuCase{1.0f, 16}, VuCase{0.03125f, 0},
                                           VuCase{0.09375f, 2}, VuCase{0.15625f, 2}, VuCase{0.0f, 0},
                                           VuCase{0.0625f, 1}, VuCase{0.7f, 11}, VuCase{0.97f, 16}));

TEST(FmodErrorString, TableTextsAndBounds) {
  EXPECT_STREQ(musalib::FMOD_ERRORSTRING(0), "No errors");
  EXPECT_STREQ(musalib::FMOD_ERRORSTRING(1), "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first");
  EXPECT_STREQ(musalib::FMOD_ERRORSTRING(6),
               "Soundcard does not support the features needed for this soundsystem (16bit stereo output)");
  EXPECT_STREQ(musalib::FMOD_ERRORSTRING(15), "Tried to use an EAX command on a non EAX enabled channel or output");
  EXPECT_STREQ(musalib::FMOD_ERRORSTRING(18), "Required Mediaplayer codec is not installed");
  // Codes on either side of the table, -1 and 19, must give the fallback text instead of reading
  // outside it.
  EXPECT_STREQ(musalib::FMOD_ERRORSTRING(-1), "Unknown error");
  EXPECT_STREQ(musalib::FMOD_ERRORSTRING(19), "Unknown error");
  for (std::int32_t code = 0; code <= 18; ++code) {
    const std::string text = musalib::FMOD_ERRORSTRING(code);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.') << code;
  }
}

}  // namespace
