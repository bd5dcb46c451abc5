// platform/terminal/link: the flow control between the show and a terminal
// at the end of a link of unknown speed, as one unit with the time passed in
// (nanoseconds of a monotonic clock), so that its rules are tested without a
// clock or a terminal. Pure: no system call.
//
// Asking the terminal. Once raw keys are applied on a terminal that is both
// the program's input and its output, the console sends the probe (answers.h)
// and tells the link (link_probe_sent); the probe's answer decides the
// request that follows every frame. A terminal that answers neither within
// PROBE_WAIT_NS is not asked again, and frames go by room on the terminal
// alone, as on a pipe; an answer that comes later still turns the asking on.
//
// The frames. "Room on fd" says only that the pty, or the socket of an SSH
// session, takes bytes, not that the terminal has drawn them; over SSH
// megabytes are taken long before they are shown. The answers say what the
// terminal has read, so at most MAX_UNANSWERED frames go out unanswered:
// while that many are, a frame is dropped before it is encoded, and the
// second of two goes only as the first is nearly drawn, by the link's pace
// the answers tell. So the picture stays within two frames of the show on
// any link.
//
// The input. The console reads the terminal and passes the bytes through
// link_take_input, which takes the answers out before the keys are looked
// for; bytes that may be the start of an answer are held back while answers
// are awaited, each start for HOLD_NS at most from when it came (an Escape
// key alone looks like one).
//
// The give-back. Whatever the signal handlers need is published in
// Link::shown, lock-free atomics they read without the console's lock, by
// one routine of this unit, which every call here that changes it ends with. From that snapshot
// link_await_plan says which request the give-back asks last and how long it
// waits for that request's own answer, await_take counts the answers as they
// come, and link_flush_queued says whether frames queued for a slow terminal
// are dropped first.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/terminal/answers.h"

