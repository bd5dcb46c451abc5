// capture/show: the whole show, from the first black frame to the last, run
// by the program's own main body on the fake platform, with the music
// position taken from an offline render of the module.
//
// What it writes into the folder:
//   frames/frame_IIIIII_TTTTTTTms.png  every presented frame, by index and
//                                      time in milliseconds since the first
//   frames.txt                         index, time (us) and scene of each frame
//                                      (scene 0: the black frame before scene 1)
//   scenes.txt                         the start of every scene (see below)
//   sound.wav                          16-bit stereo, 44100 Hz, from time 0
//   show.mp4                           H.264 and AAC at 125/3 frames a second,
//                                      when ffmpeg is there
// Times count from the first presented frame (the black frame before the
// music starts), on the simulated clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ticks.h"
#include "tools/capture/music.h"
#include "tools/capture/render.h"

namespace capture {

// The show's pace: one frame every 24 ms.
constexpr std::uint64_t FRAME_PERIOD_US = platform::FRAME_MS * 1000ull;

struct ShowOptions {
  std::string dir;
  std::string module;
  bool video = true;            // write show.mp4 when ffmpeg is found
  std::string ffmpeg;           // the ffmpeg program; empty: look in PATH
  bool progress = true;         // the progress bar on standard error
  const Font* font = nullptr;   // for characters other than blocks and shades
  double max_seconds = 0;       // simulated time limit; 0: from the module
  int jobs = 0;                 // PNG writers; 0: one per core, at most 8
};

struct SceneStart {
  int scene;                  // 1..22, 23 the final black frames
  std::uint64_t time_us;      // when the scene began
  std::uint64_t first_frame;  // index of its first frame
  MusicPosition position;     // the music then
};

struct ShowSummary {
  std::uint64_t frames = 0;        // presented frames
  std::uint64_t last_frame_us = 0; // time of the last one
  std::uint64_t length_us = 0;     // length of the video and the sound
  std::uint64_t video_frames = 0;  // frames of the video (0 without one)
  std::vector<SceneStart> scenes;
  int exit_code = 0;               // what the program returned
  bool video_written = false;
  std::string video_note;          // why there is no video, when there is none
};

// Runs the show and writes the folder. False with a message in error when the
// module cannot be loaded, a file cannot be written, ffmpeg fails, or the
// show does not end within the time limit.
bool capture_show(const ShowOptions& options, ShowSummary& summary, std::string& error);

// The ffmpeg program in PATH, or "" when there is none.
std::string find_ffmpeg();

// Writes 16-bit stereo samples as a WAV file.
bool write_wav(const std::string& path, const std::int16_t* samples, std::uint64_t frames,
               int rate, std::string& error);

}  // namespace capture
