// platform/presentation: when what the show does about the music's position
// reaches the screen, so that the sound library can answer a position call
// with what will be heard then, not with what is heard now.
//
// The show asks in two ways. After a frame step, once per frame: the sync
// scenes ask the order, and a new scene's first frame then reaches the
// screen one frame period later, or two when the scene begins with a counter
// reset (its own frame-clock wait comes first); the final scene asks the
// row, and the end follows at once (after the sound is closed). In the
// first sync wait it polls order
// and row about a millisecond apart, and the first scene's first frame
// reaches the screen one period after the change.
//
// So an order asked once per frame is answered for two periods ahead: the
// new scene is seen between a period early and a period late (half of each
// on average, where the frame clock's phase falls). A row is answered for
// one period ahead: in the wait the first scene's first frame then comes
// with the row; at the end the terminal is given back up to a period before
// the row, and closing the sound takes part of that period. The sound
// library's answer is the position heard at now plus what answer_ahead_s
// gives; the silent clock, the stream, the Windows player and the capture's
// simulated show all use it.
#pragma once

#include "platform/ticks.h"

namespace platform {

constexpr double FRAME_PERIOD_S = FRAME_MS / 1000.0;

enum class PositionCall { order, row };

// The sound library's memory of the show's calls.
struct PositionCalls {
  double previous_s = -1.0e9;  // the previous order or row call
};

// Calls closer than this are a wait's polls. Calls after frame steps are at
// least a frame period apart: each frame-clock wait ends a period after the
// previous one returned.
constexpr double POLL_SPACING_S = FRAME_PERIOD_S / 2;

// How far past now_s the call at now_s answers for; remembers the call.
inline double answer_ahead_s(PositionCalls& calls, PositionCall call, double now_s) {
  const bool polling = now_s - calls.previous_s < POLL_SPACING_S;
  calls.previous_s = now_s;
  return call == PositionCall::order && !polling ? 2 * FRAME_PERIOD_S : FRAME_PERIOD_S;
}

// The same for a level (FSOUND_GetCurrentVU), which goes with the order;
// it does not count as a call of the show's.
inline double level_ahead_s(const PositionCalls& calls, double now_s) {
  return now_s - calls.previous_s < POLL_SPACING_S ? FRAME_PERIOD_S : 2 * FRAME_PERIOD_S;
}

}  // namespace platform
