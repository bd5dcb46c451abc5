// platform/player/module: the loaded modules, the renderer's chunks, the
// ring of marks and the export table, beneath the sound core (core.cpp) on
// every build. No output and no system call lives here:
//   - the loaded modules: reading a module file, decoding its bytes with
//     libopenmpt into a Song,
//     the error codes 10, 11 and 12 of that, and the list of songs that tells a
//     live handle from a stale one;
//   - the renderer's chunks and the ring of marks: before every chunk of at
//     most CHUNK_FRAMES frames the renderer records the chunk's first frame in
//     the output stream, the order, the row and the channel levels; the core
//     answers the position calls from the newest mark the listener has heard,
//     so they report what is audible now and never wait for the renderer;
//   - the loader: the one library name, "fmod.dll", answered from the table of
//     the nine decorated export names (platform/sound_exports.h).
//
// The ring has one writer at a time (the renderer, under the core's render
// lock) and readers on any thread, which never block. Everything else here is
// called from the program's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/library.h"
#include "platform/sound.h"
#include "platform/sound_exports.h"

struct openmpt_module;

namespace platform::player {

constexpr std::size_t CHUNK_FRAMES = 256;  // frames per mark at most
constexpr std::size_t MARKS = 1024;        // ring size, about 6 s of chunks
constexpr int VU_CHANNELS = 64;            // levels kept per mark
// A module file larger than this is not read ("Not enough memory or resources").
constexpr std::uint64_t MAX_FILE_BYTES = 512ull << 20;

// ---- loaded modules -----------------------------------------------------------
// A loaded module. The handle the caller holds is the address of a Song.
struct Song {
  openmpt_module* mod = nullptr;
  std::int32_t channels = 0;
};

// The reading of a module file, the same on every build (the standard
// library's files only): sets size to the file's size and reads into data
// the whole file when size is at most limit, else only its first
// min(size, head) bytes. 0, or the code of the failure: 9 no such file or
// folder (or a name too long for one), 11 not a regular file (a folder, a
// device, a pipe: looked at, never opened), no permission or a read error,
// 12 no memory. It does not look at the content.
std::int32_t read_module_file(const char* name, std::uint64_t limit, std::uint64_t head, std::vector<char>& data,
                              std::uint64_t& size);

// FMUSIC_LoadSong's work once the sound system runs: reads the file with
// read_module_file and decodes it. Returns 0 with out set to the new song,
// added to the loaded ones and prepared as prepare_module says; else the
// code, with out null: 14 for a null name, what the reading says, 10 for an
// empty file or one that is no module libopenmpt knows (judged from its head
// when it is over the cap), 12 for a module larger than MAX_FILE_BYTES or
// when memory runs out, 11 for a damaged module.
std::int32_t load_song(const char* name, Song*& out);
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
// chunk: the first chunk starts at stream frame first, the next ones after it.
// A module that ends (it should not, it repeats) is padded with silence and
// starts again. Only one renderer at a time.
void render_song(Song* song, std::int32_t rate, std::int16_t* out, std::size_t frames, std::uint64_t first,
                 bool marks);

// A consistent copy of one mark.
struct MarkCopy {
  std::uint64_t frame;  // the chunk's first frame in the output stream
  const Song* song;
  std::int32_t order;
  std::int32_t row;
  std::int32_t channels;  // levels kept (0..VU_CHANNELS)
};

// Records the song's position and levels now as the mark of a chunk that
// starts at stream frame. Only the renderer calls it (render_song does).
void publish_mark(const Song* song, std::uint64_t frame);
// The marks published so far count from 0. Of the first written ones, those
// from marks_oldest(written) to written - 1 are still kept for the current song.
std::uint64_t marks_written();
std::uint64_t marks_oldest(std::uint64_t written);
// Copies mark index into out and, when vu is given, the level of vu_channel
// (0..VU_CHANNELS - 1) into *vu; false when the renderer was writing it.
bool read_mark(std::uint64_t index, MarkCopy& out, std::int32_t vu_channel, float* vu);
// The newest mark whose frame is at or before heard; false when there is none.
// The ring is searched from the newest end, so the cost is the number of
// chunks the output runs ahead of the loudspeaker (a few dozen at most).
bool audible_mark(std::uint64_t heard, MarkCopy& out, std::int32_t vu_channel = 0, float* vu = nullptr);
// The marks published so far no longer count (another song plays, or none).
void forget_marks();

// ---- the loader -----------------------------------------------------------------
// library_load's answer: the player's handle for "fmod.dll" in any case of its
// letters, as Windows finds it; nullptr for null and any other name.
LibraryHandle open_library(const char* name);
// True for the handle open_library gives.
bool is_library(LibraryHandle library);
// library_symbol's answer: the entry exported under the decorated name
// (platform/sound_exports.h); nullptr for another handle, a null name, or a
// name the library does not export (the match is exact, case included).
void* library_entry(LibraryHandle library, const SoundEntries& entries, const char* name);

}  // namespace platform::player
