// quorvanel-player-check: the Windows sound library (the sound core over the
// waveOut output) reached as the program reaches it, through library_load and
// library_symbol, and checked under wine by tests/win32/smoke.sh: the
// contract table that the Linux build runs too (tests/player/contract.h), then
// the soundtrack played, its position moving on. Run in a folder that holds
// quorvanel.mod. There is no GoogleTest for Windows here: each check prints
// one line, and the last line counts them.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/library.h"
#include "platform/player/player.h"
#include "platform/ticks.h"
#include "platform/sound.h"
#include "tests/player/contract.h"
#include "tests/player/test_module.h"

namespace {

int g_passed = 0;
int g_failed = 0;

void check(bool ok, const char* what) {
  std::printf("player check: %s %s\n", ok ? "ok  " : "FAIL", what);
  (ok ? g_passed : g_failed) += 1;
}

template <typename F>
F entry(platform::LibraryHandle lib, const char* name) {
  return reinterpret_cast<F>(platform::library_symbol(lib, name));
}

void report(void*, bool ok, const char* what) { check(ok, what); }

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
  const auto init = entry<FSOUND_Init_fn>(lib, "_FSOUND_Init@12");
  const auto close = entry<FSOUND_Close_fn>(lib, "_FSOUND_Close@0");
  const auto get_error = entry<FSOUND_GetError_fn>(lib, "_FSOUND_GetError@0");
  const auto load = entry<FMUSIC_LoadSong_fn>(lib, "_FMUSIC_LoadSong@4");
  const auto play = entry<FMUSIC_PlaySong_fn>(lib, "_FMUSIC_PlaySong@4");
  const auto free_song = entry<FMUSIC_FreeSong_fn>(lib, "_FMUSIC_FreeSong@4");
  const auto get_order = entry<FMUSIC_GetOrder_fn>(lib, "_FMUSIC_GetOrder@4");
  const auto get_row = entry<FMUSIC_GetRow_fn>(lib, "_FMUSIC_GetRow@4");
  const auto get_vu = entry<FSOUND_GetCurrentVU_fn>(lib, "_FSOUND_GetCurrentVU@4");
  const bool all = init && close && get_error && load && play && free_song && get_order && get_row && get_vu;
  check(all, "the nine entry points are there");
  if (!all) {
    std::printf("player check: %d passed, %d failed\n", g_passed, g_failed + 1);
    return 1;
  }

  // The contract, case by case, in files of this folder.
  const char text[] = "This is a text file, not a tracker module.\r\n";
  write_file("not-a-module.txt", text, sizeof text - 1);
  write_file("empty.mod", "", 0);
  CreateDirectoryA("a-folder", nullptr);
  const bool written = test_module::write("test.mod");
  check(written, "the test module is written");
  const contract::Files files = {"test.mod", "no-such.mod", "no-such-folder\\x.mod", "a-folder", "not-a-module.txt",
                                 "empty.mod"};
  const contract::Entries e = {init, close, get_error, load, play, free_song, get_order, get_row, get_vu};
  for (const contract::Case& c : contract::CASES) {
    std::printf("player check: case %s\n", c.name);
    c.run(e, files, contract::Check{&report, nullptr});
  }

  // The soundtrack itself.
  check(init(44100, 32, 0) != 0, "FSOUND_Init(44100, 32, 0): true");
  FMUSIC_MODULE* mod = load("quorvanel.mod");
  check(mod != nullptr && get_error() == FMOD_ERR_NONE, "quorvanel.mod loads");
  if (mod == nullptr) {
    std::printf("player check: %d passed, %d failed\n", g_passed, g_failed);
    return 1;
  }
  check(play(mod) != 0, "FMUSIC_PlaySong: true");

