// quorvanel-player-check: the Windows sound library (platform/win32) reached
// as the program reaches it, through library_load and library_symbol, and
// checked under wine by tests/windows/smoke.sh: the error codes of each call,
// and a module that plays reports a moving position. Run in a folder that
// holds quorvanel.mod. There is no GoogleTest for Windows here: each check
// prints one line, and the last line counts them.
#include <windows.h>

#include <cstdio>

#include "platform/library.h"
#include "platform/sound.h"

namespace {

int g_passed = 0;
int g_failed = 0;

// A failed check is only counted and the run goes on, so main must return early itself wherever
// later calls would need a pointer that came back null.
void check(bool ok, const char* what) {
  std::printf("player check: %s %s\n", ok ? "ok  " : "FAIL", what);
  (ok ? g_passed : g_failed) += 1;
}

// The cast verifies nothing: F has to match the real signature and calling convention of the entry
// point. A null symbol stays null, which lets main test the pointers before it calls through them.
template <typename F>
F entry(platform::LibraryHandle lib, const char* name) {
  return reinterpret_cast<F>(platform::library_symbol(lib, name));
}

// CREATE_ALWAYS empties a file left by an earlier run, so the content is the same each time. With
// size 0 the write is skipped and the file just created stays empty.
bool write_file(const char* name, const char* text, DWORD size) {
  HANDLE f = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const bool ok = size == 0 || WriteFile(f, text, size, &done, nullptr);
  CloseHandle(f);
  return ok;
}

}  // namespace

