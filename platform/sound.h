// platform/sound: the sound library's interface, as the music module calls it
// through the entry points that library_symbol finds (platform/library.h).
// The built-in library (platform/player: one sound core over a PortAudio, a
// waveOut or a null output) keeps the contract below on every build; the fake
// library in platform/fake scripts these calls for tests.
//
// The library plays one module at a time on its own thread and is only
// polled. All calls come from one thread, the program's. Every call answers
// in every state (before FSOUND_Init, after FSOUND_Close, with a null, freed
// or stale handle, twice); none blocks for long, none crashes.
//
// States: closed (at the start and after FSOUND_Close) and running (after a
// FSOUND_Init that returned true). A module is loaded from FMUSIC_LoadSong to
// FMUSIC_FreeSong or FSOUND_Close, whichever comes first; at most one loaded
// module plays.
//
// The error code: the calls that return true or false (and FMUSIC_LoadSong)
// set it, to 0 when they succeed and to the code of the failure when they
// fail; FSOUND_Close, FSOUND_GetError and the position and level calls never
// change it. Codes, as FSOUND_GetError reports them and the text table of the
// music module names them: 0 no error, 1 already initialised, 2 not
// initialised, 3 output device, 4 device in use, 5 play, 6 output format,
// 7 cooperative level, 8 hardware buffer, 9 file not found, 10 unknown
// format, 11 error loading file, 12 no memory, 13 version, 14 invalid
// parameter, 15 no EAX, 16 channel allocation, 17 recording, 18 codec. The
// built-in library uses 0, 1, 2, 9, 10, 11, 12 and 14.
//
// FSOUND_Init(mixrate, maxsoftwarechannels, flags)
//   Starts the sound system at mixrate Hz (stereo, 16 bit); the channel
//   count and the flags are not used. Returns true (1) and code 0; the music
//   then plays on the output device, or, without a usable one, on the silent
//   clock: the position moves at the music's pace and nothing is heard, said
//   in one line on stderr ("Sound: ...; the music plays without sound.").
//   Returns false (0) with code 1 when it is running already (it goes on
//   running), 14 for a mix rate outside 8000..192000, 12 when its thread
//   cannot be started (it stays closed).
//
// FSOUND_Close()
//   Stops the output and releases every module still loaded: their handles
//   are stale from now on, in this session and the next. Closed: does
//   nothing, so it may follow a failed FSOUND_Init and be called twice. Never
//   waits on a device that stopped. The error code is left as it was.
//
// FSOUND_GetError()
//   The code of the latest call that set one (above); 0 before any.
//
// FMUSIC_LoadSong(name)
//   Reads and decodes the module file name (zero-terminated) and returns its
//   handle, loaded and not playing, with code 0. Returns null with the code:
//   2 closed; 14 null name; 9 no such file or folder; 11 a folder, a device,
//   a pipe, a file it may not read or a read error; 10 an empty file or one
//   that is no module it knows; 11 a damaged module; 12 no memory, or a
//   module larger than 512 MiB (a larger file that is no module at all is
//   10). A module cut short plays what there is of it.
//
// FMUSIC_PlaySong(mod)
//   Starts mod from its beginning; it repeats (from its restart position)
//   until it is freed, and a module that played before stops. Returns true
//   with code 0; mod already playing goes on where it is. Returns false with
//   code 2 when closed (whatever mod is), 14 for null or a handle that is not
//   loaded (freed, or from before FSOUND_Close).
//
// FMUSIC_FreeSong(mod)
//   Stops mod if it plays and releases it; its handle is stale from now on.
//   Returns true with code 0; false with code 2 when closed (every module is
//   released already), 14 for null or a handle that is not loaded, so freeing
//   twice is harmless. Freeing a module that does not play leaves the playing
//   one as it is.
//
// FMUSIC_GetOrder(mod), FMUSIC_GetRow(mod)
//   The order and the row of mod that the listener hears now: the position of
//   the newest chunk of the output stream that has reached the loudspeaker
//   (or, on the silent clock, whose time has come). They rise as the module
//   plays and do not go back, but for its repeat. 0 and 0 before mod's first
//   chunk is heard, for a module that does not play, for null and stale
//   handles, and when closed. Cheap, never blocks, sets no code.
//
// FSOUND_GetCurrentVU(channel)
//   The level (0..1) of channel (0 = the first) of the playing module in the
//   chunk heard now. 0 when nothing plays, when closed, and for a channel the
//   module does not have (negative ones included). Sets no code.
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

// The rate the program starts the sound system at (FSOUND_Init's mixrate,
// musalib's STARTMUSIC), and the built-in library's own.
constexpr std::int32_t MIX_RATE = 44100;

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
