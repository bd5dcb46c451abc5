// The timing tool's trace of the music as the built-in player renders it:
// the position after every millisecond, read from the capture's chunked
// render of the module (what the program is told), for the tests that hold
// a show against quorvanel-timeline's rules. For binaries that link
// capture_core and timeline_lib.
#pragma once

#include <cstdint>

#include "tools/capture/music.h"
#include "tools/timeline/timeline.h"

namespace support {

// From the start of the music to `seconds` after it.
inline timeline::MusicTrace trace_of(capture::ModuleRender& render, double seconds) {
  timeline::MusicTrace trace;
  trace.duration_s = render.duration_s();
  trace.orders = render.num_orders();
  const long total_ms = static_cast<long>(seconds * 1000.0);
  for (long ms = 0; ms <= total_ms; ++ms) {
    const capture::MusicPosition p = render.position_at(static_cast<std::uint64_t>(ms) * 1000u);
    trace.order.push_back(static_cast<std::int16_t>(p.order));
    trace.row.push_back(static_cast<std::int16_t>(p.row));
  }
  return trace;
}

}  // namespace support
