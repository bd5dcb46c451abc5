// platform/player: modules decoded by libopenmpt, played through PortAudio or,
// without a usable device, on the silent clock. See player.h for the model.
#include "platform/player/player.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <libopenmpt/libopenmpt.h>
#include <portaudio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/presentation.h"

namespace platform::player {

namespace {

enum Mode : int { MODE_STREAM = 0, MODE_SILENT = 1 };

// ---- state of the main thread --------------------------------------------
Options g_options;
Options g_next_options;
bool g_initialised = false;
Output g_output = Output::closed;
std::int32_t g_error = FMOD_ERR_NONE;
std::int32_t g_rate = MIX_RATE;
PaStream* g_stream = nullptr;
bool g_pa_initialised = false;
std::thread g_clock;
std::string g_notice;

// ---- shared with the renderer --------------------------------------------
// Held while a module is rendered or handed over; the callback only tries it.
std::mutex g_render;
Song* g_playing = nullptr;                // guarded by g_render
double g_silent_next_s = 0;               // silent clock: due time of the next chunk
std::atomic<int> g_mode{MODE_SILENT};
std::atomic<bool> g_clock_quit{false};
std::atomic<bool> g_song_started{false};  // a song plays (for the stall watch)
std::atomic<std::int64_t> g_heartbeat_ns{0};
std::atomic<std::uint64_t> g_callbacks{0};
std::atomic<std::uint64_t> g_frames{0};
std::atomic<double> g_lead_min{0}, g_lead_max{0}, g_lead_sum{0};
double g_reported_latency = 0;
double g_default_lead = 0;
std::atomic<bool> g_stalled{false};  // the clock thread took over from the stream
std::atomic<bool> g_came_back{false};  // the stream took over again; not yet said
std::atomic<int> g_returns{0};       // how often the stream came back
constexpr const char* STALL_NOTICE = "Sound: the output device stopped; the music plays on without sound.";
constexpr const char* RETURN_NOTICE = "Sound: the output device is back; the music plays on it again.";

std::int16_t g_scratch[2 * CHUNK_FRAMES];    // the silent clock's discarded samples

// The stream's samples are rendered this far beyond what each callback
// hands out, so that marks exist for every moment a position call answers
// for (two frame periods past now, platform/presentation.h), however early
// in its period the callback ran. Guarded by g_render.
constexpr std::size_t AHEAD_FRAMES = 4096;
constexpr std::size_t FIFO_FRAMES = AHEAD_FRAMES + 4 * FRAMES_PER_BUFFER;
std::int16_t g_fifo[2 * FIFO_FRAMES];
std::size_t g_fifo_frames = 0;

// The show's position calls, for how far ahead each is answered.
platform::PositionCalls g_calls;

const auto g_epoch = std::chrono::steady_clock::now();

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - g_epoch)
      .count();
}
double now_s() { return static_cast<double>(now_ns()) * 1e-9; }

// ---- rendering --------------------------------------------------------------
// The song's next frames (module.h's render_song), the first heard at time_s;
// marks when marks is set.
void mix(Song* song, std::int16_t* out, std::size_t frames, double time_s, double mixed_s, bool marks) {
  render_song(song, g_rate, out, frames, time_s, g_rate, mixed_s, marks);
  g_frames.fetch_add(frames, std::memory_order_relaxed);
}

