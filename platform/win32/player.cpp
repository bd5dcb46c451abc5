// platform/win32: the built-in sound library for Windows, answering for
// "fmod.dll". Modules are decoded by libopenmpt and played through waveOut at
// the mix rate, stereo, 16 bit; without a usable device the music runs on the
// steady clock without sound, so the show keeps its sync all the same.
//
// One thread, the mixer, renders. It keeps BUFFERS buffers queued on the
// device and, before every chunk of at most CHUNK_FRAMES frames, records a
// mark: the chunk's first frame in the output stream, the order, the row and
// the channel levels. The position calls ask the device how many frames it
// has played and answer from the newest mark at or before that frame, so they
// report what is audible now, and never wait for the mixer. The modules, the
// chunks, the ring of marks and the export table are the Linux player's too
// (platform/player/module.h); the marks' time here counts stream frames.
#include <windows.h>
#include <mmsystem.h>

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/library.h"
#include "platform/player/module.h"
#include "platform/sound.h"
#include "platform/win32/win32.h"

namespace platform {

namespace {

using player::CHUNK_FRAMES;
using player::MarkCopy;
using player::MAX_FILE_BYTES;
using player::Song;
using player::VU_CHANNELS;

constexpr std::size_t BUFFERS = 8;
constexpr std::size_t BUFFER_FRAMES = 1024;  // 8 x 23 ms queued at 44100 Hz
// A device that plays nothing for this long is given up for the silent clock.
constexpr double STALL_S = 1.0;
// The silent clock renders this far ahead of the time it stands for.
constexpr std::uint64_t SILENT_LEAD_FRAMES = 2 * CHUNK_FRAMES;

// ---- the program's thread ---------------------------------------------------
bool g_initialised = false;
std::int32_t g_error = FMOD_ERR_NONE;
std::int32_t g_rate = player::MIX_RATE;
HWAVEOUT g_wave = nullptr;
HANDLE g_wave_event = nullptr;
std::thread g_mixer;

// ---- shared with the mixer --------------------------------------------------
std::mutex g_render;       // held while a module is rendered or handed over
Song* g_playing = nullptr;  // guarded by g_render
std::atomic<bool> g_quit{false};
std::atomic<bool> g_silent{true};          // the steady clock stands in for the device
std::atomic<std::uint64_t> g_queued{0};    // frames rendered into the stream so far
std::atomic<std::uint64_t> g_clock_base{0};  // silent clock: stream frame at g_clock_start_ns
std::atomic<std::int64_t> g_clock_start_ns{0};

std::int16_t g_data[BUFFERS][2 * BUFFER_FRAMES];
std::int16_t g_scratch[2 * CHUNK_FRAMES];

const auto g_epoch = std::chrono::steady_clock::now();

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - g_epoch)
      .count();
}

void say_silent(const char* why) {
  std::fprintf(stderr, "Sound: %s; the music plays without sound.\n", why);
  std::fflush(stderr);
}

// ---- the stream's position -------------------------------------------------
// Frames of the stream heard so far.
std::uint64_t played_frames() {
  const std::uint64_t queued = g_queued.load(std::memory_order_acquire);
  if (g_silent.load(std::memory_order_acquire)) {
    const double s = static_cast<double>(now_ns() - g_clock_start_ns.load(std::memory_order_acquire)) * 1e-9;
    const std::uint64_t frames =
        g_clock_base.load(std::memory_order_acquire) + static_cast<std::uint64_t>(std::max(0.0, s) * g_rate);
    return std::min(frames, queued);
  }
  MMTIME t{};
  t.wType = TIME_SAMPLES;
  if (g_wave == nullptr || waveOutGetPosition(g_wave, &t, sizeof t) != MMSYSERR_NOERROR) return 0;
  std::uint32_t played;
  if (t.wType == TIME_SAMPLES) {
    played = t.u.sample;
  } else if (t.wType == TIME_BYTES) {
    played = t.u.cb / 4;
  } else {
    return 0;
  }
  // The device counts in 32 bits: the frames queued tell which lap it is on.
  const std::uint32_t behind = static_cast<std::uint32_t>(queued) - played;
  if (behind > 0x80000000u || behind > queued) return behind > queued ? 0 : queued;
  return queued - behind;
}

