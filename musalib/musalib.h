// musalib: starts the sound system, loads and plays the one music module, and
// reports its position (order and row) for the scenes' sync. A failed start is
// told to the user on the starting console, and a key is awaited.
//
// The sound library is reached only through the entry points below, looked up
// by bind_sound_library at program start (platform/library.h).
#pragma once

#include <cstdint>

#include "platform/library.h"
#include "platform/sound.h"

namespace musalib {

// The loaded module; nullptr means none. Set once by INITMUSIC.
extern platform::FMUSIC_MODULE* MDL;
// Text of the last failure; "" until one happens.
extern const char* ERRSTR;

// ---- the binding ----------------------------------------------------------
extern platform::LibraryHandle FMODLIBRARY;
extern bool FMODINITIALIZED;
extern platform::FSOUND_Init_fn FSOUND_Init;
extern platform::FSOUND_Close_fn FSOUND_Close;
extern platform::FSOUND_GetError_fn FSOUND_GetError;
extern platform::FMUSIC_LoadSong_fn FMUSIC_LoadSong;
extern platform::FMUSIC_PlaySong_fn FMUSIC_PlaySong;
extern platform::FMUSIC_FreeSong_fn FMUSIC_FreeSong;
extern platform::FMUSIC_GetOrder_fn FMUSIC_GetOrder;
extern platform::FMUSIC_GetRow_fn FMUSIC_GetRow;
extern platform::FSOUND_GetCurrentVU_fn FSOUND_GetCurrentVU;

// Program start: loads "fmod.dll" and looks up the nine entry points by their
// decorated names; a missing library leaves them all empty. Sets
// FMODINITIALIZED when the lookups were made.
void bind_sound_library();
// Program end: releases the library when it was loaded.
void release_sound_library();

// The text for an error code; codes outside 0..18 give "Unknown error".
const char* FMOD_ERRORSTRING(std::int32_t code);

// ---- the module's operations ------------------------------------------------
// Starts the sound system and loads the module into MDL. On failure writes the
// message and the error text as two lines, closes the sound system and waits
// for a key; MDL stays empty.
// The sound system is started at platform::MIX_RATE.
void INITMUSIC(const char* name);
// The start-up, once the screen is up: plays MDL from its beginning
// (FMUSIC_PlaySong); the music repeats until ENDMUSIC. Without a module it
// asks nothing of the library but the call, which fails harmlessly.
void STARTMUSIC();
// Frees the module, then closes the sound system.
void ENDMUSIC();
// The order of MDL that the listener hears when the show's reaction to the
// answer reaches the screen (FMUSIC_GetOrder, platform/presentation.h): the
// first sync wait and the sync scenes wait for it to reach a given order.
// 0 before the music starts, without a module, and without the library.
// Never blocks and never fails: the waits may ask it over and over.
std::int32_t SYNCORDER();
// The same for the row within that order (FMUSIC_GetRow): the first sync
// wait and the final scene wait for it. 0 in the same cases.
std::int32_t SYNCROW();
// The channel's level times 16, rounded half to even.
std::int32_t BOPBAR(std::int32_t channel);

// ---- for tests and tools ----------------------------------------------------
// Every variable of this header as at program start: the library released
// (release_sound_library), no module, no failure text. A variable added here
// is added to it too (musalib.cpp).
void reset_module_state();

}  // namespace musalib