void store_min(std::atomic<double>& a, double v) {
  double cur = a.load(std::memory_order_relaxed);
  while (v < cur && !a.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {}
}
void store_max(std::atomic<double>& a, double v) {
  double cur = a.load(std::memory_order_relaxed);
  while (v > cur && !a.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {}
}

int stream_callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                    PaStreamCallbackFlags, void*) {
  auto* out = static_cast<std::int16_t*>(output);
  if (g_options.ignore_callbacks) {
    std::fill(out, out + 2 * frames, std::int16_t{0});
    return paContinue;
  }
  const std::int64_t ns = now_ns();
  g_heartbeat_ns.store(ns, std::memory_order_relaxed);
  // When the stream's clock says nothing useful, its reported latency stands in.
  double lead = time->outputBufferDacTime - time->currentTime;
  if (time->outputBufferDacTime <= 0 || !(lead >= 0 && lead < 2)) lead = g_default_lead;
  const std::uint64_t n = g_callbacks.fetch_add(1, std::memory_order_relaxed);
  if (n == 0) {
    g_lead_min.store(lead, std::memory_order_relaxed);
    g_lead_max.store(lead, std::memory_order_relaxed);
  } else {
    store_min(g_lead_min, lead);
    store_max(g_lead_max, lead);
  }
  g_lead_sum.store(g_lead_sum.load(std::memory_order_relaxed) + lead, std::memory_order_relaxed);

  // A stream that stalled and calls back again takes over from the silent
  // clock where it stands: what it renders first is heard when the silent
  // clock's next chunk would have been, after as much silence as that needs.
  if (g_stalled.load(std::memory_order_acquire) && g_render.try_lock()) {
    if (g_stalled.load(std::memory_order_relaxed) && g_playing != nullptr) {
      const double heard = static_cast<double>(ns) * 1e-9 + lead;
      const double pad_s = std::clamp(g_silent_next_s - heard, 0.0, 1.0);
      g_fifo_frames = std::min<std::size_t>(static_cast<std::size_t>(pad_s * g_rate), FIFO_FRAMES - AHEAD_FRAMES - frames);
      std::fill(g_fifo, g_fifo + 2 * g_fifo_frames, std::int16_t{0});
      g_mode.store(MODE_STREAM, std::memory_order_release);
      g_stalled.store(false, std::memory_order_release);
      g_came_back.store(true, std::memory_order_release);
    }
    g_render.unlock();
  }
  bool rendered = false;
  if (g_mode.load(std::memory_order_acquire) == MODE_STREAM && g_render.try_lock()) {
    if (g_mode.load(std::memory_order_relaxed) == MODE_STREAM && g_playing != nullptr && frames <= FIFO_FRAMES - AHEAD_FRAMES) {
      // out[0] is heard at mixed + lead, and what waits in the fifo right
      // after it; render on until the fifo holds this callback's frames and
      // AHEAD_FRAMES more.
      const double mixed = static_cast<double>(ns) * 1e-9;
      while (g_fifo_frames < frames + AHEAD_FRAMES) {
        const std::size_t n = std::min(CHUNK_FRAMES, FIFO_FRAMES - g_fifo_frames);
        mix(g_playing, g_fifo + 2 * g_fifo_frames, n, mixed + lead + static_cast<double>(g_fifo_frames) / g_rate,
            mixed, true);
        g_fifo_frames += n;
      }
      std::copy(g_fifo, g_fifo + 2 * frames, out);
      std::copy(g_fifo + 2 * frames, g_fifo + 2 * g_fifo_frames, g_fifo);
      g_fifo_frames -= frames;
      rendered = true;
    }
    g_render.unlock();
  }
  if (!rendered) std::fill(out, out + 2 * frames, std::int16_t{0});
  return paContinue;
}

// ---- the clock thread ------------------------------------------------------
// On the silent clock it renders each chunk when its time comes (a little
// ahead, so the mark is there in time) and discards it. While a stream plays
// it watches the callbacks and takes over when they stop.
// Rendered ahead of the moment it stands for, by more than any position
// call answers for (platform/presentation.h).
constexpr double SILENT_LEAD_S = 0.080;
constexpr double SILENT_CATCH_UP_S = 1.0;  // further behind than this, the clock is reset

void say_silent(const char* why) {
  g_notice = std::string("Sound: ") + why + "; the music plays without sound.";
  std::fprintf(stderr, "%s\n", g_notice.c_str());
  std::fflush(stderr);
}

void clock_thread() {
  // A wake-up far later than asked means the whole process was stopped (job
  // control, a suspended machine): the callbacks were stopped with it, so the
  // quiet is counted from the wake-up, not from the last callback.
  std::int64_t last_wake_ns = now_ns();
  std::int64_t quiet_from_ns = 0;
  while (!g_clock_quit.load(std::memory_order_acquire)) {
    const std::int64_t wake_ns = now_ns();
    if (wake_ns - last_wake_ns > 200'000'000) {
      quiet_from_ns = wake_ns;
      // The silent clock's music stood still with the process, as the
      // program's tick count does: it goes on where it stopped.
      if (g_mode.load(std::memory_order_acquire) == MODE_SILENT) {
        std::lock_guard<std::mutex> lock(g_render);
        g_silent_next_s += static_cast<double>(wake_ns - last_wake_ns) * 1e-9;
      }
    }
    last_wake_ns = wake_ns;
    if (g_came_back.exchange(false, std::memory_order_acq_rel)) {
      g_returns.fetch_add(1, std::memory_order_relaxed);
      std::fprintf(stderr, "%s\n", RETURN_NOTICE);
      std::fflush(stderr);
    }
    if (g_mode.load(std::memory_order_acquire) == MODE_STREAM) {
      const std::int64_t since = std::max(g_heartbeat_ns.load(std::memory_order_relaxed), quiet_from_ns);
      const double quiet = static_cast<double>(wake_ns - since) * 1e-9;
      if (g_song_started.load(std::memory_order_acquire) && quiet > CALLBACK_TIMEOUT_S) {
        std::lock_guard<std::mutex> lock(g_render);
        g_mode.store(MODE_SILENT, std::memory_order_release);
        g_stalled.store(true, std::memory_order_release);
        g_fifo_frames = 0;
        // Carry on from the last chunk the stream mixed: its time is when it is heard.
        MarkCopy last{};
        double next = now_s();
        if (newest_mark(last)) next = std::max(next, last.time + static_cast<double>(CHUNK_FRAMES) / g_rate);
        g_silent_next_s = next;
        std::fprintf(stderr, "%s\n", STALL_NOTICE);
        std::fflush(stderr);
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    double wait_s = 0.010;
    {
      std::lock_guard<std::mutex> lock(g_render);
      if (g_playing != nullptr) {
        const double now = now_s();
        if (g_silent_next_s < now - SILENT_CATCH_UP_S) g_silent_next_s = now;
        while (g_silent_next_s <= now + SILENT_LEAD_S) {
          mix(g_playing, g_scratch, CHUNK_FRAMES, g_silent_next_s, now, true);
          g_silent_next_s += static_cast<double>(CHUNK_FRAMES) / g_rate;
        }
        wait_s = g_silent_next_s - SILENT_LEAD_S - now_s();
      }
    }
    wait_s = std::clamp(wait_s, 0.0005, 0.010);
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(wait_s * 1e6)));
  }
}

// ---- quiet start-up ------------------------------------------------------------
// ALSA and JACK print their start-up complaints (missing cards, no server) on
// stderr, some of it from code that no error handler reaches; stderr goes to
// /dev/null while PortAudio starts, opens and closes.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

void alsa_silent(const char*, int, const char*, int, const char*, ...) {}

void close_stream() {
  QuietStderr quiet;
  if (g_stream != nullptr) {
    Pa_AbortStream(g_stream);
    Pa_CloseStream(g_stream);
    g_stream = nullptr;
  }
  if (g_pa_initialised) {
    Pa_Terminate();
    // ALSA keeps its parsed configuration for the process; nothing needs it now.
    snd_config_update_free_global();
  }
  g_pa_initialised = false;
}

PaDeviceIndex find_device(const char* name) {
  if (name == nullptr) return Pa_GetDefaultOutputDevice();
  const PaDeviceIndex count = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info != nullptr && info->maxOutputChannels >= 2 && std::strcmp(info->name, name) == 0) return i;
  }
  return paNoDevice;
}

