// platform/sound: the sound library's interface, as the music module calls it
// through the entry points that library_symbol finds. The built-in player
// (platform/player) implements it on libopenmpt and PortAudio; the fake
// library in platform/fake scripts it for tests.
//
// Error codes, as FSOUND_GetError reports them: 0 no error, 1 already
// initialised, 2 not initialised, 3 output device, 4 device in use, 5 play,
// 6 output format, 7 cooperative level, 8 hardware buffer, 9 file not found,
// 10 unknown format, 11 error loading file, 12 no memory, 13 version,
// 14 invalid parameter, 15 no EAX, 16 channel allocation, 17 recording,
// 18 codec.
#pragma once

#include <cstdint>

namespace platform {

struct FMUSIC_MODULE;

enum FMOD_ERRORS : std::int32_t {
  FMOD_ERR_NONE = 0,
  FMOD_ERR_BUSY = 1,
  FMOD_ERR_UNINITIALIZED = 2,
  FMOD_ERR_INIT = 3,
  FMOD_ERR_ALLOCATED = 4,
  FMOD_ERR_PLAY = 5,
  FMOD_ERR_OUTPUT_FORMAT = 6,
  FMOD_ERR_COOPERATIVELEVEL = 7,
  FMOD_ERR_CREATEBUFFER = 8,
  FMOD_ERR_FILE_NOTFOUND = 9,
  FMOD_ERR_FILE_FORMAT = 10,
  FMOD_ERR_FILE_BAD = 11,
  FMOD_ERR_MEMORY = 12,
  FMOD_ERR_VERSION = 13,
  FMOD_ERR_INVALID_PARAM = 14,
  FMOD_ERR_NO_EAX = 15,
  FMOD_ERR_CHANNEL_ALLOC = 16,
  FMOD_ERR_RECORD = 17,
  FMOD_ERR_MEDIAPLAYER = 18,
};

// Entry-point types, one per function the program calls.
using FSOUND_Init_fn = std::int8_t (*)(std::int32_t mixrate, std::int32_t maxsoftwarechannels,
                                       std::uint32_t flags);
using FSOUND_Close_fn = void (*)();
using FSOUND_GetError_fn = std::int32_t (*)();
using FMUSIC_LoadSong_fn = FMUSIC_MODULE* (*)(const char* name);
using FMUSIC_PlaySong_fn = std::int8_t (*)(FMUSIC_MODULE* mod);
using FMUSIC_FreeSong_fn = std::int8_t (*)(FMUSIC_MODULE* mod);
using FMUSIC_GetOrder_fn = std::int32_t (*)(FMUSIC_MODULE* mod);
using FMUSIC_GetRow_fn = std::int32_t (*)(FMUSIC_MODULE* mod);
using FSOUND_GetCurrentVU_fn = float (*)(std::int32_t channel);

}  // namespace platform