// The newest mark heard by now, with the level of vu_channel, when it is the
// song's; false when there is none.
bool heard_mark(const Song* song, MarkCopy& out, std::int32_t vu_channel, float* vu) {
  return player::audible_mark(static_cast<double>(played_frames()), out, vu_channel, vu) && out.song == song;
}

// ---- the mixer -------------------------------------------------------------
// Renders the next frames of the stream into out: the playing song, or
// silence. A module that ends (it should not: it repeats) starts again.
void render(std::int16_t* out, std::size_t frames) {
  std::lock_guard<std::mutex> lock(g_render);
  const std::uint64_t first = g_queued.load(std::memory_order_relaxed);
  if (g_playing != nullptr) {
    player::render_song(g_playing, g_rate, out, frames, static_cast<double>(first), 1.0, 0.0, true);
  } else {
    std::fill(out, out + 2 * frames, std::int16_t{0});
  }
  g_queued.store(first + frames, std::memory_order_release);
}

// The steady clock takes over from the stream frame heard now.
void start_silent_clock(std::uint64_t from_frame) {
  g_clock_base.store(from_frame, std::memory_order_release);
  g_clock_start_ns.store(now_ns(), std::memory_order_release);
  g_silent.store(true, std::memory_order_release);
}

void run_silent() {
  while (!g_quit.load(std::memory_order_acquire)) {
    const std::uint64_t heard = played_frames();
    // Far behind (the machine slept): skip ahead instead of racing.
    if (g_queued.load() + static_cast<std::uint64_t>(g_rate) < heard) g_queued.store(heard);
    while (g_queued.load(std::memory_order_relaxed) < heard + SILENT_LEAD_FRAMES)
      render(g_scratch, CHUNK_FRAMES);
    Sleep(2);
  }
}

void run_wave() {
  WAVEHDR headers[BUFFERS];
  bool queued[BUFFERS] = {};
  for (std::size_t i = 0; i < BUFFERS; ++i) {
    headers[i] = WAVEHDR{};
    headers[i].lpData = reinterpret_cast<LPSTR>(g_data[i]);
    headers[i].dwBufferLength = sizeof g_data[i];
    waveOutPrepareHeader(g_wave, &headers[i], sizeof headers[i]);
  }
  std::size_t next = 0;
  std::int64_t progress_ns = now_ns();
  while (!g_quit.load(std::memory_order_acquire)) {
    // Buffers come back in the order they went out.
    while (!queued[next] || (headers[next].dwFlags & WHDR_DONE) != 0) {
      if (queued[next]) progress_ns = now_ns();
      render(g_data[next], BUFFER_FRAMES);
      headers[next].dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
      if (waveOutWrite(g_wave, &headers[next], sizeof headers[next]) != MMSYSERR_NOERROR) {
        queued[next] = false;
        progress_ns = 0;  // a device that takes no buffer is stalled at once
        break;
      }
      queued[next] = true;
      next = (next + 1) % BUFFERS;
    }
    if (static_cast<double>(now_ns() - progress_ns) * 1e-9 > STALL_S) {
      start_silent_clock(played_frames());
      say_silent("the output device stopped playing");
      waveOutReset(g_wave);
      for (std::size_t i = 0; i < BUFFERS; ++i) waveOutUnprepareHeader(g_wave, &headers[i], sizeof headers[i]);
      run_silent();
      return;
    }
    WaitForSingleObject(g_wave_event, 20);
  }
  waveOutReset(g_wave);
  for (std::size_t i = 0; i < BUFFERS; ++i) waveOutUnprepareHeader(g_wave, &headers[i], sizeof headers[i]);
}

