// platform/web/sound_output: the page's output beneath the sound core (the
// page puts the module into the program's file system before the program
// starts, where FMUSIC_LoadSong reads it as on every build).
//
// Where the sound is made: the core renders on the program's thread, and
// the page's audio worklet plays what it is handed on the browser's audio
// thread. The program's thread is the page's main thread, which the browser
// may hold for seconds (a busy page, a loaded machine, a hidden tab whose
// timers run once a second), so the output keeps a long lead while music
// plays: LEAD_S of rendered sound wait in the worklet, and a stall of the
// main thread shorter than that is never heard. While nothing plays the lead
// is short, so that the music starts a moment after FMUSIC_PlaySong and not
// a lead later; a lead costs nothing else: the position calls answer from
// the frame the loudspeaker plays (the worklet's start and the browser's
// output timestamp), and FSOUND_Close drops what is queued at once.
#include <algorithm>
#include <cstdint>

#include "platform/player/device.h"
#include "platform/player/module.h"
#include "platform/player/player.h"
#include "platform/web/web.h"

namespace platform::player {

namespace {

constexpr double LEAD_S = 4.0;          // rendered ahead while music plays
constexpr double SILENT_LEAD_S = 0.15;  // while nothing plays (the audio thread takes bursts)
constexpr std::size_t POST_FRAMES = 1024;
// At most this much is rendered in one pump, so that building the lead up
// never holds the program's thread for long.
constexpr std::size_t MAX_POSTS_PER_PUMP = 8;

std::int32_t g_rate = MIX_RATE;
bool g_feeding = false;
bool g_music = false;            // the latest frames handed out were music
std::int32_t g_last_order = -1;  // of the newest mark told to the page
std::int32_t g_last_row = -1;
std::uint64_t g_marks_seen = 0;
std::int16_t g_buffer[2 * POST_FRAMES];

const char* open_output(std::int32_t rate) {
  g_rate = rate;
  g_feeding = true;
  g_music = false;
  g_last_order = -1;
  g_last_row = -1;
  g_marks_seen = 0;
  switch (web::page_sound_open(rate)) {
    case 0: return nullptr;
    case 1: return "this browser has no Web Audio";
    case 2: return "the browser did not let the page start its sound";
    case 3: return "the page's sound worklet did not load";
    default: return "the browser cannot play at the module's rate";
  }
}

// The rows as the renderer reached them, for the page's record.
void tell_new_orders() {
  const std::uint64_t written = marks_written();
  for (std::uint64_t i = std::max(g_marks_seen, marks_oldest(written)); i < written; ++i) {
    MarkCopy m{};
    if (read_mark(i, m, 0, nullptr) && m.song != nullptr && (m.order != g_last_order || m.row != g_last_row)) {
      g_last_order = m.order;
      g_last_row = m.row;
      web::page_sound_mark(static_cast<double>(m.frame), m.order, m.row);
    }
  }
  g_marks_seen = written;
}

void pump() {
  double frame = 0;
  double ago_ms = 0;
  if (web::page_sound_heard(frame, ago_ms)) stream_heard(static_cast<std::uint64_t>(frame), now_s() - ago_ms / 1000.0);
  if (!g_feeding) return;
  for (std::size_t n = 0; n < MAX_POSTS_PER_PUMP; ++n) {
    const double lead = (g_music ? LEAD_S : SILENT_LEAD_S) * g_rate;
    if (web::page_sound_queued() >= lead) break;
    bool played = false;
    const std::uint64_t first = mix_stream(g_buffer, POST_FRAMES, true, &played);
    g_music = played;
    web::page_sound_post(g_buffer, POST_FRAMES, static_cast<double>(first), played);
    tell_new_orders();
  }
}

void stop_feeding() {
  g_feeding = false;
  web::page_sound_stop();
}

void feed_again() {
  g_feeding = true;
  web::page_sound_resume();
}

void close_output() {
  g_feeding = false;
  web::page_sound_close();
}

constexpr Device PAGE = {&open_output, nullptr, &pump, &stop_feeding, &feed_again, &close_output};

}  // namespace

const Device& sound_device() { return PAGE; }

// The page's output has no figures of its own.
Figures figures() { return Figures{}; }

}  // namespace platform::player
