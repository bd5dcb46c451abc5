// A scripted sound library behind the same loader as the real one: its
// module's position follows a script on the fake clock.
#include <cmath>

#include "platform/fake/fake.h"
#include "platform/library.h"
#include "platform/presentation.h"
#include "platform/sound.h"
#include "platform/sound_exports.h"

namespace platform {
// Serves the loader and the sound calls from one set of plain variables that the setters write and
// the getters read. library_load hands out a token, library_symbol takes just that token and looks
// names up in ENTRIES, and the functions found there log or count their calls. Init has to succeed
// before a load, and a load before a play; free and close undo those states. A position call first
// spends time on the fake clock, then turns the time since play into an order and row.
struct FMUSIC_MODULE {
  int unused;
};
}  // namespace platform

namespace fake {

extern void (*reset_sound_hook)();

namespace {

// Handles are compared by address alone, so a reload returns the same handle and `loaded` tells
// whether it is valid.
platform::FMUSIC_MODULE the_module{0};
int library_token = 0;

bool library_fails = false;
// Both forced errors apply to every later call until set to 0 or reset.
std::int32_t init_error = 0;
std::int32_t load_error = 0;
std::int32_t last_error = 0;
bool initialized = false;
bool loaded = false;
bool is_playing = false;
std::uint64_t play_start_us = 0;
std::vector<ScriptEntry> script;
std::function<Position(std::uint64_t)> script_function;
std::uint32_t poll_cost_us = 10;
float vu_level = 0.0f;
std::vector<std::string> calls;
std::uint64_t order_count = 0;
std::uint64_t row_count = 0;
bool answers_ahead = false;
platform::PositionCalls position_calls;

void log_call(const std::string& call) {
  calls.push_back(call);
  log_event(call);
}

// The values here must match the initialisers above, or a test would start differently after a
// reset.
void reset_sound() {
  library_fails = false;
  init_error = 0;
  load_error = 0;
  last_error = 0;
  initialized = false;
  loaded = false;
  is_playing = false;
  play_start_us = 0;
  script.clear();
  script_function = nullptr;
  poll_cost_us = 10;
  vu_level = 0.0f;
  calls.clear();
  order_count = 0;
  row_count = 0;
  answers_ahead = false;
  position_calls = platform::PositionCalls{};
}

// The constructor runs during static initialisation, which installs the hook without a call from
// anyone; reset_sound itself has internal linkage.
struct RegisterReset {
  RegisterReset() { reset_sound_hook = reset_sound; }
} register_reset;

// The position now (or, answering ahead, when the show's reaction to it is
// seen), for a playing module; order 0 row 0 otherwise.
Position position_now(platform::PositionCall call) {
  // Charged before the playing check, so a loop waiting on the position moves the clock even when
  // nothing plays.
  advance_us(poll_cost_us);
  if (!is_playing) return {0, 0};
  std::uint64_t since = time_us() - play_start_us;
  if (answers_ahead) {
    const double ahead_s = platform::answer_ahead_s(position_calls, call, static_cast<double>(time_us()) * 1e-6);
    // Rounded to the nearest microsecond, because the cast alone would cut the fraction off.
    since += static_cast<std::uint64_t>(ahead_s * 1e6 + 0.5);
  }
  // A function wins over a script, even one set later; setting an empty function brings the script
  // back.
  if (script_function) return script_function(since);
  Position p{0, 0};
  // Stops at the first entry still to come, hence the ascending order. With entries at 1000 (0, 4)
  // and 2000 (1, 0), a time of 1500 gives order 0 row 4, and exactly 2000 gives order 1 row 0.
  for (const ScriptEntry& e : script) {
    if (e.at_us > since) break;
    p = {e.order, e.row};
  }
  return p;
}

std::int8_t fake_init(std::int32_t mixrate, std::int32_t channels, std::uint32_t flags) {
  log_call("FSOUND_Init " + std::to_string(mixrate) + " " + std::to_string(channels) + " " +
           std::to_string(flags));
  // A forced error comes before the real checks and leaves `initialized` as it was.
  if (init_error != 0) {
    last_error = init_error;
    return 0;
  }
  if (initialized || mixrate < 8000 || mixrate > 192000) {
    last_error = initialized ? platform::FMOD_ERR_BUSY : platform::FMOD_ERR_INVALID_PARAM;
    return 0;
  }
  initialized = true;
  last_error = platform::FMOD_ERR_NONE;
  return 1;
}

// The module goes with the sound system, as in the built-in library.
void fake_close() {
  log_call("FSOUND_Close");
  initialized = false;
  loaded = false;
  is_playing = false;
}

std::int32_t fake_get_error() {
  log_call("FSOUND_GetError");
  return last_error;
}

platform::FMUSIC_MODULE* fake_load(const char* name) {
  log_call(std::string("FMUSIC_LoadSong ") + (name ? name : "null"));
  if (!initialized) {
    last_error = platform::FMOD_ERR_UNINITIALIZED;
    return nullptr;
  }
  if (name == nullptr || load_error != 0) {
    last_error = name == nullptr ? platform::FMOD_ERR_INVALID_PARAM : load_error;
    return nullptr;
  }
  loaded = true;
  last_error = platform::FMOD_ERR_NONE;
  return &the_module;
}

// The error code of a call that takes a module: 2 when closed, 14 for any
// handle but the loaded module's; true when it may go on.
bool module_usable(platform::FMUSIC_MODULE* mod) {
  // Success also overwrites last_error, so an earlier error is gone after any accepted call.
  last_error = !initialized                    ? platform::FMOD_ERR_UNINITIALIZED
               : mod != &the_module || !loaded ? platform::FMOD_ERR_INVALID_PARAM
                                               : platform::FMOD_ERR_NONE;
  return last_error == platform::FMOD_ERR_NONE;
}

std::int8_t fake_play(platform::FMUSIC_MODULE* mod) {
  log_call(mod ? "FMUSIC_PlaySong" : "FMUSIC_PlaySong null");
  if (!module_usable(mod)) return 0;
  // play_start_us stays, so the position does not jump back to the start.
  if (is_playing) return 1;  // it plays on where it is
  is_playing = true;
  play_start_us = time_us();
  return 1;
}

std::int8_t fake_free(platform::FMUSIC_MODULE* mod) {
  log_call(mod ? "FMUSIC_FreeSong" : "FMUSIC_FreeSong null");
  if (!module_usable(mod)) return 0;
  loaded = false;
  is_playing = false;
  return 1;
}

std::int32_t fake_get_order(platform::FMUSIC_MODULE* mod) {
  ++order_count;
  // A null handle is counted but costs no time; any other handle is answered without a check, and
  // last_error stays untouched.
  return mod ? position_now(platform::PositionCall::order).order : 0;
}

std::int32_t fake_get_row(platform::FMUSIC_MODULE* mod) {
  ++row_count;
  return mod ? position_now(platform::PositionCall::row).row : 0;
}

// The level set, for any channel a module may have.
float fake_get_vu(std::int32_t channel) { return channel >= 0 && channel < 64 ? vu_level : 0.0f; }

// Filled by position, so the order must follow the members of SoundEntries.
constexpr platform::SoundEntries ENTRIES = {
    &fake_init, &fake_close,    &fake_get_error, &fake_load,   &fake_play,
    &fake_free, &fake_get_order, &fake_get_row,  &fake_get_vu,
};

}  // namespace

void set_music_script(std::vector<ScriptEntry> s) { script = std::move(s); }
void set_music_function(std::function<Position(std::uint64_t)> f) { script_function = std::move(f); }
void set_poll_cost_us(std::uint32_t us) { poll_cost_us = us; }
void set_answer_ahead(bool on) { answers_ahead = on; }
void fail_init(std::int32_t error) { init_error = error; }
void fail_load(std::int32_t error) { load_error = error; }
void fail_library(bool fail) { library_fails = fail; }
void set_vu(float level) { vu_level = level; }
const std::vector<std::string>& sound_calls() { return calls; }
std::uint64_t order_calls() { return order_count; }
std::uint64_t row_calls() { return row_count; }
bool playing() { return is_playing; }
std::uint64_t play_started_us() { return play_start_us; }

}  // namespace fake

namespace platform {

LibraryHandle library_load(const char* name) {
  fake::log_call(std::string("library_load ") + (name ? name : "null"));
  if (fake::library_fails) return nullptr;
  return &fake::library_token;
}

void* library_symbol(LibraryHandle library, const char* name) {
  if (library != &fake::library_token) return nullptr;
  return sound_export(fake::ENTRIES, name);
}

void library_free(LibraryHandle library) {
  // Only logged: a module that plays goes on playing until it is freed or the sound system is
  // closed.
  if (library != nullptr) fake::log_call("library_free");
}

}  // namespace platform