// The main thread busy-waits on the frame clock: the mixer runs above it so
// that the sound does not break up on a machine with one core.
void mixer() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  if (g_silent.load(std::memory_order_acquire)) {
    run_silent();
  } else {
    run_wave();
  }
}

// Opens waveOut; nullptr when that worked, else why not.
const char* open_wave() {
  g_wave_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (g_wave_event == nullptr) return "no event for the output device";
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = static_cast<DWORD>(g_rate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  const MMRESULT result = waveOutOpen(&g_wave, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(g_wave_event), 0,
                                      CALLBACK_EVENT);
  if (result != MMSYSERR_NOERROR) {
    g_wave = nullptr;
    CloseHandle(g_wave_event);
    g_wave_event = nullptr;
    return result == WAVERR_BADFORMAT ? "the output device does not take 16-bit stereo"
                                      : "no output device could be opened";
  }
  return nullptr;
}

// Reads the whole file; the error code when that fails.
std::int32_t read_file(const char* name, std::vector<char>& data) {
  HANDLE f = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:
      case ERROR_BAD_NETPATH:
      case ERROR_BAD_PATHNAME:
      case ERROR_FILENAME_EXCED_RANGE:
        return FMOD_ERR_FILE_NOTFOUND;
      case ERROR_NOT_ENOUGH_MEMORY:
      case ERROR_OUTOFMEMORY:
        return FMOD_ERR_MEMORY;
      default:
        return FMOD_ERR_FILE_BAD;  // a folder, no access, locked
    }
  }
  std::int32_t result = FMOD_ERR_NONE;
  LARGE_INTEGER size{};
  if (GetFileType(f) != FILE_TYPE_DISK || !GetFileSizeEx(f, &size) || size.QuadPart < 0) {
    result = FMOD_ERR_FILE_BAD;
  } else if (static_cast<std::uint64_t>(size.QuadPart) > MAX_FILE_BYTES) {
    result = FMOD_ERR_MEMORY;
  } else {
    try {
      data.resize(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
      result = FMOD_ERR_MEMORY;
    }
    std::size_t got = 0;
    while (result == FMOD_ERR_NONE && got < data.size()) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - got, 1u << 24));
      DWORD n = 0;
      if (!ReadFile(f, data.data() + got, want, &n, nullptr) || n == 0) {
        result = FMOD_ERR_FILE_BAD;
        break;
      }
      got += n;
    }
  }
  CloseHandle(f);
  return result;
}

// ---- the sound library's functions ------------------------------------------
// As the built-in player on Linux: FSOUND_Init fails only when called twice
// (1) or for a mix rate outside 8000..192000 (14); without a device it still
// succeeds and plays on the silent clock, saying so on stderr.

std::int8_t sound_init(std::int32_t mixrate, std::int32_t, std::uint32_t) {
  g_error = player::init_error(g_initialised, mixrate);
  if (g_error != FMOD_ERR_NONE) return 0;
  g_rate = mixrate;
  g_queued.store(0);
  player::forget_marks();
  const char* why = open_wave();
  if (why == nullptr) {
    g_silent.store(false, std::memory_order_release);
  } else {
    start_silent_clock(0);
    say_silent(why);
  }
  g_quit.store(false);
  try {
    g_mixer = std::thread(mixer);
  } catch (...) {
    if (g_wave != nullptr) waveOutClose(g_wave);
    g_wave = nullptr;
    if (g_wave_event != nullptr) CloseHandle(g_wave_event);
    g_wave_event = nullptr;
    g_error = FMOD_ERR_MEMORY;
    return 0;
  }
  g_initialised = true;
  g_error = FMOD_ERR_NONE;
  return 1;
}

