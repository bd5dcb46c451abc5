// platform/player/module: what the two built-in sound libraries have in
// common. player.cpp (Linux, PortAudio) and win32/player.cpp (Windows,
// waveOut) both compile module.cpp; each keeps its own output, its own file
// reading and its own FSOUND_Init and FSOUND_Close. Shared here:
//   - the loaded modules: decoding a file's bytes with libopenmpt into a Song,
//     the error codes 10, 11 and 12 of that, and the list of songs that tells a
//     live handle from a stale one;
//   - the renderer's chunks and the ring of marks: before every chunk of at
//     most CHUNK_FRAMES frames the renderer records when the chunk is heard,
//     the order, the row and the channel levels; the position calls answer
//     from the newest mark whose time has come, so they report what is
//     audible now and never wait for the renderer;
//   - the loader: the one library name, "fmod.dll", and the table of the nine
//     decorated export names.
//
// A mark's time is in the player's own unit, any number that grows with the
// output: steady-clock seconds on Linux, frames of the output stream on
// Windows. The ring has one writer at a time (the renderer, under the
// player's render lock) and readers on any thread, which never block.
// Everything else here is called from the program's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/library.h"
#include "platform/sound.h"

struct openmpt_module;

namespace platform::player {

constexpr std::int32_t MIX_RATE = 44100;  // the rate the program asks for
constexpr std::size_t CHUNK_FRAMES = 256;  // frames per mark at most
constexpr std::size_t MARKS = 1024;        // ring size, about 6 s of chunks
constexpr int VU_CHANNELS = 64;            // levels kept per mark
// A module file larger than this is not read ("Not enough memory or resources").
constexpr std::uint64_t MAX_FILE_BYTES = 512ull << 20;

// ---- the sound system -----------------------------------------------------------
// FSOUND_Init's checks before it opens anything: 1 when it is initialised
// already, 14 for a mix rate outside 8000..192000, else 0.
std::int32_t init_error(bool initialised, std::int32_t mixrate);

// ---- loaded modules -----------------------------------------------------------
// A loaded module. The handle the caller holds is the address of a Song.
struct Song {
  openmpt_module* mod = nullptr;
  std::int32_t channels = 0;
};

// The player's own reading of a whole file into data: 0, or the code of the
// failure (9 not found, 11 not a regular file or a read error, 12 no memory,
// or any other code of platform/sound.h). It need not look at the content.
using FileReader = std::int32_t (*)(const char* name, std::vector<char>& data);

// FMUSIC_LoadSong's work: reads the file with read and decodes it. Returns 0
// with out set to the new song, added to the loaded ones and prepared as
// prepare_module says; else the code, with out null: 2 when not initialised,
// 14 for a null name, what read says, 10 for an empty file or one that is no
// module libopenmpt knows, 11 for a damaged module, 12 when memory runs out.
std::int32_t load_song(const char* name, bool initialised, FileReader read, Song*& out);
// The song behind a handle; nullptr for null and for a handle that is not (or
// no longer) loaded.
Song* loaded_song(FMUSIC_MODULE* mod);
// Releases a loaded song and forgets it, so its handle is stale from now on.
// The caller makes sure the renderer no longer plays it.
void free_song(Song* song);
// Releases every loaded song (for a player that closes with its modules).
void free_all_songs();
// The settings every module gets before it plays: repeat forever, no dither.
// An offline render that applies them too produces the same samples.
void prepare_module(openmpt_module* mod);

// ---- rendering and the ring of marks ------------------------------------------
// Renders frames of the song at rate into out (interleaved stereo) in chunks of
// at most CHUNK_FRAMES. When marks is set it publishes a mark before each
// chunk: the first frame is heard at time, a chunk that starts done frames
// later at time + done / frames_per_unit (the rate when time counts seconds, 1
// when it counts frames); mixed_s is kept with it (when it was rendered, for
// the player's figures). A module that ends (it should not, it repeats) is
// padded with silence and starts again. Only one renderer at a time.
void render_song(Song* song, std::int32_t rate, std::int16_t* out, std::size_t frames, double time,
                 double frames_per_unit, double mixed_s, bool marks);

// A consistent copy of one mark.
struct MarkCopy {
  double time;     // when the chunk is heard, in the player's unit
  double mixed_s;  // as render_song was given it
  const Song* song;
  std::int32_t order;
  std::int32_t row;
  std::int32_t channels;  // levels kept (0..VU_CHANNELS)
};

// Records the song's position and levels now as the mark of a chunk heard at
// time. Only the renderer calls it (render_song does).
void publish_mark(const Song* song, double time, double mixed_s);
// The marks published so far count from 0. Of the first written ones, those
// from marks_oldest(written) to written - 1 are still kept for the current song.
std::uint64_t marks_written();
std::uint64_t marks_oldest(std::uint64_t written);
// Copies mark index into out and, when vu is given, the level of vu_channel
// (0..VU_CHANNELS - 1) into *vu; false when the renderer was writing it.
bool read_mark(std::uint64_t index, MarkCopy& out, std::int32_t vu_channel, float* vu);
// The newest mark whose time is at or before now; false when there is none.
// The ring is searched from the newest end, so the cost is the number of
// chunks the output runs ahead of the loudspeaker (a few dozen at most).
bool audible_mark(double now, MarkCopy& out, std::int32_t vu_channel = 0, float* vu = nullptr);
// The newest mark, heard or not; false when there is none.
bool newest_mark(MarkCopy& out);
// The marks published so far no longer count (another song plays, or none).
void forget_marks();
// What FMUSIC_GetOrder and FMUSIC_GetRow report: the audible mark's position
// when it belongs to mod; 0 and 0 for null, a module that does not play, and
// before its first chunk is heard.
std::int32_t audible_order(FMUSIC_MODULE* mod, double now);
std::int32_t audible_row(FMUSIC_MODULE* mod, double now);

// ---- the loader -----------------------------------------------------------------
// The player's nine functions, as library_symbol hands them out.
struct Entries {
  FSOUND_Init_fn init;
  FSOUND_Close_fn close;
  FSOUND_GetError_fn get_error;
  FMUSIC_LoadSong_fn load_song;
  FMUSIC_PlaySong_fn play_song;
  FMUSIC_FreeSong_fn free_song;
  FMUSIC_GetOrder_fn get_order;
  FMUSIC_GetRow_fn get_row;
  FSOUND_GetCurrentVU_fn get_vu;
};

// library_load's answer: the player's handle for "fmod.dll" in any case of its
// letters, as Windows finds it; nullptr for null and any other name.
LibraryHandle open_library(const char* name);
// True for the handle open_library gives.
bool is_library(LibraryHandle library);
// library_symbol's answer: the entry exported under the decorated name
// ("_FSOUND_Init@12"); nullptr for another handle, a null name, or a name the
// library does not export (the match is exact, case included).
void* library_entry(LibraryHandle library, const Entries& entries, const char* name);

}  // namespace platform::player
