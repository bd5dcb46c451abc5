// platform/posix/frame_writer: frames to a terminal on a file descriptor,
// never waiting for it.
//
// A frame the terminal cannot take at once is dropped, and the next one is
// encoded against what the terminal really shows; a frame it takes in part
// is finished, without waiting, before any later frame, and until then later
// frames are dropped. So a slow terminal or link costs frames, never the
// show's clock.
//
// A terminal that answers requests (answers.h) is asked after every frame,
// and at most MAX_UNANSWERED frames go out unanswered: while that many are,
// a frame is dropped before it is encoded. "Room on fd" says only that the
// pty, or the socket of an SSH session, takes bytes, not that the terminal
// has drawn them; over SSH megabytes are taken long before they are shown.
// The answers say what the terminal has drawn, so the picture stays within
// two frames of the show on any link. A terminal that does not answer is
// not asked, and the writer goes by room on fd alone.
//
// The console (console.cpp) owns one writer on the program's terminal; the
// tests run one on a socketpair.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/console.h"
#include "platform/posix/answers.h"
#include "platform/posix/encoder.h"

namespace platform::terminal {

// Frames the terminal may have to draw before the writer hears of it: two,
// so that the link carries the next frame while the terminal's answer to
// the one before comes back.
constexpr int MAX_UNANSWERED = 2;
// A request unanswered this long counts as answered, so a terminal that
// stops answering (or a link that stalls) still gets a frame a second, and
// no more than that piles up.
constexpr std::int64_t ANSWER_GIVE_UP_NS = 1000000000;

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
  // What follows every frame: none when the terminal is not asked.
  Request request = Request::none;
  // Frames sent with a request and not answered yet, and when the oldest of
  // them went out (CLOCK_MONOTONIC).
  int unanswered = 0;
  std::int64_t oldest_sent_ns = 0;
  Encoder encoder;
};

// console_bind (and tests): the writer on fd, nothing known of what the
// terminal shows.
void writer_init(FrameWriter& w, int fd, bool nonblocking, ColourForm form, bool bright_background);
// screen_write, once a frame, and the writer thread between frames with the
// latest frame again. The whole-screen write: finishes a frame taken in part
// if it can, then encodes the frame against what the terminal shows and
// writes what fd takes now; when fd has no room, or the rest of an earlier
// frame is still pending, the frame is dropped (behind is set). Never waits
// (but see nonblocking).
void writer_present(FrameWriter& w, const CharInfo* cells);
// The writer thread, before it waits: the writer owes the terminal bytes
// (the rest of a frame) or a newer frame, and wants to be called again as
// soon as fd has room (or, see writer_awaits_answer, an answer came).
bool writer_behind(const FrameWriter& w);
// The newer frame waits for the terminal's answer, not for room on fd.
bool writer_awaits_answer(const FrameWriter& w);
// The console, once it knows which request the terminal answers (none: it
// answers neither); what was unanswered is forgotten.
void writer_ask(FrameWriter& w, Request request);
// The console, for answers to the writer's request taken out of the input.
void writer_answered(FrameWriter& w, int answers);
// A request unanswered for ANSWER_GIVE_UP_NS counts as answered; the time
// it is due at, 0 when nothing is unanswered.
std::int64_t writer_give_up_at(const FrameWriter& w);
// The console's calls that write other bytes (text lines, settings), first:
// the rest of a frame taken in part goes out, waiting for fd if need be, so
// nothing lands inside its sequences.
void writer_settle(FrameWriter& w);
// The console, when the terminal's contents are unknown (it was given back
// and taken again, the program's screen was entered, or the terminal is not
// the process's to draw on now): the rest of a frame taken in part is
// forgotten, and the answers owed with it (the give-back waited for them),
// and the next frame repaints everything.
void writer_forget(FrameWriter& w);

}  // namespace platform::terminal
