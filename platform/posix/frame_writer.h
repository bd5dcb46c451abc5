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
// a frame is dropped before it is encoded, and the second of two goes only
// as the first is nearly drawn, by the link's pace the answers tell. "Room on fd" says only that the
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
#include "platform/terminal/answers.h"
#include "platform/terminal/encoder.h"

namespace platform::terminal {

// Frames the terminal may have to draw before the writer hears of it: two,
// so that the link carries the next frame while the terminal's answer to
// the one before comes back.
constexpr int MAX_UNANSWERED = 2;
// A request unanswered this long no longer holds frames back, so a terminal
// that stops answering (or a link that stalls) still gets a frame every two
// seconds, and no more than that piles up. Its answer is still awaited: it
// comes before the others', and must not count for a later frame.
constexpr std::int64_t ANSWER_GIVE_UP_NS = 2000000000;
// Given-up requests whose answers are still awaited, at most.
constexpr int MAX_GIVEN_UP = 8;
// Frames this large tell the link's pace by the time they take.
constexpr std::size_t LEARN_BYTES = 512;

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
  // The console's probe is out, its answer awaited (it counts as a frame).
  bool probing = false;
  // Frames sent with a request and not answered yet, with when each went
  // and its size.
  int unanswered = 0;
  struct Sent {
    std::int64_t at_ns;  // CLOCK_MONOTONIC
    std::size_t bytes;
  } sent[MAX_UNANSWERED] = {};  // the unanswered frames, oldest first
  // Requests given up on (ANSWER_GIVE_UP_NS) whose answers are yet to come.
  int given_up = 0;
  // The link, as the answers tell of it: the time from a request to its
  // answer with nothing ahead of it, the time a byte takes (0: not known
  // yet), and when the last answered frame was done arriving.
  std::int64_t round_trip_ns = 0;
  double ns_per_byte = 0;
  std::int64_t last_arrival_ns = 0;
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
// The newer frame waits for the terminal's answer (or writer_next_frame_at),
// not for room on fd.
bool writer_awaits_answer(const FrameWriter& w);
// The console, when it has sent the probe: frames wait for its answer,
// until writer_ask (which the console calls after PROBE_WAIT at the latest).
void writer_probe(FrameWriter& w);
// The console, once it knows which request the terminal answers (none: it
// answers neither) and how long the probe's answer took (the round trip);
// what was unanswered is forgotten.
void writer_ask(FrameWriter& w, Request request, std::int64_t round_trip_ns);
// The console, for answers to the writer's request taken out of the input.
void writer_answered(FrameWriter& w, int answers);
// When a frame held back may go without a further answer (CLOCK_MONOTONIC):
// the second of two unanswered once the first is nearly drawn, or a request
// given up on; 0 when one may go now.
std::int64_t writer_next_frame_at(const FrameWriter& w);
// When the answers to every frame sent should be in, as far as the link is
// known (CLOCK_MONOTONIC); 0 when none is owed.
std::int64_t writer_answered_by(const FrameWriter& w);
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