int main() {
  using namespace platform;
  check(library_load("other.dll") == nullptr, "library_load finds no library but fmod.dll");
  LibraryHandle lib = library_load("FMOD.DLL");
  check(lib != nullptr, "library_load finds fmod.dll whatever its case");
  check(library_symbol(lib, "_FSOUND_Stream_Open@16") == nullptr, "an entry point it lacks is null");
  // The names are in 32-bit stdcall form, where the number after @ is the bytes of arguments:
  // FSOUND_Init takes three of 4 bytes, hence @12.
  const auto init = entry<FSOUND_Init_fn>(lib, "_FSOUND_Init@12");
  const auto close = entry<FSOUND_Close_fn>(lib, "_FSOUND_Close@0");
  const auto get_error = entry<FSOUND_GetError_fn>(lib, "_FSOUND_GetError@0");
  const auto load = entry<FMUSIC_LoadSong_fn>(lib, "_FMUSIC_LoadSong@4");
  const auto play = entry<FMUSIC_PlaySong_fn>(lib, "_FMUSIC_PlaySong@4");
  const auto free_song = entry<FMUSIC_FreeSong_fn>(lib, "_FMUSIC_FreeSong@4");
  const auto get_order = entry<FMUSIC_GetOrder_fn>(lib, "_FMUSIC_GetOrder@4");
  const auto get_row = entry<FMUSIC_GetRow_fn>(lib, "_FMUSIC_GetRow@4");
  const auto get_vu = entry<FSOUND_GetCurrentVU_fn>(lib, "_FSOUND_GetCurrentVU@4");
  // Everything below calls through these pointers, so a single null one ends the run here.
  const bool all = init && close && get_error && load && play && free_song && get_order && get_row && get_vu;
  check(all, "the nine entry points are there");
  if (!all) {
    std::printf("player check: %d passed, %d failed\n", g_passed, g_failed + 1);
    return 1;
  }

  // This has to run before the first successful init, since the uninitialised state is what it
  // tests. && evaluates left to right, so get_error is read after the call it reports on.
  check(load("quorvanel.mod") == nullptr && get_error() == FMOD_ERR_UNINITIALIZED,
        "FMUSIC_LoadSong before FSOUND_Init: null, error 2");
  // The refused rate must leave the library uninitialised, or the next init would report busy
  // instead of succeeding.
  check(init(1000, 32, 0) == 0 && get_error() == FMOD_ERR_INVALID_PARAM, "FSOUND_Init at 1000 Hz: false, error 14");
  check(init(44100, 32, 0) != 0 && get_error() == FMOD_ERR_NONE, "FSOUND_Init(44100, 32, 0): true");
  check(init(44100, 32, 0) == 0 && get_error() == FMOD_ERR_BUSY, "FSOUND_Init twice: false, error 1");

  check(load(nullptr) == nullptr && get_error() == FMOD_ERR_INVALID_PARAM, "FMUSIC_LoadSong(null): error 14");
  check(load("no-such.mod") == nullptr && get_error() == FMOD_ERR_FILE_NOTFOUND, "a missing file: error 9");
  check(load("no-such-folder\\x.mod") == nullptr && get_error() == FMOD_ERR_FILE_NOTFOUND,
        "a missing folder: error 9");
  check(load(".") == nullptr && get_error() == FMOD_ERR_FILE_BAD, "a folder: error 11");
  const char text[] = "This is a text file, not a tracker module.\r\n";
  // The - 1 keeps the string's terminating zero out of the file.
  write_file("not-a-module.txt", text, sizeof text - 1);
  check(load("not-a-module.txt") == nullptr && get_error() == FMOD_ERR_FILE_FORMAT, "a text file: error 10");
  write_file("empty.mod", "", 0);
  check(load("empty.mod") == nullptr && get_error() == FMOD_ERR_FILE_FORMAT, "an empty file: error 10");

  FMUSIC_MODULE* mod = load("quorvanel.mod");
  check(mod != nullptr && get_error() == FMOD_ERR_NONE, "quorvanel.mod loads");
  if (mod == nullptr) {
    std::printf("player check: %d passed, %d failed\n", g_passed, g_failed);
    return 1;
  }
  // Must come before play, while the position is still at its start.
  check(get_order(mod) == 0 && get_row(mod) == 0, "a module that does not play is at order 0, row 0");
  check(play(nullptr) == 0 && get_error() == FMOD_ERR_INVALID_PARAM, "FMUSIC_PlaySong(null): false, error 14");
  check(play(mod) != 0, "FMUSIC_PlaySong: true");

  // The position moves on as the music is heard, and never back within the
  // first orders; some channel is heard at some point.
  const DWORD start = GetTickCount();
  std::int32_t last = 0;
  bool backwards = false;
  bool moved = false;
  float loudest = 0.0f;
  // Unsigned subtraction gives the right elapsed time even if the tick count wraps during these 4
  // seconds.
  while (GetTickCount() - start < 4000) {
    const std::int32_t order = get_order(mod);
    const std::int32_t row = get_row(mod);
    // Order and row become one number that grows with the music as long as rows stay below 256:
    // order 0, row 63 gives 63, and order 1, row 0 gives 256.
    const std::int32_t at = order * 256 + row;
    // Positions from order 2 on are neither compared nor stored, so last keeps the latest one seen
    // in orders 0 and 1.
    if (order < 2) {
      if (at < last) backwards = true;
      last = at;
    }
    if (at > 0) moved = true;
    // The peak over all samples is kept, because a single reading may fall in a silent moment.
    for (std::int32_t c = 0; c < 4; ++c) {
      const float vu = get_vu(c);
      if (vu > loudest) loudest = vu;
    }
    Sleep(5);
  }
  check(moved, "the position moves on while the module plays");
  check(!backwards, "the position never goes back");
  check(loudest > 0.0f && loudest <= 1.0f, "FSOUND_GetCurrentVU reports a level in 0..1 while it plays");
  check(get_vu(-1) == 0.0f && get_vu(1000) == 0.0f, "FSOUND_GetCurrentVU of no such channel: 0");

  check(free_song(mod) != 0, "FMUSIC_FreeSong: true");
  check(free_song(mod) == 0 && get_error() == FMOD_ERR_INVALID_PARAM, "FMUSIC_FreeSong twice: false, error 14");
  check(free_song(nullptr) == 0 && get_error() == FMOD_ERR_INVALID_PARAM, "FMUSIC_FreeSong(null): error 14");
  check(get_order(nullptr) == 0 && get_row(nullptr) == 0, "the position of null: order 0, row 0");

  // Loaded before the close, so that a live module is in hand when the library shuts down.
  FMUSIC_MODULE* again = load("quorvanel.mod");
  close();
  check(again != nullptr && play(again) == 0 && get_error() == FMOD_ERR_UNINITIALIZED,
        "FMUSIC_PlaySong after FSOUND_Close: false, error 2");
  close();
  check(free_song(again) != 0, "a module outlives FSOUND_Close until it is freed; FSOUND_Close twice is harmless");
  // Unloading comes last because the entry points called above belong to this library.
  library_free(lib);
  // Has no check of its own: reaching the summary line shows that the call returned.
  library_free(nullptr);

  std::printf("player check: %d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
