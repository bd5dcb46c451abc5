// The sound library's contract as a table of cases, each a short run of calls
// through the nine entry points the program looks up, with what each call
// must answer (platform/sound.h). The same table runs against every output a
// build has: tests/player/contract_test.cpp (GoogleTest, Linux: the null
// output and PortAudio) and tests/win32/player_check.cpp (under wine:
// waveOut). No GoogleTest and no system header here.
//
// Every case starts with the sound system closed and leaves it closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/sound.h"
#include "platform/sound_exports.h"

namespace contract {

using platform::FMUSIC_MODULE;
using Entries = platform::SoundEntries;

// Paths the runner prepares.
struct Files {
  const char* module;          // a module that loads and plays (test_module.h's)
  const char* missing;         // no such file
  const char* missing_folder;  // a file in no such folder
  const char* folder;          // a folder
  const char* text;            // a text file
  const char* empty;           // an empty file
};

// Tells the runner how one expectation came out; true when it held.
struct Check {
  void (*report)(void* context, bool ok, const char* what);
  void* context;
  bool operator()(bool ok, const char* what) const {
    report(context, ok, what);
    return ok;
  }
};

struct Case {
  const char* name;
  void (*run)(const Entries& e, const Files& f, const Check& check);
};

// Polls until the module's position has moved past order 0, row 0 (or the
// bound, which only a broken clock reaches).
inline bool moves(const Entries& e, FMUSIC_MODULE* mod) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (e.get_order(mod) == 0 && e.get_row(mod) == 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline bool fails_with(const Entries& e, std::int8_t result, std::int32_t code) {
  return result == 0 && e.get_error() == code;
}

inline bool succeeds(const Entries& e, std::int8_t result) {
  return result != 0 && e.get_error() == platform::FMOD_ERR_NONE;
}

// Before FSOUND_Init: every call answers; the ones that need the sound system
// fail with 2, the position calls report 0 and leave the code alone.
inline void before_init(const Entries& e, const Files& f, const Check& check) {
  e.close();
  check(e.load_song(f.module) == nullptr && e.get_error() == platform::FMOD_ERR_UNINITIALIZED,
        "FMUSIC_LoadSong before FSOUND_Init: null, error 2");
  check(fails_with(e, e.play_song(nullptr), platform::FMOD_ERR_UNINITIALIZED),
        "FMUSIC_PlaySong before FSOUND_Init: false, error 2");
  check(fails_with(e, e.free_song(nullptr), platform::FMOD_ERR_UNINITIALIZED),
        "FMUSIC_FreeSong before FSOUND_Init: false, error 2");
  check(e.get_order(nullptr) == 0 && e.get_row(nullptr) == 0 && e.get_vu(0) == 0.0f,
        "the position and level before FSOUND_Init: 0");
  check(e.get_error() == platform::FMOD_ERR_UNINITIALIZED, "the position calls leave the error code alone");
}

inline void init_checks(const Entries& e, const Files&, const Check& check) {
  check(fails_with(e, e.init(1000, 32, 0), platform::FMOD_ERR_INVALID_PARAM), "FSOUND_Init at 1000 Hz: false, error 14");
  check(fails_with(e, e.init(200000, 32, 0), platform::FMOD_ERR_INVALID_PARAM),
        "FSOUND_Init at 200000 Hz: false, error 14");
  check(succeeds(e, e.init(44100, 32, 0)), "FSOUND_Init(44100, 32, 0): true, error 0");
  check(fails_with(e, e.init(44100, 32, 0), platform::FMOD_ERR_BUSY), "FSOUND_Init twice: false, error 1");
  e.close();
  e.close();
  check(succeeds(e, e.init(44100, 32, 0)), "FSOUND_Init after FSOUND_Close, twice: true again");
  e.close();
}

inline void load_errors(const Entries& e, const Files& f, const Check& check) {
  e.init(44100, 32, 0);
  struct Load {
    const char* path;
    std::int32_t code;
    const char* what;
  };
  const Load loads[] = {
      {nullptr, platform::FMOD_ERR_INVALID_PARAM, "FMUSIC_LoadSong(null): error 14"},
      {f.missing, platform::FMOD_ERR_FILE_NOTFOUND, "a missing file: error 9"},
      {f.missing_folder, platform::FMOD_ERR_FILE_NOTFOUND, "a file in a missing folder: error 9"},
      {f.folder, platform::FMOD_ERR_FILE_BAD, "a folder: error 11"},
      {f.text, platform::FMOD_ERR_FILE_FORMAT, "a text file: error 10"},
      {f.empty, platform::FMOD_ERR_FILE_FORMAT, "an empty file: error 10"},
  };
  for (const Load& l : loads) check(e.load_song(l.path) == nullptr && e.get_error() == l.code, l.what);
  FMUSIC_MODULE* mod = e.load_song(f.module);
  check(mod != nullptr && e.get_error() == platform::FMOD_ERR_NONE, "a module loads: a handle, error 0");
  e.close();
}

inline void play_and_free(const Entries& e, const Files& f, const Check& check) {
  e.init(44100, 32, 0);
  FMUSIC_MODULE* mod = e.load_song(f.module);
  if (!check(mod != nullptr, "the module loads")) return e.close();
  check(e.get_order(mod) == 0 && e.get_row(mod) == 0, "a module that does not play: order 0, row 0");
  check(fails_with(e, e.play_song(nullptr), platform::FMOD_ERR_INVALID_PARAM), "FMUSIC_PlaySong(null): false, error 14");
  check(succeeds(e, e.play_song(mod)), "FMUSIC_PlaySong: true, error 0");
  check(succeeds(e, e.play_song(mod)), "FMUSIC_PlaySong of the playing module: true, it plays on");
  check(moves(e, mod), "the position moves on while the module plays");
  check(e.get_vu(-1) == 0.0f && e.get_vu(1000) == 0.0f, "FSOUND_GetCurrentVU of no such channel: 0");
  check(succeeds(e, e.free_song(mod)), "FMUSIC_FreeSong: true, error 0");
  check(fails_with(e, e.free_song(mod), platform::FMOD_ERR_INVALID_PARAM), "FMUSIC_FreeSong twice: false, error 14");
  check(fails_with(e, e.free_song(nullptr), platform::FMOD_ERR_INVALID_PARAM), "FMUSIC_FreeSong(null): false, error 14");
  check(fails_with(e, e.play_song(mod), platform::FMOD_ERR_INVALID_PARAM),
        "FMUSIC_PlaySong of a freed module: false, error 14");
  check(e.get_order(mod) == 0 && e.get_row(mod) == 0 && e.get_vu(0) == 0.0f,
        "a freed module: order 0, row 0, level 0");
  // A module loaded after the free (perhaps with the freed one's handle)
  // has nothing of the freed one's position.
  FMUSIC_MODULE* next = e.load_song(f.module);
  check(next != nullptr && e.get_order(next) == 0 && e.get_row(next) == 0 && e.get_vu(0) == 0.0f,
        "a module loaded after a free, before it plays: order 0, row 0, level 0");
  e.close();
}

// Another module that starts stops the first; freeing one that does not play
// leaves the playing one alone.
inline void two_modules(const Entries& e, const Files& f, const Check& check) {
  e.init(44100, 32, 0);
  FMUSIC_MODULE* a = e.load_song(f.module);
  FMUSIC_MODULE* b = e.load_song(f.module);
  if (!check(a != nullptr && b != nullptr && a != b, "two modules load, with two handles")) return e.close();
  e.play_song(a);
  check(moves(e, a), "the first module plays");
  check(succeeds(e, e.free_song(b)), "FMUSIC_FreeSong of a module that does not play: true");
  check(e.get_order(a) != 0 || e.get_row(a) != 0, "the playing module keeps its position");
  b = e.load_song(f.module);
  check(succeeds(e, e.play_song(b)), "FMUSIC_PlaySong of another module: true");
  check(e.get_order(a) == 0 && e.get_row(a) == 0, "the module that stopped: order 0, row 0");
  check(moves(e, b), "the other module plays from its start on");
  e.close();
}

// FSOUND_Close releases every module: their handles are stale from then on,
// in that session and the next.
inline void after_close(const Entries& e, const Files& f, const Check& check) {
  e.init(44100, 32, 0);
  FMUSIC_MODULE* mod = e.load_song(f.module);
  if (!check(mod != nullptr, "the module loads")) return e.close();
  e.play_song(mod);
  e.close();
  check(e.get_order(mod) == 0 && e.get_row(mod) == 0 && e.get_vu(0) == 0.0f,
        "after FSOUND_Close: order 0, row 0, level 0");
  check(fails_with(e, e.play_song(mod), platform::FMOD_ERR_UNINITIALIZED), "FMUSIC_PlaySong after FSOUND_Close: false, error 2");
  check(fails_with(e, e.free_song(mod), platform::FMOD_ERR_UNINITIALIZED), "FMUSIC_FreeSong after FSOUND_Close: false, error 2");
  check(e.load_song(f.module) == nullptr && e.get_error() == platform::FMOD_ERR_UNINITIALIZED,
        "FMUSIC_LoadSong after FSOUND_Close: null, error 2");
  e.close();
  e.init(44100, 32, 0);
  check(fails_with(e, e.play_song(mod), platform::FMOD_ERR_INVALID_PARAM),
        "a handle from before FSOUND_Close, in the next session: false, error 14");
  e.close();
}

// The program's way after a failed start: the sound system closed, the
// module handle empty, and every later call harmless.
inline void after_failed_start(const Entries& e, const Files& f, const Check& check) {
  check(succeeds(e, e.init(44100, 32, 0)), "FSOUND_Init: true");
  FMUSIC_MODULE* mod = e.load_song(f.missing);
  check(mod == nullptr && e.get_error() == platform::FMOD_ERR_FILE_NOTFOUND, "the missing module: null, error 9");
  e.close();
  e.play_song(mod);
  check(e.get_order(mod) == 0 && e.get_row(mod) == 0, "the empty handle's position: order 0, row 0");
  e.free_song(mod);
  e.close();
  check(true, "FMUSIC_FreeSong(null) and FSOUND_Close a second time return");
}

inline constexpr Case CASES[] = {
    {"BeforeInit", &before_init},     {"InitChecks", &init_checks}, {"LoadErrors", &load_errors},
    {"PlayAndFree", &play_and_free}, {"TwoModules", &two_modules}, {"AfterClose", &after_close},
    {"AfterFailedStart", &after_failed_start},
};

}  // namespace contract