// Opens and starts the stream and waits for its first callback. nullptr when
// that worked, else why not (the stream is closed again).
const char* open_stream() {
  {
    QuietStderr quiet;
    snd_lib_error_set_handler(alsa_silent);
    if (Pa_Initialize() != paNoError) return "the audio system did not start";
    g_pa_initialised = true;
    const PaDeviceIndex device = find_device(g_options.device_name);
    if (device == paNoDevice) {
      close_stream();
      return "no output device found";
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters params{};
    params.device = device;
    params.channelCount = 2;
    params.sampleFormat = paInt16;
    params.suggestedLatency =
        std::max(info->defaultLowOutputLatency, 2.0 * FRAMES_PER_BUFFER / static_cast<double>(g_rate));
    g_mode.store(MODE_STREAM, std::memory_order_release);
    g_heartbeat_ns.store(now_ns(), std::memory_order_relaxed);
    PaError err = Pa_OpenStream(&g_stream, nullptr, &params, g_rate, FRAMES_PER_BUFFER, paNoFlag,
                                stream_callback, nullptr);
    if (err == paNoError) {
      const PaStreamInfo* si = Pa_GetStreamInfo(g_stream);
      g_reported_latency = si != nullptr ? si->outputLatency : 0;
      g_default_lead = g_reported_latency;
      err = Pa_StartStream(g_stream);
    }
    if (err != paNoError) {
      close_stream();
      return "the output device could not be opened";
    }
  }
  const std::int64_t deadline = now_ns() + static_cast<std::int64_t>(CALLBACK_TIMEOUT_S * 1e9);
  while (g_callbacks.load(std::memory_order_acquire) == 0 && now_ns() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (g_callbacks.load(std::memory_order_acquire) == 0) {
    close_stream();
    return "the output device did not start playing";
  }
  return nullptr;
}

// Reads the whole file; the error code when that fails.
std::int32_t read_file(const char* name, std::vector<char>& data) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return FMOD_ERR_FILE_NOTFOUND;
    if (errno == ENOMEM) return FMOD_ERR_MEMORY;
    return FMOD_ERR_FILE_BAD;
  }
  struct stat st {};
  std::int32_t result = FMOD_ERR_NONE;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result = FMOD_ERR_FILE_BAD;
  } else {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::size_t header = std::min<std::uint64_t>(size, openmpt_probe_file_header_get_recommended_size());
    try {
      data.resize(size > MAX_FILE_BYTES ? header : size);
    } catch (const std::bad_alloc&) {
      result = FMOD_ERR_MEMORY;
    }
    std::size_t got = 0;
    while (result == FMOD_ERR_NONE && got < data.size()) {
      const ssize_t n = read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        result = FMOD_ERR_FILE_BAD;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    if (result == FMOD_ERR_NONE && size > MAX_FILE_BYTES) {
      // Too big to take in: say whether it would have been a module at all.
      int error = 0;
      const int probe = openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, data.data(), data.size(),
                                                  size, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
                                                  nullptr, &error, nullptr);
      result = probe == OPENMPT_PROBE_FILE_HEADER_RESULT_FAILURE ? FMOD_ERR_FILE_FORMAT : FMOD_ERR_MEMORY;
    }
  }
  close(fd);
  return result;
}

}  // namespace

