// platform/player: the library loader. "fmod.dll" is the built-in player; no
// other library exists. Kept apart from the core so that a program which
// links another library (the fake) can still link the player itself.
#include "platform/library.h"
#include "platform/player/module.h"
#include "platform/player/player.h"

namespace platform {

namespace {

constexpr SoundEntries ENTRIES = {
    &player::FSOUND_Init,     &player::FSOUND_Close,    &player::FSOUND_GetError,
    &player::FMUSIC_LoadSong, &player::FMUSIC_PlaySong, &player::FMUSIC_FreeSong,
    &player::FMUSIC_GetOrder, &player::FMUSIC_GetRow,   &player::FSOUND_GetCurrentVU,
};

}  // namespace

LibraryHandle library_load(const char* name) { return player::open_library(name); }

void* library_symbol(LibraryHandle library, const char* name) { return player::library_entry(library, ENTRIES, name); }

// Releasing the library shuts the sound system down, as unloading it would.
void library_free(LibraryHandle library) {
  if (player::is_library(library)) player::FSOUND_Close();
}

}  // namespace platform