// Stops output and the mixer; loaded modules stay loaded until freed. Safe
// when not initialised and when called twice.
void sound_close() {
  if (!g_initialised) return;
  g_quit.store(true, std::memory_order_release);
  if (g_wave_event != nullptr) SetEvent(g_wave_event);
  if (g_mixer.joinable()) g_mixer.join();
  {
    std::lock_guard<std::mutex> lock(g_render);
    g_playing = nullptr;
  }
  player::forget_marks();
  if (g_wave != nullptr) waveOutClose(g_wave);
  g_wave = nullptr;
  if (g_wave_event != nullptr) CloseHandle(g_wave_event);
  g_wave_event = nullptr;
  g_silent.store(true, std::memory_order_release);
  g_initialised = false;
}

std::int32_t sound_get_error() { return g_error; }

// nullptr on failure with the code: 2 before FSOUND_Init, 9 file not found,
// 10 not a module, 11 damaged module, read error or not a regular file,
// 12 no memory or larger than MAX_FILE_BYTES, 14 a null name.
FMUSIC_MODULE* sound_load(const char* name) {
  Song* song = nullptr;
  g_error = player::load_song(name, g_initialised, read_file, song);
  return reinterpret_cast<FMUSIC_MODULE*>(song);
}

// Starts the module from its beginning. False with 14 for a handle that is
// not loaded, 2 when the sound system is closed.
std::int8_t sound_play(FMUSIC_MODULE* mod) {
  Song* song = player::loaded_song(mod);
  if (song == nullptr) {
    g_error = FMOD_ERR_INVALID_PARAM;
    return 0;
  }
  if (!g_initialised) {
    g_error = FMOD_ERR_UNINITIALIZED;
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(g_render);
    if (g_playing != song) {
      openmpt_module_set_position_order_row(song->mod, 0, 0);
      player::forget_marks();
      g_playing = song;
    }
  }
  g_error = FMOD_ERR_NONE;
  return 1;
}

// Stops the module if it plays and releases it. False with 14 for null or a
// handle that is not (or no longer) loaded, so freeing twice is harmless.
std::int8_t sound_free(FMUSIC_MODULE* mod) {
  Song* song = player::loaded_song(mod);
  if (song == nullptr) {
    g_error = FMOD_ERR_INVALID_PARAM;
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(g_render);
    if (g_playing == song) {
      g_playing = nullptr;
      player::forget_marks();
    }
  }
  player::free_song(song);
  g_error = FMOD_ERR_NONE;
  return 1;
}

// The position heard now: 0 before the first chunk is heard and for a module
// that does not play (or null).
std::int32_t sound_get_order(FMUSIC_MODULE* mod) {
  return player::audible_order(mod, static_cast<double>(played_frames()));
}

std::int32_t sound_get_row(FMUSIC_MODULE* mod) { return player::audible_row(mod, static_cast<double>(played_frames())); }

// The channel's level (0..1) heard now; 0 when nothing plays or the channel
// does not exist.
float sound_get_vu(std::int32_t channel) {
  if (channel < 0 || channel >= VU_CHANNELS) return 0.0f;
  Song* song = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_render);
    song = g_playing;
  }
  MarkCopy m{};
  float level = 0.0f;
  if (song == nullptr || !heard_mark(song, m, channel, &level) || channel >= m.channels) return 0.0f;
  return level;
}

// ---- the loader ---------------------------------------------------------------
constexpr player::Entries ENTRIES = {
    &sound_init, &sound_close,     &sound_get_error, &sound_load,   &sound_play,
    &sound_free, &sound_get_order, &sound_get_row,   &sound_get_vu,
};

}  // namespace

LibraryHandle library_load(const char* name) { return player::open_library(name); }

void* library_symbol(LibraryHandle library, const char* name) { return player::library_entry(library, ENTRIES, name); }

// Releasing the library shuts the sound system down, as unloading it would.
void library_free(LibraryHandle library) {
  if (player::is_library(library)) sound_close();
}

namespace win32 {

void sound_shutdown() { sound_close(); }

}  // namespace win32

}  // namespace platform