// ---- the sound library's functions ----------------------------------------------

std::int8_t FSOUND_Init(std::int32_t mixrate, std::int32_t, std::uint32_t) {
  g_error = init_error(g_initialised, mixrate);
  if (g_error != FMOD_ERR_NONE) return 0;
  g_options = g_next_options;
  g_rate = mixrate;
  g_notice.clear();
  g_calls = platform::PositionCalls{};
  g_callbacks.store(0);
  g_frames.store(0);
  g_lead_min.store(0);
  g_lead_max.store(0);
  g_lead_sum.store(0);
  g_reported_latency = 0;
  g_stalled.store(false);
  g_came_back.store(false);
  g_returns.store(0);
  g_song_started.store(false);
  forget_marks();

  const char* why = g_options.force_silent ? "sound output is off" : open_stream();
  if (why == nullptr) {
    g_output = Output::stream;
  } else {
    g_mode.store(MODE_SILENT, std::memory_order_release);
    g_output = Output::silent;
    if (!g_options.force_silent) say_silent(why);
  }
  g_clock_quit.store(false);
  g_clock = std::thread(clock_thread);
  g_initialised = true;
  g_error = FMOD_ERR_NONE;
  return 1;
}

void FSOUND_Close() {
  if (!g_initialised) return;
  g_clock_quit.store(true, std::memory_order_release);
  if (g_clock.joinable()) g_clock.join();
  {
    std::lock_guard<std::mutex> lock(g_render);
    g_playing = nullptr;
    g_fifo_frames = 0;
    g_mode.store(MODE_SILENT, std::memory_order_release);
  }
  g_song_started.store(false);
  forget_marks();
  close_stream();
  // The modules go with the sound system; their handles are stale from now on.
  free_all_songs();
  g_initialised = false;
  g_output = Output::closed;
}

std::int32_t FSOUND_GetError() { return g_error; }

FMUSIC_MODULE* FMUSIC_LoadSong(const char* name) {
  Song* song = nullptr;
  g_error = load_song(name, g_initialised, read_file, song);
  return reinterpret_cast<FMUSIC_MODULE*>(song);
}

std::int8_t FMUSIC_PlaySong(FMUSIC_MODULE* mod) {
  Song* song = loaded_song(mod);
  if (song == nullptr) {
    g_error = FMOD_ERR_INVALID_PARAM;
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(g_render);
    if (g_playing != song) {
      openmpt_module_set_position_order_row(song->mod, 0, 0);
      forget_marks();
      g_playing = song;
      g_fifo_frames = 0;
      g_silent_next_s = now_s();
    }
  }
  g_heartbeat_ns.store(now_ns(), std::memory_order_relaxed);
  g_song_started.store(true, std::memory_order_release);
  g_error = FMOD_ERR_NONE;
  return 1;
}

