// The offline render of the module.
#include "tools/capture/music.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>

#include "tools/capture/input.h"

namespace capture {

ModuleRender::ModuleRender() : changes_{{0, {0, 0}}} {}
ModuleRender::~ModuleRender() = default;

bool ModuleRender::open(const std::string& path, std::string& error) {
  std::vector<std::uint8_t> data;
  if (!read_input_file(path, "the module", data, error)) return false;
  try {
    mod_ = std::make_unique<openmpt::module>(data);
  } catch (const std::exception& e) {
    error = "cannot load the module " + path + ": " + e.what();
    return false;
  }
  // The built-in player's settings: repeat for ever, no dither (the dither's
  // noise would differ from run to run).
  mod_->set_repeat_count(-1);
  mod_->ctl_set_integer("dither", 0);
  duration_s_ = mod_->get_duration_seconds();
  num_orders_ = mod_->get_num_orders();
  changes_.clear();
  changes_.push_back({0, {mod_->get_current_order(), mod_->get_current_row()}});
  pcm_.clear();
  rendered_ = 0;
  return true;
}

// One step of sound. A module that ends in spite of the loop (or one that
// failed to load) goes on in silence at its last position.
void ModuleRender::step() {
  std::int16_t buf[2 * STEP_FRAMES] = {};
  if (mod_) mod_->read_interleaved_stereo(RATE, STEP_FRAMES, buf);
  pcm_.insert(pcm_.end(), buf, buf + 2 * STEP_FRAMES);
  rendered_ += STEP_FRAMES;
  if (!mod_) return;
  const MusicPosition p{mod_->get_current_order(), mod_->get_current_row()};
  const MusicPosition& last = changes_.back().position;
  if (p.order != last.order || p.row != last.row) changes_.push_back({rendered_, p});
}

void ModuleRender::render_frames(std::uint64_t frames) {
  while (rendered_ < frames) step();
}

MusicPosition ModuleRender::position_at(std::uint64_t us) {
  const std::uint64_t frame = frames_in_us(us);
  render_frames(frame + 1);
  const auto after = std::upper_bound(changes_.begin(), changes_.end(), frame,
                                      [](std::uint64_t f, const Change& c) { return f < c.frame; });
  return std::prev(after)->position;
}

}  // namespace capture
