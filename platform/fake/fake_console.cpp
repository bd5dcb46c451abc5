// The recording console and the scripted keys.
#include <cstring>

#include "platform/console.h"
#include "platform/fake/fake.h"
#include "platform/ticks.h"

namespace fake {

// Defined in fake_ticks.cpp and declared here because fake.h does not offer it; reset() calls it.
void reset_clock();
// Set by the fake sound library when it is linked in.
void (*reset_sound_hook)() = nullptr;

namespace {

// One scripted key press, kept in scheduled until deliver_keys makes it pending; by_poll selects
// which of the two units applies to when.
struct KeyEvent {
  bool by_poll;
  std::uint64_t when;  // poll number or time in us
  int parts;
};

ScreenState screen_state;
bool is_bound = false;
std::vector<std::string> lines;
int clear_count = 0;
std::vector<std::string> event_log;
bool logging = true;
std::uint64_t frame_count = 0;
platform::CharInfo frame_cells[platform::SCREEN_CELLS];
std::uint64_t frame_time = 0;
std::function<void(const platform::CharInfo*, std::uint64_t)> frame_hook;

std::vector<KeyEvent> scheduled;
// Parts of the current key not yet consumed, 0 for none. Polls report a key while this is above 0,
// and key_wait takes one off when it ends on a key.
int pending_parts = 0;
bool input_eof = false;
std::uint64_t poll_count = 0;

// Moves every scheduled key whose moment has come into the pending key.
void deliver_keys() {
  for (auto it = scheduled.begin(); it != scheduled.end();) {
    const bool due = it->by_poll ? poll_count >= it->when : time_us() >= it->when;
    // One key is pending at a time, so a due key stays scheduled while an earlier one is
    // unconsumed. With keys for polls 1 and 2, poll 2 leaves the second in the list; once key_wait
    // has consumed the first, the next poll delivers it.
    if (due && pending_parts == 0) {
      pending_parts = it->parts;
      // erase returns the following element, so this branch must not advance the iterator as well.
      it = scheduled.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void reset() {
  reset_clock();
  screen_state = ScreenState{};
  is_bound = false;
  lines.clear();
  clear_count = 0;
  event_log.clear();
  logging = true;
  frame_count = 0;
  std::memset(frame_cells, 0, sizeof frame_cells);
  frame_time = 0;
  frame_hook = nullptr;
  scheduled.clear();
  pending_parts = 0;
  input_eof = false;
  poll_count = 0;
  if (reset_sound_hook) reset_sound_hook();
}

const ScreenState& screen() { return screen_state; }
bool bound() { return is_bound; }
const std::vector<std::string>& text_lines() { return lines; }
int clears() { return clear_count; }
const std::vector<std::string>& events() { return event_log; }
// Runs of polls are logged once: the sync waits poll without pause.
void log_event(const std::string& e) {
  if (!logging) return;
  // The events poll, poll, frame, poll are kept as poll, frame, poll, while polls() still counts
  // 3.
  if (e == "poll" && !event_log.empty() && event_log.back() == "poll") return;
  event_log.push_back(e);
}
// Turning the log off silences the event list alone; text lines, counters and the last frame are
// still recorded.
void set_event_log(bool on) { logging = on; }
std::uint64_t frames() { return frame_count; }
const platform::CharInfo* last_frame() { return frame_cells; }
std::uint64_t last_frame_time_us() { return frame_time; }
void on_frame(std::function<void(const platform::CharInfo*, std::uint64_t)> f) {
  frame_hook = std::move(f);
}

void key_at_poll(std::uint64_t n) { scheduled.push_back({true, n, 1}); }
void key_at_time_us(std::uint64_t us) { scheduled.push_back({false, us, 1}); }
void two_part_key_at_poll(std::uint64_t n) { scheduled.push_back({true, n, 2}); }
void set_input_eof(bool eof) { input_eof = eof; }
std::uint64_t polls() { return poll_count; }
bool key_pending() { return pending_parts > 0; }

}  // namespace fake

namespace platform {

void console_bind() {
  fake::is_bound = true;
  fake::log_event("bind");
}

void console_clear() {
  ++fake::clear_count;
  fake::log_event("clear");
}

void console_write_line(const char* text) {
  fake::lines.emplace_back(text);
  fake::log_event(std::string("line:") + text);
}

ScreenHandle screen_create() {
  fake::screen_state.created = true;
  fake::log_event("create");
  // Handle 1 stands for the one fake screen. The calls that take a handle ignore other values and
  // log nothing, so INVALID_SCREEN leaves no trace.
  return 1;
}

void screen_activate(ScreenHandle screen) {
  if (screen != 1) return;
  fake::screen_state.active = true;
  fake::log_event("activate");
}

void screen_set_size(ScreenHandle screen, int cols, int rows) {
  if (screen != 1) return;
  fake::screen_state.cols = cols;
  fake::screen_state.rows = rows;
  fake::log_event("size:" + std::to_string(cols) + "x" + std::to_string(rows));
}

void screen_set_mode(ScreenHandle screen, unsigned mode) {
  if (screen != 1) return;
  fake::screen_state.mode_set = true;
  fake::screen_state.mode = mode;
  fake::log_event("mode:" + std::to_string(mode));
}

void screen_set_title(const char* title) {
  fake::screen_state.title = title;
  fake::log_event(std::string("title:") + title);
}

void screen_set_cursor(ScreenHandle screen, unsigned size, bool visible) {
  if (screen != 1) return;
  fake::screen_state.cursor_set = true;
  fake::screen_state.cursor_size = size;
  fake::screen_state.cursor_visible = visible;
  fake::log_event("cursor:" + std::to_string(size) + "," + (visible ? "1" : "0"));
}

void screen_write(ScreenHandle screen, const CharInfo* cells) {
  if (screen != 1 || cells == nullptr) return;
  // Copies a full screen whatever size was set, so cells must point to SCREEN_CELLS entries.
  std::memcpy(fake::frame_cells, cells, sizeof fake::frame_cells);
  ++fake::frame_count;
  fake::frame_time = fake::time_us();
  fake::log_event("frame");
  // The hook comes last because it may throw, as run_show's does at its time limit; the frame is
  // by then counted, stored and logged.
  if (fake::frame_hook) fake::frame_hook(cells, fake::frame_time);
}

bool key_poll() {
  // Counted before the delivery, so a key scripted for poll 1 is seen by the very first poll.
  ++fake::poll_count;
  fake::deliver_keys();
  fake::log_event("poll");
  return fake::pending_parts > 0;
}

// With no key scripted any more and none pending, no key can come: the wait
// returns, as it does at the end of a real input.
void key_wait() {
  fake::log_event("wait");
  for (;;) {
    // The sleep moves the fake clock 1000 us each round, which is how a key scripted by time comes
    // due inside this loop.
    sleep_ms(1);
    if (key_poll()) break;
    // Tested after the poll, so a key already pending is still consumed at end of file.
    if (fake::input_eof || fake::scheduled.empty()) return;
  }
  // A two-part key goes from 2 to 1 here, which makes the next poll report a key at once.
  --fake::pending_parts;
}

}  // namespace platform