std::int8_t FMUSIC_FreeSong(FMUSIC_MODULE* mod) {
  Song* song = loaded_song(mod);
  if (song == nullptr) {
    g_error = FMOD_ERR_INVALID_PARAM;
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(g_render);
    if (g_playing == song) {
      g_playing = nullptr;
      g_fifo_frames = 0;
      g_song_started.store(false, std::memory_order_release);
    }
    // The ring holds marks of the playing song, or of render(); a song loaded
    // later at the same address must not inherit them.
    if (g_playing == nullptr) forget_marks();
  }
  free_song(song);
  g_error = FMOD_ERR_NONE;
  return 1;
}

// What will be heard when the show's reaction to the answer reaches the
// screen (platform/presentation.h).
std::int32_t FMUSIC_GetOrder(FMUSIC_MODULE* mod) {
  const double now = now_s();
  return audible_order(mod, now + platform::answer_ahead_s(g_calls, platform::PositionCall::order, now));
}

std::int32_t FMUSIC_GetRow(FMUSIC_MODULE* mod) {
  const double now = now_s();
  return audible_row(mod, now + platform::answer_ahead_s(g_calls, platform::PositionCall::row, now));
}

float FSOUND_GetCurrentVU(std::int32_t channel) {
  if (channel < 0 || channel >= VU_CHANNELS) return 0.0f;
  MarkCopy m{};
  float level = 0.0f;
  const double now = now_s();
  if (!audible_mark(now + platform::level_ahead_s(g_calls, now), m, channel, &level) || m.song == nullptr ||
      channel >= m.channels)
    return 0.0f;
  return level;
}

// ---- for tests and tools ------------------------------------------------------

void set_options(const Options& options) { g_next_options = options; }

Output output() {
  if (g_output == Output::stream && g_stalled.load(std::memory_order_acquire)) return Output::silent;
  return g_output;
}

const char* silent_notice() {
  if (g_stalled.load(std::memory_order_acquire)) return STALL_NOTICE;
  if (g_returns.load(std::memory_order_acquire) > 0) return RETURN_NOTICE;
  return g_notice.c_str();
}

int stream_returns() { return g_returns.load(std::memory_order_acquire); }

openmpt_module* module_of(FMUSIC_MODULE* mod) {
  const Song* song = loaded_song(mod);
  return song != nullptr ? song->mod : nullptr;
}

std::size_t copy_marks(Mark* out, std::size_t max) {
  const std::uint64_t written = marks_written();
  const std::uint64_t oldest = marks_oldest(written);
  const std::uint64_t from = std::max(oldest, written > max ? written - max : 0);
  std::size_t n = 0;
  for (std::uint64_t i = from; i < written; ++i) {
    MarkCopy m{};
    if (!read_mark(i, m, 0, nullptr)) continue;
    out[n++] = Mark{m.time, m.mixed_s, m.order, m.row};
  }
  return n;
}

double steady_now_s() { return now_s(); }

Figures figures() {
  Figures f;
  f.reported_latency_s = g_reported_latency;
  f.callbacks = g_callbacks.load();
  f.frames_rendered = g_frames.load();
  if (f.callbacks > 0) {
    f.lead_min_s = g_lead_min.load();
    f.lead_max_s = g_lead_max.load();
    f.lead_mean_s = g_lead_sum.load() / static_cast<double>(f.callbacks);
  }
  return f;
}

std::size_t render(FMUSIC_MODULE* mod, std::int16_t* interleaved, std::size_t frames) {
  Song* song = loaded_song(mod);
  if (song == nullptr) return 0;
  std::lock_guard<std::mutex> lock(g_render);
  if (g_playing == song) return 0;
  // Marks only while nothing plays, so a playing module's position stays its own.
  mix(song, interleaved, frames, 0, 0, g_playing == nullptr);
  return frames;
}

}  // namespace platform::player

namespace platform::player {
namespace {

// A program that ends without FSOUND_Close (an exit on some other way out)
// must not leave the clock thread and the stream running into the teardown of
// the state above: defined last, this is destroyed first.
struct CloseAtExit {
  CloseAtExit() = default;
  CloseAtExit(const CloseAtExit&) = delete;
  CloseAtExit& operator=(const CloseAtExit&) = delete;
  ~CloseAtExit() { FSOUND_Close(); }
} g_close_at_exit;

}  // namespace
}  // namespace platform::player
