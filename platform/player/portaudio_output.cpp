// platform/player/portaudio_output: the Linux output beneath the sound core.
// PortAudio pulls buffers from its callback; the callback renders them with
// mix_stream and tells the core when the first frame of each will be heard:
// the steady time of the callback plus the stream's own view of the way to
// the loudspeaker (its DAC time minus its current time). Also the file
// reading of FMUSIC_LoadSong, with POSIX calls.
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/player/device.h"
#include "platform/player/player.h"

namespace platform::player {

namespace {

// How long open waits for the first callback.
constexpr double START_TIMEOUT_S = 0.5;

PaStream* g_stream = nullptr;
bool g_pa_initialised = false;
std::int32_t g_rate = MIX_RATE;
bool g_ignore_callbacks = false;
std::atomic<bool> g_feeding{false};  // the callback renders (not after a stall)

// ---- the figures ----------------------------------------------------------------
std::atomic<std::uint64_t> g_callbacks{0};
std::atomic<std::uint64_t> g_frames{0};
std::atomic<double> g_lead_min{0}, g_lead_max{0}, g_lead_sum{0};
double g_reported_latency = 0;
double g_default_lead = 0;

void store_min(std::atomic<double>& a, double v) {
  double cur = a.load(std::memory_order_relaxed);
  while (v < cur && !a.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {}
}
void store_max(std::atomic<double>& a, double v) {
  double cur = a.load(std::memory_order_relaxed);
  while (v > cur && !a.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {}
}

void count_lead(double lead) {
  const std::uint64_t n = g_callbacks.fetch_add(1, std::memory_order_relaxed);
  if (n == 0) {
    g_lead_min.store(lead, std::memory_order_relaxed);
    g_lead_max.store(lead, std::memory_order_relaxed);
  } else {
    store_min(g_lead_min, lead);
    store_max(g_lead_max, lead);
  }
  g_lead_sum.store(g_lead_sum.load(std::memory_order_relaxed) + lead, std::memory_order_relaxed);
}

int stream_callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                    PaStreamCallbackFlags, void*) {
  auto* out = static_cast<std::int16_t*>(output);
  if (g_ignore_callbacks || !g_feeding.load(std::memory_order_acquire)) {
    std::fill(out, out + 2 * frames, std::int16_t{0});
    // Called back after a stall: the core may take the stream back.
    if (!g_ignore_callbacks) stream_alive();
    return paContinue;
  }
  const double mixed = now_s();
  // When the stream's clock says nothing useful, its reported latency stands in.
  double lead = time->outputBufferDacTime - time->currentTime;
  if (time->outputBufferDacTime <= 0 || !(lead >= 0 && lead < 2)) lead = g_default_lead;
  count_lead(lead);
  bool played = false;
  const std::uint64_t first = mix_stream(out, frames, false, &played);
  if (played) g_frames.fetch_add(frames, std::memory_order_relaxed);
  stream_heard(first, mixed + lead);
  return paContinue;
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
  g_feeding.store(false, std::memory_order_release);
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
const char* open_stream(std::int32_t rate) {
  const Options& options = active_options();
  g_rate = rate;
  g_ignore_callbacks = options.ignore_callbacks;
  g_callbacks.store(0);
  g_frames.store(0);
  g_lead_min.store(0);
  g_lead_max.store(0);
  g_lead_sum.store(0);
  g_reported_latency = 0;
  g_feeding.store(true, std::memory_order_release);
  {
    QuietStderr quiet;
    snd_lib_error_set_handler(alsa_silent);
    if (Pa_Initialize() != paNoError) return "the audio system did not start";
    g_pa_initialised = true;
    const PaDeviceIndex device = find_device(options.device_name);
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
  const double deadline = now_s() + START_TIMEOUT_S;
  while (g_callbacks.load(std::memory_order_acquire) == 0 && now_s() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (g_callbacks.load(std::memory_order_acquire) == 0) {
    close_stream();
    return "the output device did not start playing";
  }
  return nullptr;
}

// After a stall the callback, should it come again, renders nothing.
void stop_feeding() { g_feeding.store(false, std::memory_order_release); }

void feed_again() { g_feeding.store(true, std::memory_order_release); }

}  // namespace

namespace {
constexpr Device PORTAUDIO = {&open_stream, nullptr, nullptr, &stop_feeding, &feed_again, &close_stream};
}  // namespace

const Device& sound_device() { return PORTAUDIO; }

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

}  // namespace platform::player
