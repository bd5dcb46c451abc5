// How the show's sound ends: the music as the capture renders it (the sound
// of its sound.wav, which tests/capture checks sample for sample against a
// whole-show capture) up to where the show ends on that music.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/presentation.h"
#include "tests/soundtrack/support.h"
#include "tests/support/music_trace.h"
#include "tools/capture/music.h"
#include "tools/timeline/timeline.h"

namespace {

// The loudest sample of the frames first..last (both channels), in dBFS.
double peak_db(const std::vector<std::int16_t>& pcm, std::uint64_t first, std::uint64_t last) {
  int peak = 0;
  for (std::uint64_t i = first * 2; i < last * 2 && i < pcm.size(); ++i) peak = std::max(peak, std::abs(int{pcm[i]}));
  return peak > 0 ? 20.0 * std::log10(peak / 32768.0) : -200.0;
}

// The program stops the music at the first frame that sees row 0 after the
// last scene, which is the song's wrap to its start: what sounds then is
// the end of the last order and the first row of the first. The last 0.1 s
// up to the exit is silence (below -60 dBFS). The timing tool gives the end
// to within a frame of the capture's; the window reaches a frame further on
// both sides.
TEST(Ending, TheShowEndsInSilence) {
  capture::ModuleRender render;
  std::string error;
  ASSERT_TRUE(render.open(soundtrack_test::module_path(), error)) << error;
  const timeline::Show show = timeline::simulate(support::trace_of(render, render.duration_s() + 30.0));
  ASSERT_TRUE(show.complete) << timeline::format_show(show);

  constexpr double FRAME_S = platform::FRAME_PERIOD_S;
  const auto frame_at = [](double s) { return static_cast<std::uint64_t>(s * capture::ModuleRender::RATE); };
  const std::uint64_t from = frame_at(show.end_s - 0.1 - FRAME_S);
  const std::uint64_t to = frame_at(show.end_s + FRAME_S);
  render.render_frames(to);
  EXPECT_LT(peak_db(render.samples(), from, to), -60.0)
      << "the last 0.1 s before the show ends at " << show.end_s << " s";
  // And the music is there until shortly before: the silence is the end, not
  // a module that stopped early.
  EXPECT_GT(peak_db(render.samples(), frame_at(show.end_s - 3.0), from), -40.0);
}

}  // namespace
