// platform/sound_exports: the names under which the sound library exports
// the nine functions of platform/sound.h, written once. The music module's
// binding looks each one up (sound_entries); the built-in library and the
// fake one answer library_symbol from the same table (sound_export).
//
// The names are those of a 32-bit Windows library's stdcall functions: an
// underscore, the function's name, "@" and the bytes of its arguments.
#pragma once

#include "platform/library.h"
#include "platform/sound.h"

namespace platform {

// The nine entry points of one library, null where it lacks one.
struct SoundEntries {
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

// The exports, in the order of SoundEntries' fields.
enum SoundExport : int {
  EXPORT_FSOUND_INIT,
  EXPORT_FSOUND_CLOSE,
  EXPORT_FSOUND_GETERROR,
  EXPORT_FMUSIC_LOADSONG,
  EXPORT_FMUSIC_PLAYSONG,
  EXPORT_FMUSIC_FREESONG,
  EXPORT_FMUSIC_GETORDER,
  EXPORT_FMUSIC_GETROW,
  EXPORT_FSOUND_GETCURRENTVU,
  SOUND_EXPORTS,
};

constexpr const char* SOUND_EXPORT_NAMES[SOUND_EXPORTS] = {
    "_FSOUND_Init@12",    "_FSOUND_Close@0",    "_FSOUND_GetError@0",
    "_FMUSIC_LoadSong@4", "_FMUSIC_PlaySong@4", "_FMUSIC_FreeSong@4",
    "_FMUSIC_GetOrder@4", "_FMUSIC_GetRow@4",   "_FSOUND_GetCurrentVU@4",
};

// The export called name (an exact match, case included); SOUND_EXPORTS for
// null and for a name the library does not export.
constexpr SoundExport sound_export_named(const char* name) {
  if (name == nullptr) return SOUND_EXPORTS;
  for (int i = 0; i < SOUND_EXPORTS; ++i) {
    const char* a = SOUND_EXPORT_NAMES[i];
    const char* b = name;
    while (*a != '\0' && *a == *b) ++a, ++b;
    if (*a == *b) return static_cast<SoundExport>(i);
  }
  return SOUND_EXPORTS;
}

// A library's answer to library_symbol: the entry of entries exported under
// name, or nullptr (see sound_export_named).
inline void* sound_export(const SoundEntries& e, const char* name) {
  void* const in_order[SOUND_EXPORTS] = {
      reinterpret_cast<void*>(e.init),      reinterpret_cast<void*>(e.close),
      reinterpret_cast<void*>(e.get_error), reinterpret_cast<void*>(e.load_song),
      reinterpret_cast<void*>(e.play_song), reinterpret_cast<void*>(e.free_song),
      reinterpret_cast<void*>(e.get_order), reinterpret_cast<void*>(e.get_row),
      reinterpret_cast<void*>(e.get_vu),
  };
  const SoundExport x = sound_export_named(name);
  return x == SOUND_EXPORTS ? nullptr : in_order[x];
}

// The nine entry points of library, each looked up by its name.
inline SoundEntries sound_entries(LibraryHandle library) {
  const auto at = [library](SoundExport x) { return library_symbol(library, SOUND_EXPORT_NAMES[x]); };
  return {
      reinterpret_cast<FSOUND_Init_fn>(at(EXPORT_FSOUND_INIT)),
      reinterpret_cast<FSOUND_Close_fn>(at(EXPORT_FSOUND_CLOSE)),
      reinterpret_cast<FSOUND_GetError_fn>(at(EXPORT_FSOUND_GETERROR)),
      reinterpret_cast<FMUSIC_LoadSong_fn>(at(EXPORT_FMUSIC_LOADSONG)),
      reinterpret_cast<FMUSIC_PlaySong_fn>(at(EXPORT_FMUSIC_PLAYSONG)),
      reinterpret_cast<FMUSIC_FreeSong_fn>(at(EXPORT_FMUSIC_FREESONG)),
      reinterpret_cast<FMUSIC_GetOrder_fn>(at(EXPORT_FMUSIC_GETORDER)),
      reinterpret_cast<FMUSIC_GetRow_fn>(at(EXPORT_FMUSIC_GETROW)),
      reinterpret_cast<FSOUND_GetCurrentVU_fn>(at(EXPORT_FSOUND_GETCURRENTVU)),
  };
}

}  // namespace platform