  // The position moves on as the music is heard, and never back within the
  // first orders; some channel is heard at some point.
  const DWORD start = GetTickCount();
  std::int32_t last = 0;
  bool backwards = false;
  bool moved = false;
  float loudest = 0.0f;
  // With QUORVANEL_TAP naming the file that ALSA's file device writes (the
  // smoke test's sound path), how far the frame the player takes as heard
  // (waveOutGetPosition's count) is ahead of what wine has written to ALSA.
  const char* tap = std::getenv("QUORVANEL_TAP");
  double lead_sum = 0, lead_min = 1e9, lead_max = -1e9;
  int leads = 0;
  while (GetTickCount() - start < 4000) {
    WIN32_FILE_ATTRIBUTE_DATA tap_info{};
    if (tap != nullptr && GetTickCount() - start > 1000 && GetFileAttributesExA(tap, GetFileExInfoStandard, &tap_info)) {
      const std::uint64_t written =
          ((static_cast<std::uint64_t>(tap_info.nFileSizeHigh) << 32) | tap_info.nFileSizeLow) / 4;
      const double lead_ms = (static_cast<double>(platform::player::heard_now()) - static_cast<double>(written)) / 44.1;
      lead_sum += lead_ms;
      lead_min = std::min(lead_min, lead_ms);
      lead_max = std::max(lead_max, lead_ms);
      ++leads;
    }
    const std::int32_t order = get_order(mod);
    const std::int32_t row = get_row(mod);
    const std::int32_t at = order * 256 + row;
    if (order < 2) {
      if (at < last) backwards = true;
      last = at;
    }
    if (at > 0) moved = true;
    for (std::int32_t c = 0; c < 4; ++c) {
      const float vu = get_vu(c);
      if (vu > loudest) loudest = vu;
    }
    Sleep(5);
  }
  if (leads > 0) {
    std::printf("player check: waveOut position ahead of what is written to ALSA: mean %.1f ms, %.1f..%.1f (%d looks)\n",
                lead_sum / leads, lead_min, lead_max, leads);
  }
  check(moved, "the position moves on while the module plays");

  // The frame clock's pace on this platform: WAITRETRACE's loop on the tick
  // count and its sleep, for two seconds of ticks, with the module playing:
  // how many waits returned after their deadline's millisecond, and the
  // process's processor time meanwhile (printed, not judged: wine under load
  // may lose some).
  {
    FILETIME created, ended, kernel0, user0, kernel1, user1;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel0, &user0);
    const std::uint32_t from = platform::tick_ms();
    std::uint32_t deadline = from;
    std::uint32_t last = from;
    int frames = 0, waits = 0, late = 0;
    while (platform::tick_ms() - from < 2000) {
      while (static_cast<std::uint32_t>(deadline - platform::tick_ms()) - 1u < platform::FRAME_MS) {
        platform::wait_until_ms(deadline);
        const std::uint32_t now = platform::tick_ms();
        ++waits;
        if (static_cast<std::int32_t>(now - deadline) > 0) ++late;
      }
      last = platform::tick_ms();
      deadline = last + platform::FRAME_MS;
      ++frames;
    }
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel1, &user1);
    auto hundred_ns = [](const FILETIME& t) {
      return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    const double cpu_ms = (hundred_ns(kernel1) - hundred_ns(kernel0) + hundred_ns(user1) - hundred_ns(user0)) / 1e4;
    std::printf("player check: frame clock %d returns in %u ms of ticks (%.1f a second); %d of %d waits past their "
                "millisecond; the process used %.1f %% of a core\n",
                frames, static_cast<unsigned>(last - from), frames > 1 ? (frames - 1) * 1000.0 / (last - from) : 0.0,
                late, waits, 100.0 * cpu_ms / (last - from > 0 ? last - from : 1));
  }
  check(!backwards, "the position never goes back");
  check(loudest > 0.0f && loudest <= 1.0f, "FSOUND_GetCurrentVU reports a level in 0..1 while it plays");
  check(free_song(mod) != 0, "FMUSIC_FreeSong: true");
  close();
  library_free(lib);
  library_free(nullptr);

  std::printf("player check: %d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