namespace platform::terminal {

// Frames the terminal may have to draw before the writer hears of it: two,
// so that the link carries the next frame while the terminal's answer to
// the one before comes back.
constexpr int MAX_UNANSWERED = 2;
// A request unanswered this long no longer holds frames back, so a terminal
// that stops answering (or a link that stalls) still gets a frame every two
// seconds, and no more than that piles up. Its answer is still awaited: it
// comes before the others', and must not count for a later frame.
constexpr std::int64_t ANSWER_GIVE_UP_NS = 2'000'000'000;
// Given-up requests whose answers are still awaited, at most.
constexpr int MAX_GIVEN_UP = 8;
// Frames this large tell the link's pace by the time they take.
constexpr std::size_t LEARN_BYTES = 512;
// The probe's answer is awaited this long before the terminal counts as one
// that does not answer.
constexpr std::int64_t PROBE_WAIT_NS = 200'000'000;
// The start of an answer is held back this long for the rest to come.
constexpr std::int64_t HOLD_NS = 50'000'000;
// The give-back waits this long at most for the answers owed, unless the
// link is known to take longer (then until they are due, and this much more).
constexpr std::int64_t AWAIT_NS = 300'000'000;
constexpr std::int64_t AWAIT_SLACK_NS = 100'000'000;
// Once an answer came, this long without another ends that wait when the
// last request cannot be told from the others (see AwaitPlan).
constexpr std::int64_t QUIET_NS = 30'000'000;
// Frames backed up this long mean a slow terminal, not one that is a moment
// late with a big frame (the first of the show is 57 KB).
constexpr std::int64_t BACKLOG_NS = 50'000'000;

enum class Asking : std::uint8_t { not_yet, probing, answering, silent };

// What the give-back reads, from the signal handlers too.
struct LinkSnapshot {
  // Requests owed an answer (the probe's counts as one).
  std::atomic<int> owed{0};
  // The request to ask last (a Request), and how many answers of its kind
  // come before its own.
  std::atomic<int> fence{0};
  std::atomic<int> fence_ahead{0};
  // Whether fence_ahead is known for sure (the last request is of another
  // kind than the frames'), or its answer cannot be told from theirs.
  std::atomic<int> fence_exact{0};
  // Until when the probe's attributes answer is still awaited after its
  // status answer (0: it is not).
  std::atomic<std::int64_t> probe_tail_until_ns{0};
  // When the answers owed should all be in, by what the link is known to be
  // (0: not known), and the round trip learnt.
  std::atomic<std::int64_t> due_ns{0};
  std::atomic<std::int64_t> round_trip_ns{0};
  // Since when frames have been backed up (0: they are not): the rest of one
  // is pending, or the last was dropped (no room, or waiting for an answer).
  std::atomic<std::int64_t> backlog_since_ns{0};
};

struct Link {
  bool can_ask = false;  // input and output are one terminal
  Asking asking = Asking::not_yet;
  // What follows every frame: none when the terminal is not asked.
  Request request = Request::none;
  std::int64_t probe_sent_ns = 0;
  bool answers_attributes = false;  // the terminal answered an attributes request
  // The probe's attributes answer, after its status answer, is awaited until
  // then (a terminal that answers only the status request sends none).
  std::int64_t probe_tail_until_ns = 0;
  // Frames sent with a request and not answered yet (the probe among them
  // while it is out), with when each went and its size, oldest first.
  int unanswered = 0;
  struct Sent {
    std::int64_t at_ns;
    std::size_t bytes;
  } sent[MAX_UNANSWERED] = {};
  // Requests given up on (ANSWER_GIVE_UP_NS) whose answers are yet to come.
  int given_up = 0;
  // The link, as the answers tell of it: the time from a request to its
  // answer with nothing ahead of it, the time a byte takes (0: not known
  // yet), and when the last answered frame was done arriving.
  std::int64_t round_trip_ns = 0;
  double ns_per_byte = 0;
  std::int64_t last_arrival_ns = 0;
  // The start of an answer held back, and since when.
  AnswerFilter filter;
  std::int64_t held_since_ns = 0;
  std::int64_t backlog_since_ns = 0;
  LinkSnapshot shown;
};

// ---- the console's calls, with its lock held ---------------------------------

// console_bind: nothing asked or read yet; can_ask when the input and the
// output are one terminal.
void link_init(Link& l, bool can_ask);
// The probe may be sent now (once, on a terminal that can be asked).
bool link_may_probe(const Link& l);
// The console sent the probe at now: frames wait for its answer, one at a
// time, until it comes or PROBE_WAIT_NS has gone by.
void link_probe_sent(Link& l, std::int64_t now);
// Bytes read from the terminal at now: the answers taken out and counted,
// the rest (AnswerScan::keys bytes) to out, which has room for count +
// ANSWER_HOLD bytes; the start of an answer cut off at the end is held.
AnswerScan link_take_input(Link& l, const unsigned char* in, std::size_t count, unsigned char* out,
                           std::int64_t now);
// What is due by time alone at now: the probe given up, and the held start
// of an answer given up as keys (to out, ANSWER_HOLD bytes of room; the
// count is returned) once its HOLD_NS are over or no answer is awaited.
std::size_t link_take_due(Link& l, unsigned char* out, std::int64_t now);
// Answers are awaited: the input is worth waiting for.
bool link_answers_expected(const Link& l, std::int64_t now);
// The earliest moment something is due by time alone (the probe given up,
// a held start given up, a held frame let go), 0 for never. frame_pending:
// the rest of a frame is still going out (frames wait for it, not for an
// answer).
std::int64_t link_due_ns(const Link& l, bool frame_pending, std::int64_t now);
// The terminal was given back and taken again: what was held is stale.
void link_resumed(Link& l);

// ---- the frames, through the frame writer -------------------------------------

// A frame may be encoded and sent at now; a request unanswered for
// ANSWER_GIVE_UP_NS is given up here (it stops holding frames back; its
// answer, still to come, is not counted for a later frame).
bool link_frame_may_go(Link& l, std::int64_t now);
// A frame of bytes bytes went (or began to go) at now, with the request.
void link_frame_sent(Link& l, std::size_t bytes, std::int64_t now);
// When a frame held back may go without a further answer: the second of
// two unanswered once the first is nearly drawn, or a request given up on;
// 0 when one may go now.
std::int64_t link_next_frame_at(const Link& l);
// The newer frame waits for the terminal's answer (or link_next_frame_at).
bool link_frame_held(const Link& l, std::int64_t now);
// When the answers to every frame sent should be in, as far as the link is
// known; 0 when none is owed (or the probe is out).
std::int64_t link_answered_by(const Link& l);
// The terminal's contents are unknown (given back and taken again): the
// answers owed with the frames are forgotten (the give-back waited for them).
void link_forget(Link& l);
// After a frame was sent or dropped, or the rest of one went: whether frames
// are backed up now.
void link_backlog(Link& l, bool backed_up, std::int64_t now);

// ---- the give-back, from the snapshot (async-signal-safe) --------------------

// How the give-back waits for the answers owed: the request it asks last,
// until when, and when that request's own answer is in.
struct AwaitPlan {
  Request fence = Request::none;  // none: nothing owed, nothing asked
  std::int64_t end_ns = 0;
  int ahead = 0;       // answers of the fence's kind before its own
  bool exact = false;  // else QUIET_NS without a further answer ends it too
};
// The plan at now, never past deadline_ns.
AwaitPlan link_await_plan(const LinkSnapshot& s, std::int64_t now, std::int64_t deadline_ns);

// The answers read during the give-back's wait.
struct AwaitCount {
  int seen = 0;  // answers of the fence's kind
  std::int64_t last_ns = 0;
};
// Counts an answer scan read at now; true once the fence's own answer is in.
bool await_take(const AwaitPlan& p, AwaitCount& c, const AnswerScan& scan, std::int64_t now);
// Until when the wait goes on, as things stand.
std::int64_t await_until(const AwaitPlan& p, const AwaitCount& c);

// Frames still queued for a slow terminal are dropped before the give-back
// goes out: frames have been backed up for BACKLOG_NS or more at now.
bool link_flush_queued(const LinkSnapshot& s, std::int64_t now);

}  // namespace platform::terminal
