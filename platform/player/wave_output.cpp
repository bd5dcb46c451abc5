// platform/player/wave_output: the Windows output beneath the sound core.
// waveOut plays BUFFERS buffers queued in turn; the core's thread pumps this
// output every few milliseconds: each buffer the device has finished is
// rendered again with mix_stream and queued, and the device's own count of
// the frames it has played tells the core which frame is heard now. Also the
// file reading of FMUSIC_LoadSong, with Windows calls.
#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "platform/player/device.h"
#include "platform/player/player.h"

namespace platform::player {

namespace {

constexpr std::size_t BUFFERS = 8;
constexpr std::size_t BUFFER_FRAMES = 1024;  // 8 x 23 ms queued at MIX_RATE

// Touched by the program's thread in open and close, by the core's thread
// (pump, stalled) in between, never by both at once.
HWAVEOUT g_wave = nullptr;
WAVEHDR g_headers[BUFFERS];
bool g_queued[BUFFERS] = {};
std::size_t g_next = 0;
std::uint64_t g_written = 0;      // frames handed to the device
std::uint64_t g_first_frame = 0;  // the stream frame of the device's frame 0
bool g_started = false;
std::int16_t g_data[BUFFERS][2 * BUFFER_FRAMES];

// Under wine, waveOutGetPosition counts what wine has taken from the queue,
// about 111 ms (102 to 118) before wine has even written it to ALSA
// (measured by tests/win32/smoke.sh against the sound path's ALSA tap,
// player check "waveOut position ahead of what is written"). The count is
// taken back by that much there; Windows itself counts what it plays.
constexpr std::uint64_t WINE_AHEAD_FRAMES = 111 * MIX_RATE / 1000;

bool under_wine() {
  static const bool wine = [] {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

// Frames the device has played, from its 32-bit count: the frames written
// tell which lap it is on. False when the device does not say.
bool played_frames(std::uint64_t& out) {
  MMTIME t{};
  t.wType = TIME_SAMPLES;
  if (waveOutGetPosition(g_wave, &t, sizeof t) != MMSYSERR_NOERROR) return false;
  std::uint32_t played = 0;
  if (t.wType == TIME_SAMPLES) {
    played = t.u.sample;
  } else if (t.wType == TIME_BYTES) {
    played = t.u.cb / 4;
  } else {
    return false;
  }
  const std::uint32_t behind = static_cast<std::uint32_t>(g_written) - played;
  out = behind > g_written ? 0 : g_written - behind;
  if (under_wine()) out = out > WINE_AHEAD_FRAMES ? out - WINE_AHEAD_FRAMES : 0;
  return true;
}

const char* open_wave(std::int32_t rate) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  const MMRESULT result = waveOutOpen(&g_wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
  if (result != MMSYSERR_NOERROR) {
    g_wave = nullptr;
    return result == WAVERR_BADFORMAT ? "the output device does not take 16-bit stereo"
                                      : "no output device could be opened";
  }
  for (std::size_t i = 0; i < BUFFERS; ++i) {
    g_headers[i] = WAVEHDR{};
    g_headers[i].lpData = reinterpret_cast<LPSTR>(g_data[i]);
    g_headers[i].dwBufferLength = sizeof g_data[i];
    waveOutPrepareHeader(g_wave, &g_headers[i], sizeof g_headers[i]);
    g_queued[i] = false;
  }
  g_next = 0;
  g_written = 0;
  g_started = false;
  return nullptr;
}

// The core's thread runs above the program's so that the sound does not break
// up on a machine with one core.
void raise_priority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST); }

// The device's position is asked at every fourth pump (every 20 ms); the
// core carries it on by the clock in between. Each question is a call into
// the device's thread (under wine, a few round trips to its server: asked at
// every pump, a few per cent of a core).
constexpr int PUMPS_PER_POSITION = 4;
int g_pumps = 0;

// Buffers come back in the order they went out: refill from the oldest.
void pump_wave() {
  while (!g_queued[g_next] || (g_headers[g_next].dwFlags & WHDR_DONE) != 0) {
    const std::uint64_t first = mix_stream(g_data[g_next], BUFFER_FRAMES, true);
    if (!g_started) g_first_frame = first;
    g_started = true;
    g_headers[g_next].dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    if (waveOutWrite(g_wave, &g_headers[g_next], sizeof g_headers[g_next]) != MMSYSERR_NOERROR) {
      g_queued[g_next] = false;
      stream_failed();  // a device that takes no buffer is stalled at once
      return;
    }
    g_queued[g_next] = true;
    g_written += BUFFER_FRAMES;
    g_next = (g_next + 1) % BUFFERS;
  }
  if (g_pumps++ % PUMPS_PER_POSITION != 0) return;
  std::uint64_t played = 0;
  if (played_frames(played)) stream_heard(g_first_frame + played, now_s());
}

void release_buffers() {
  if (g_wave == nullptr) return;
  waveOutReset(g_wave);
  for (std::size_t i = 0; i < BUFFERS; ++i) waveOutUnprepareHeader(g_wave, &g_headers[i], sizeof g_headers[i]);
  for (bool& q : g_queued) q = false;
}

void close_wave() {
  release_buffers();
  if (g_wave != nullptr) waveOutClose(g_wave);
  g_wave = nullptr;
}

}  // namespace

namespace {
constexpr Device WAVE_OUT = {&open_wave, &raise_priority, &pump_wave, &release_buffers, nullptr, &close_wave};
}  // namespace

const Device& sound_device() { return WAVE_OUT; }

// The PortAudio stream's figures; there is none on Windows.
Figures figures() { return Figures{}; }

}  // namespace platform::player
