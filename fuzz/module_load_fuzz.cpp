// Fuzz target: the player's way from a module file to the music's position,
// as FMUSIC_LoadSong and the show take it: the file read from the file
// system, the size cap, libopenmpt's probe and load, a short render with its
// marks, playing, the position and level calls, and freeing. Any bytes must
// give a song or one of the load's error codes, never a crash or a hang.
//
// The first input byte picks the way (the rest is the file):
//   bit 0  the file is over the cap: the rest of it, past the input, a hole
//          in the file (a sparse file costs no memory), so the load reads its
//          head and its size only, and must refuse it
//   bit 1  the song is played (the silent clock) before the position calls
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/player/module.h"
#include "platform/player/player.h"

namespace {

namespace player = platform::player;
using namespace platform;  // the sound library's types and error codes (sound.h)

[[noreturn]] void fail(const char* what, int code) {
  std::fprintf(stderr, "module_load_fuzz: %s (%d)\n", what, code);
  std::abort();
}

// The file the player reads: an anonymous file in memory, by its name in
// /proc, which the player opens and reads as any regular file.
int file_fd = -1;
char file_name[64];

bool load_error(std::int32_t code) {
  return code == FMOD_ERR_FILE_NOTFOUND || code == FMOD_ERR_FILE_FORMAT || code == FMOD_ERR_FILE_BAD ||
         code == FMOD_ERR_MEMORY;
}

// The calls the show makes of a loaded song.
void use(FMUSIC_MODULE* mod, bool play) {
  static std::int16_t samples[2 * 4096];
  if (player::render(mod, samples, 4096) != 4096) fail("a short render of a module not playing", 0);
  player::Mark marks[64];
  player::copy_marks(marks, 64);
  if (play && !player::FMUSIC_PlaySong(mod)) fail("a loaded song did not play", player::FSOUND_GetError());
  for (int i = 0; i < 3; ++i) {
    const std::int32_t order = player::FMUSIC_GetOrder(mod), row = player::FMUSIC_GetRow(mod);
    if (order < 0 || row < 0) fail("a negative position", order < 0 ? order : row);
    for (std::int32_t channel = -1; channel <= 64; channel += 13) {
      const float vu = player::FSOUND_GetCurrentVU(channel);
      if (!(vu >= 0.0f && vu <= 1.0f)) fail("a level out of range", channel);
    }
  }
  if (!player::FMUSIC_FreeSong(mod)) fail("a loaded song would not be freed", player::FSOUND_GetError());
  if (player::FMUSIC_GetOrder(mod) != 0) fail("a freed song still has a position", 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  player::Options options;
  options.force_silent = true;
  player::set_options(options);
  if (!player::FSOUND_Init(MIX_RATE, 32, 0)) fail("the silent player did not start", player::FSOUND_GetError());
  file_fd = ::memfd_create("module_load_fuzz", MFD_CLOEXEC);
  if (file_fd < 0) fail("no file in memory", 0);
  std::snprintf(file_name, sizeof file_name, "/proc/self/fd/%d", file_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t way = data[0];
  const std::vector<char> file(data + 1, data + size);
  const std::uint64_t length =
      (way & 1) != 0 ? player::MAX_FILE_BYTES + 1 + (way >> 2) * 4096ull : static_cast<std::uint64_t>(file.size());
  if (::ftruncate(file_fd, 0) != 0 || ::pwrite(file_fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size()) ||
      ::ftruncate(file_fd, static_cast<off_t>(length < file.size() ? file.size() : length)) != 0)
    fail("the file in memory could not be written", 0);
  FMUSIC_MODULE* mod = player::FMUSIC_LoadSong(file_name);
  const std::int32_t code = player::FSOUND_GetError();
  if ((way & 1) != 0 && (mod != nullptr || (code != FMOD_ERR_FILE_FORMAT && code != FMOD_ERR_MEMORY)))
    fail("a file over the cap was not refused", code);
  if (mod == nullptr) {
    if (!load_error(code)) fail("a refused file without a load error", code);
    return 0;
  }
  if (code != FMOD_ERR_NONE) fail("a song and an error code", code);
  use(mod, (way & 2) != 0);
  return 0;
}
