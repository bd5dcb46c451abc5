// capture/music: the module rendered offline with libopenmpt, ahead of the
// simulated clock: the sound as 16-bit stereo samples and the position
// (order, row) at every moment, as the playing module reports it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/player/player.h"

namespace openmpt {
class module;
}

namespace capture {

struct MusicPosition {
  std::int32_t order;
  std::int32_t row;
};

// Rendered as the built-in player renders: at its rate, in its chunks, and
// the position at a moment is the one at the start of the chunk then heard,
// as the player's position calls report it.
class ModuleRender {
 public:
  static constexpr int RATE = platform::MIX_RATE;
  // Frames (one sample per channel) rendered per step; the position is
  // recorded after every step, so it is never more than this late.
  static constexpr int STEP_FRAMES = static_cast<int>(platform::player::CHUNK_FRAMES);

  ModuleRender();
  ~ModuleRender();
  ModuleRender(const ModuleRender&) = delete;
  ModuleRender& operator=(const ModuleRender&) = delete;

  // Loads the module file; it plays in a loop, as the sound library plays it.
  // On failure returns false with the reason in error.
  bool open(const std::string& path, std::string& error);
  // The position at us microseconds after the start, rendering up to there.
  MusicPosition position_at(std::uint64_t us);
  // Renders (at least) the first frames frames of the sound.
  void render_frames(std::uint64_t frames);
  // Interleaved left, right; at least the frames rendered so far.
  const std::vector<std::int16_t>& samples() const { return pcm_; }
  std::uint64_t rendered_frames() const { return rendered_; }
  // Length of one pass through the module, in seconds.
  double duration_s() const { return duration_s_; }
  // Entries of the module's order list.
  int num_orders() const { return num_orders_; }

 private:
  struct Change {
    std::uint64_t frame;
    MusicPosition position;
  };
  void step();

  std::unique_ptr<openmpt::module> mod_;
  std::vector<Change> changes_;
  std::vector<std::int16_t> pcm_;
  std::uint64_t rendered_ = 0;
  double duration_s_ = 0;
  int num_orders_ = 0;
};

// Frames of sound in us microseconds, rounded down.
constexpr std::uint64_t frames_in_us(std::uint64_t us) {
  return us * ModuleRender::RATE / 1000000u;
}

}  // namespace capture
