// platform/player/module: the loaded modules (their files read through the
// standard library), the renderer's chunks, the ring of marks and the export
// table. No system header: every build compiles this file as it is.
#include "platform/player/module.h"
#include "platform/player/seqlock.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

namespace platform::player {

namespace {

std::vector<Song*> g_songs;  // every loaded song, so a stale handle is known

// One mark of the ring; its sequence count makes a read of it consistent
// (seqlock.h).
struct RingMark {
  Sequence seq{0};
  std::atomic<std::uint64_t> frame{0};
  std::atomic<const Song*> song{nullptr};
  std::atomic<std::int32_t> order{0};
  std::atomic<std::int32_t> row{0};
  std::atomic<std::int32_t> channels{0};  // levels kept in vu
  std::atomic<float> vu[VU_CHANNELS] = {};
};

RingMark g_ring[MARKS];
std::atomic<std::uint64_t> g_written{0};     // marks published so far
std::atomic<std::uint64_t> g_valid_from{0};  // marks before this belong to an old song

// What the handle points at; its address is the handle.
char g_library = 0;

// ASCII letters only, as in the one name there is to match.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

// The bytes of a module file, decoded: 0 and the module, or the code.
std::int32_t decode(const std::vector<char>& data, openmpt_module*& out) {
  // An empty file holds no module at all: not a format libopenmpt knows.
  if (data.empty()) return FMOD_ERR_FILE_FORMAT;
  int error = 0;
  const int probe = openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, data.data(), data.size(),
                                              data.size(), openmpt_log_func_silent, nullptr,
                                              openmpt_error_func_ignore, nullptr, &error, nullptr);
  if (probe == OPENMPT_PROBE_FILE_HEADER_RESULT_FAILURE || probe == OPENMPT_PROBE_FILE_HEADER_RESULT_WANTMOREDATA)
    return FMOD_ERR_FILE_FORMAT;
  if (probe == OPENMPT_PROBE_FILE_HEADER_RESULT_ERROR)
    return error == OPENMPT_ERROR_OUT_OF_MEMORY ? FMOD_ERR_MEMORY : FMOD_ERR_FILE_BAD;
  error = 0;
  out = openmpt_module_create_from_memory2(data.data(), data.size(), openmpt_log_func_silent, nullptr,
                                           openmpt_error_func_ignore, nullptr, &error, nullptr, nullptr);
  if (out == nullptr) return error == OPENMPT_ERROR_OUT_OF_MEMORY ? FMOD_ERR_MEMORY : FMOD_ERR_FILE_BAD;
  return FMOD_ERR_NONE;
}

// A file over the cap is not taken in; its head says whether it would have
// been a module at all (10), else the cap is the reason (12).
std::int32_t too_big(const std::vector<char>& head, std::uint64_t size) {
  int error = 0;
  const int probe = openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, head.data(), head.size(), size,
                                              openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr,
                                              &error, nullptr);
  return probe == OPENMPT_PROBE_FILE_HEADER_RESULT_FAILURE ? FMOD_ERR_FILE_FORMAT : FMOD_ERR_MEMORY;
}

}  // namespace

// ---- loaded modules -------------------------------------------------------------

// A folder, a device or a pipe is refused from what the name stands for,
// before anything is opened: opening a pipe would wait for a writer.
std::int32_t read_module_file(const char* name, std::uint64_t limit, std::uint64_t head, std::vector<char>& data,
                              std::uint64_t& size) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(name, ec);
  if (status.type() == fs::file_type::not_found || ec == std::errc::filename_too_long) return FMOD_ERR_FILE_NOTFOUND;
  if (ec == std::errc::not_enough_memory) return FMOD_ERR_MEMORY;
  if (ec || status.type() != fs::file_type::regular) return FMOD_ERR_FILE_BAD;
  size = fs::file_size(name, ec);
  if (ec) return FMOD_ERR_FILE_BAD;
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return errno == ENOENT ? FMOD_ERR_FILE_NOTFOUND : FMOD_ERR_FILE_BAD;
  std::int32_t result = FMOD_ERR_NONE;
  try {
    data.resize(static_cast<std::size_t>(size <= limit ? size : std::min(size, head)));
  } catch (const std::bad_alloc&) {
    result = FMOD_ERR_MEMORY;
  }
  if (result == FMOD_ERR_NONE && std::fread(data.data(), 1, data.size(), file) != data.size()) result = FMOD_ERR_FILE_BAD;
  std::fclose(file);
  return result;
}

std::int32_t load_song(const char* name, Song*& out) {
  out = nullptr;
  if (name == nullptr) return FMOD_ERR_INVALID_PARAM;
  openmpt_module* mod = nullptr;
  {
    std::vector<char> data;  // gone before the module plays
    std::uint64_t size = 0;
    const std::int32_t result =
        read_module_file(name, MAX_FILE_BYTES, openmpt_probe_file_header_get_recommended_size(), data, size);
    if (result != FMOD_ERR_NONE) return result;
    if (size > MAX_FILE_BYTES) return too_big(data, size);
    const std::int32_t decoded = decode(data, mod);
    if (decoded != FMOD_ERR_NONE) return decoded;
  }
  Song* song = new (std::nothrow) Song;
  if (song != nullptr) {
    try {
      g_songs.push_back(song);
    } catch (const std::bad_alloc&) {
      delete song;
      song = nullptr;
    }
  }
  if (song == nullptr) {
    openmpt_module_destroy(mod);
    return FMOD_ERR_MEMORY;
  }
  song->mod = mod;
  song->channels = openmpt_module_get_num_channels(mod);
  prepare_module(mod);
  out = song;
  return FMOD_ERR_NONE;
}

