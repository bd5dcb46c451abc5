// platform/fake: the platform for tests and for the capture program. A clock
// that moves only when told (or a little on every reading, so busy waits end),
// a console that records what it is given, keys from a script, and a sound
// library whose position follows a script on the same clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace fake {

// Thrown by platform::process_exit, so a test sees the exit code.
struct ProcessExit {
  int code;
};

// Puts every part of the fake platform back to its start state.
void reset();

// ---- clock -------------------------------------------------------------
// The time is kept in microseconds; tick_ms reports it in whole milliseconds
// (wrapping at 2^32 ms) and then moves it on by the read cost, so a busy wait
// on the tick count always ends.
void set_time_us(std::uint64_t us);
std::uint64_t time_us();
void advance_us(std::uint64_t us);
void set_read_cost_us(std::uint32_t us);  // default 1
std::uint64_t tick_reads();
// Milliseconds of the last sleep_ms calls, summed.
std::uint64_t slept_ms();
// wait_until_ms calls; each moves the clock to the start of its deadline's
// millisecond (or leaves it when the deadline has passed).
std::uint64_t clock_waits();

// ---- console -----------------------------------------------------------
struct ScreenState {
  bool created = false;
  bool active = false;
  int cols = 0, rows = 0;
  bool mode_set = false;
  unsigned mode = 0xFFFFFFFFu;
  std::string title;
  bool cursor_set = false;
  bool cursor_visible = true;
  unsigned cursor_size = 0;
};
const ScreenState& screen();
bool bound();                                  // console_bind was called
const std::vector<std::string>& text_lines();  // console_write_line, in order
int clears();                                  // console_clear calls
// The event log of the console side, in order: "bind", "clear", "line:TEXT",
// "create", "activate", "size:80x50", "mode:0", "title:TEXT", "cursor:1,0",
// "frame", "poll", "wait", and what the sound fake adds ("FSOUND_Init" ...).
const std::vector<std::string>& events();
void log_event(const std::string& e);
void set_event_log(bool on);  // default on; off for long runs
std::uint64_t frames();       // screen_write calls
const platform::CharInfo* last_frame();  // the cells of the latest screen_write
std::uint64_t last_frame_time_us();
// Called on every screen_write with the cells and the time (the capture
// program records frames this way).
void on_frame(std::function<void(const platform::CharInfo*, std::uint64_t time_us)> f);

// ---- keys --------------------------------------------------------------
// A key press appears when the n-th poll (counted from 1 over key_poll and the
// polls inside key_wait) is made, or once the clock has reached a time.
void key_at_poll(std::uint64_t n);
void key_at_time_us(std::uint64_t us);
// A key that sends a two-part code (a cursor key): the wait consumes only the
// first part.
void two_part_key_at_poll(std::uint64_t n);
// Input at end of file: key_wait returns at once. It also returns when no
// scripted key is left to come.
void set_input_eof(bool eof);
std::uint64_t polls();
bool key_pending();

// ---- sound library (platform_fake_sound) --------------------------------
// The position the fake module reports at a time since FMUSIC_PlaySong.
struct Position {
  std::int32_t order;
  std::int32_t row;
};
// A position script: a list of (time since play in microseconds, order, row),
// ascending in time; the latest entry whose time has come is reported, order 0
// row 0 before the first. Each GetOrder or GetRow call also moves the clock on
// by the poll cost (default 10 us), so waits on the position end.
struct ScriptEntry {
  std::uint64_t at_us;
  std::int32_t order;
  std::int32_t row;
};
void set_music_script(std::vector<ScriptEntry> script);
// Alternatively a function of the time since play.
void set_music_function(std::function<Position(std::uint64_t since_play_us)> f);
void set_poll_cost_us(std::uint32_t us);
// Answers as the real sound library does: the position heard when the show's
// reaction to the call reaches the screen (platform/presentation.h), not the
// one heard now. Off by default, so that scripts say what a call returns.
void set_answer_ahead(bool on);
// Failures: FSOUND_Init returns false with that error code, or the load fails.
void fail_init(std::int32_t error);
void fail_load(std::int32_t error);
// Makes library_load fail ("fmod.dll" missing).
void fail_library(bool fail);
void set_vu(float level);
// Every sound call, in order: "FSOUND_Init 44100 32 0", "FMUSIC_LoadSong NAME",
// "FMUSIC_PlaySong", "FMUSIC_FreeSong null"/"FMUSIC_FreeSong", "FSOUND_Close",
// "FSOUND_GetError", "library_load NAME", "library_free". GetOrder and GetRow
// are counted, not logged.
const std::vector<std::string>& sound_calls();
std::uint64_t order_calls();
std::uint64_t row_calls();
bool playing();
// The clock's time at the latest FMUSIC_PlaySong.
std::uint64_t play_started_us();

}  // namespace fake
