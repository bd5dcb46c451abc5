// platform/posix/frame_writer: frames to a terminal on a file descriptor,
// never waiting for it.
//
// A frame the terminal cannot take at once is dropped, and the next one is
// encoded against what the terminal really shows; a frame it takes in part
// is finished, without waiting, before any later frame, and until then later
// frames are dropped. So a slow terminal or link costs frames, never the
// show's clock.
//
// Which frames may go on a terminal that is asked, and which request follows
// each, is the link's to say (platform/terminal/link.h); the writer only
// writes. The console (console.cpp) owns one writer on the program's
// terminal; the tests run one on a socketpair.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/console.h"
#include "platform/terminal/encoder.h"
#include "platform/terminal/link.h"

namespace platform::terminal {

struct FrameWriter {
  int fd = -1;
  // False when fd blocks: a frame then goes out only when fd has room, and
  // in one write that may wait.
  bool nonblocking = true;
  // When set (a resume), a frame being written stops at once: the terminal
  // was given back meanwhile and gets a whole new frame.
  const std::atomic<int>* interrupted = nullptr;
  // Read the terminal's size (TIOCGWINSZ on fd) before the next encoding.
  bool size_unknown = true;
  // The terminal is gone (hung up, the reader closed): nothing more is sent.
  std::atomic<int> broken{0};
  // The terminal shows an older frame than the last one given (one was
  // dropped, or is still going out).
  bool behind = false;
  // The rest of a frame the terminal took in part, inside encoder.out (no
  // frame is encoded until it is gone).
  const char* pending = nullptr;
  std::size_t pending_size = 0;
  Encoder encoder;
};

// console_bind (and tests): the writer on fd, nothing known of what the
// terminal shows.
void writer_init(FrameWriter& w, int fd, bool nonblocking, ColourForm form, bool bright_background);
// screen_write, once a frame, and the writer thread between frames with the
// latest frame again, at now. The whole-screen write: finishes a frame taken
// in part if it can, then, when the link lets a frame go, encodes the frame
// against what the terminal shows, with the link's request after it, and
// writes what fd takes now; when fd has no room, the link holds frames back,
// or the rest of an earlier frame is still pending, the frame is dropped
// (behind is set). Never waits (but see nonblocking).
void writer_present(FrameWriter& w, const CharInfo* cells, Link& link, std::int64_t now);
// The same on a descriptor nothing is asked on: by room on fd alone.
void writer_present(FrameWriter& w, const CharInfo* cells);
// The writer thread, before it waits: the writer owes the terminal bytes
// (the rest of a frame) or a newer frame, and wants to be called again as
// soon as fd has room (or, when the link holds the frame, an answer came).
bool writer_behind(const FrameWriter& w);
// Frames are backed up: the rest of one is pending, or the last was dropped
// (for link_backlog).
bool writer_backed_up(const FrameWriter& w);
// The console's calls that write other bytes (text lines, settings), first:
// the rest of a frame taken in part goes out, waiting for fd if need be, so
// nothing lands inside its sequences.
void writer_settle(FrameWriter& w);
// The console, when the terminal's contents are unknown (it was given back
// and taken again, the program's screen was entered, or the terminal is not
// the process's to draw on now): the rest of a frame taken in part is
// forgotten, and the next frame repaints everything.
void writer_forget(FrameWriter& w);
// Writes everything to fd, waiting with poll while it has no room. False
// when the output is gone. Async-signal-safe.
bool write_fully(int fd, const char* data, std::size_t size);

}  // namespace platform::terminal