Song* loaded_song(FMUSIC_MODULE* mod) {
  Song* song = reinterpret_cast<Song*>(mod);
  if (mod == nullptr || std::find(g_songs.begin(), g_songs.end(), song) == g_songs.end()) return nullptr;
  return song;
}

void free_song(Song* song) {
  const auto at = std::find(g_songs.begin(), g_songs.end(), song);
  if (at == g_songs.end()) return;
  g_songs.erase(at);
  openmpt_module_destroy(song->mod);
  delete song;
}

void free_all_songs() {
  for (Song* song : g_songs) {
    openmpt_module_destroy(song->mod);
    delete song;
  }
  g_songs.clear();
}

void prepare_module(openmpt_module* mod) {
  openmpt_module_set_repeat_count(mod, -1);
  openmpt_module_ctl_set_integer(mod, "dither", 0);
}

// ---- rendering and the ring of marks ----------------------------------------------

void render_song(Song* song, std::int32_t rate, std::int16_t* out, std::size_t frames, std::uint64_t first,
                 bool marks) {
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t n = std::min(CHUNK_FRAMES, frames - done);
    if (marks) publish_mark(song, first + done);
    const std::size_t got = openmpt_module_read_interleaved_stereo(song->mod, rate, n, out + 2 * done);
    if (got < n) {
      std::fill(out + 2 * (done + got), out + 2 * (done + n), std::int16_t{0});
      openmpt_module_set_position_order_row(song->mod, 0, 0);
    }
    done += n;
  }
}

// One writer at a time (the renderer holds the core's render lock): the
// sequence count is odd while the mark is written, and readers retry.
void publish_mark(const Song* song, std::uint64_t frame) {
  const std::uint64_t index = g_written.load(std::memory_order_relaxed);
  RingMark& m = g_ring[index % MARKS];
  const std::uint32_t count = write_begin(m.seq);
  m.frame.store(frame, std::memory_order_relaxed);
  m.song.store(song, std::memory_order_relaxed);
  m.order.store(openmpt_module_get_current_order(song->mod), std::memory_order_relaxed);
  m.row.store(openmpt_module_get_current_row(song->mod), std::memory_order_relaxed);
  const int channels = std::min(song->channels, VU_CHANNELS);
  m.channels.store(channels, std::memory_order_relaxed);
  for (int c = 0; c < channels; ++c) {
    const float level = openmpt_module_get_current_channel_vu_mono(song->mod, c);
    m.vu[c].store(std::clamp(level, 0.0f, 1.0f), std::memory_order_relaxed);
  }
  write_end(m.seq, count);
  g_written.store(index + 1, std::memory_order_release);
}

std::uint64_t marks_written() { return g_written.load(std::memory_order_acquire); }

// The slot after the newest may be being written: MARKS - 1 are kept.
std::uint64_t marks_oldest(std::uint64_t written) {
  return std::max(g_valid_from.load(std::memory_order_acquire), written > MARKS - 1 ? written - (MARKS - 1) : 0);
}

bool read_mark(std::uint64_t index, MarkCopy& out, std::int32_t vu_channel, float* vu) {
  const RingMark& m = g_ring[index % MARKS];
  const std::uint32_t before = read_begin(m.seq);
  if (before & 1u) return false;
  out.frame = m.frame.load(std::memory_order_relaxed);
  out.song = m.song.load(std::memory_order_relaxed);
  out.order = m.order.load(std::memory_order_relaxed);
  out.row = m.row.load(std::memory_order_relaxed);
  out.channels = m.channels.load(std::memory_order_relaxed);
  if (vu != nullptr) *vu = m.vu[vu_channel].load(std::memory_order_relaxed);
  return read_held(m.seq, before);
}

bool audible_mark(std::uint64_t heard, MarkCopy& out, std::int32_t vu_channel, float* vu) {
  const std::uint64_t written = marks_written();
  const std::uint64_t from = marks_oldest(written);
  for (std::uint64_t i = written; i > from; --i) {
    if (!read_mark(i - 1, out, vu_channel, vu)) continue;
    if (out.frame <= heard) return true;
  }
  return false;
}

void forget_marks() { g_valid_from.store(g_written.load(std::memory_order_acquire), std::memory_order_release); }

// ---- the loader -------------------------------------------------------------------

LibraryHandle open_library(const char* name) {
  if (name == nullptr || !same_ignoring_case(name, "fmod.dll")) return nullptr;
  return &g_library;
}

bool is_library(LibraryHandle library) { return library == &g_library; }

void* library_entry(LibraryHandle library, const SoundEntries& entries, const char* name) {
  return library == &g_library ? sound_export(entries, name) : nullptr;
}

}  // namespace platform::player
