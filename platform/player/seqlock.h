// platform/player/seqlock: data of one writer that any thread reads without
// blocking, behind a sequence count that is odd while the data is written.
// The stream's clocks (stream.cpp) and the ring of marks (module.cpp) use it.
// The data itself is atomics read and written relaxed between the brackets.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform::player {

using Sequence = std::atomic<std::uint32_t>;

// The writer's brackets: begin before the data is written, end with what
// begin returned once it is. One writer at a time.
inline std::uint32_t write_begin(Sequence& seq) {
  const std::uint32_t count = seq.load(std::memory_order_relaxed);
  seq.store(count + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  return count;
}
inline void write_end(Sequence& seq, std::uint32_t count) { seq.store(count + 2, std::memory_order_release); }

// The reader's: read_begin before the data is copied, read_held after; the
// copy is consistent when read_held is true (false: a write was under way,
// or came meanwhile).
inline std::uint32_t read_begin(const Sequence& seq) { return seq.load(std::memory_order_acquire); }
inline bool read_held(const Sequence& seq, std::uint32_t before) {
  std::atomic_thread_fence(std::memory_order_acquire);
  return (before & 1u) == 0 && seq.load(std::memory_order_relaxed) == before;
}

}  // namespace platform::player
