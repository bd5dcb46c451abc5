// platform/player: the library loader. "fmod.dll" is the built-in player; no
// other library exists. Kept apart from player.cpp so that a program which
// links another library (the fake) can still link the player itself.
#include <cstring>
#include <strings.h>

#include "platform/library.h"
#include "platform/player/player.h"

namespace platform {

namespace {

// What the handle points at; its address is the handle.
char g_player_library = 0;

struct Export {
  const char* name;
  void* entry;
};

const Export g_exports[] = {
    {"_FSOUND_Init@12", reinterpret_cast<void*>(&player::FSOUND_Init)},
    {"_FSOUND_Close@0", reinterpret_cast<void*>(&player::FSOUND_Close)},
    {"_FSOUND_GetError@0", reinterpret_cast<void*>(&player::FSOUND_GetError)},
    {"_FMUSIC_LoadSong@4", reinterpret_cast<void*>(&player::FMUSIC_LoadSong)},
    {"_FMUSIC_PlaySong@4", reinterpret_cast<void*>(&player::FMUSIC_PlaySong)},
    {"_FMUSIC_FreeSong@4", reinterpret_cast<void*>(&player::FMUSIC_FreeSong)},
    {"_FMUSIC_GetOrder@4", reinterpret_cast<void*>(&player::FMUSIC_GetOrder)},
    {"_FMUSIC_GetRow@4", reinterpret_cast<void*>(&player::FMUSIC_GetRow)},
    {"_FSOUND_GetCurrentVU@4", reinterpret_cast<void*>(&player::FSOUND_GetCurrentVU)},
};

}  // namespace

// Windows finds "fmod.dll" whatever its case; so does this.
LibraryHandle library_load(const char* name) {
  if (name == nullptr || strcasecmp(name, "fmod.dll") != 0) return nullptr;
  return &g_player_library;
}

void* library_symbol(LibraryHandle library, const char* name) {
  if (library != &g_player_library || name == nullptr) return nullptr;
  for (const Export& e : g_exports)
    if (std::strcmp(e.name, name) == 0) return e.entry;
  return nullptr;
}

// Releasing the library shuts the sound system down, as unloading it would.
void library_free(LibraryHandle library) {
  if (library == &g_player_library) player::FSOUND_Close();
}

}  // namespace platform
