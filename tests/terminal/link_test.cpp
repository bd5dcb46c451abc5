// The flow control between the show and its terminal, in simulated time
// (microseconds here, nanoseconds in the unit): at most two frames go
// unanswered, the second paced by the link the answers tell of; a terminal
// that stops answering still gets a frame every two seconds, and a late
// answer counts for its own request; each held start of an answer is held
// its own 50 ms; the give-back waits for its own request's answer, as long
// as the round trip takes; and frames backed up 50 ms are flushed.
#include "platform/terminal/link.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace platform::terminal {

void PrintTo(Request r, std::ostream* os) {
  *os << (r == Request::status ? "status" : r == Request::attributes ? "attributes" : "none");
}

}  // namespace platform::terminal

namespace {

using namespace platform::terminal;

constexpr std::int64_t US = 1000;
constexpr std::int64_t MS = 1000 * US;
constexpr std::int64_t S = 1000 * MS;

// Bytes from the terminal at now; the bytes left as keys.
std::string read_in(Link& l, const std::string& bytes, std::int64_t now, AnswerScan* scan = nullptr) {
  unsigned char out[512];
  const AnswerScan s = link_take_input(l, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, now);
  if (scan != nullptr) *scan = s;
  return std::string(reinterpret_cast<const char*>(out), s.keys);
}

// What is due by time alone at now; the bytes given up as keys.
std::string due(Link& l, std::int64_t now) {
  unsigned char out[ANSWER_HOLD];
  const std::size_t n = link_take_due(l, out, now);
  return std::string(reinterpret_cast<const char*>(out), n);
}

// A terminal that answers both requests, asked by status: the probe sent at
// now - round_trip, its answers in at now.
void asked_by_status(Link& l, std::int64_t round_trip, std::int64_t now) {
  link_init(l, true);
  link_probe_sent(l, now - round_trip);
  read_in(l, "\x1b[0n\x1b[?62;22c", now);
}

// A frame offered at now: whether it went (sent with bytes bytes).
bool offer(Link& l, std::size_t bytes, std::int64_t now) {
  if (!link_frame_may_go(l, now)) return false;
  link_frame_sent(l, bytes, now);
  return true;
}

std::string status_answers(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\x1b[0n";
  return s;
}

// ---- the frames ---------------------------------------------------------------

// A fast terminal (a frame drawn in a millisecond or two): once the pace is known two frames go
// unanswered, and the third waits for an answer however often it is offered.
TEST(Link, AtMostTwoFramesGoUnanswered) {
  Link l;
  std::int64_t t = 10 * S;
  asked_by_status(l, 1 * MS, t);
  ASSERT_TRUE(offer(l, 4000, t));
  EXPECT_FALSE(offer(l, 4000, t)) << "a second frame went before the link was known";
  t += 2 * MS;
  read_in(l, status_answers(1), t);
  int sent = 0;
  for (int tick = 0; tick < 50; ++tick, t += 24 * MS) sent += offer(l, 4000, t) ? 1 : 0;
  EXPECT_EQ(sent, 2) << "frames went out unanswered beyond two";
  EXPECT_EQ(l.unanswered, 2);
  // The answer, long after: the next goes, paced by what it told.
  read_in(l, status_answers(1), t);
  EXPECT_EQ(l.unanswered, 1);
  t = link_next_frame_at(l) > t ? link_next_frame_at(l) : t;
  EXPECT_TRUE(offer(l, 4000, t)) << "an answer did not free the next frame";
  EXPECT_EQ(l.unanswered, 2);
}

// A link whose round trip is 40 ms and whose pace, learnt from a frame of
// 10,000 bytes answered 200 ms after it went, is 16 us a byte: the second
// of two frames goes as the first will be nearly drawn, half a round trip
// before its last byte arrives, to the microsecond.
TEST(Link, TheSecondFrameIsPacedByTheLearntLink) {
  Link l;
  std::int64_t t = 10 * S;
  asked_by_status(l, 40 * MS, t);
  ASSERT_TRUE(offer(l, 10000, t));
  t += 200 * MS;
  read_in(l, status_answers(1), t);
  EXPECT_DOUBLE_EQ(l.ns_per_byte, 16000.0);
  ASSERT_TRUE(offer(l, 10000, t));
  // Arriving from 20 ms on, 160 ms of bytes, due 20 ms before they are in.
  const std::int64_t second = t + 160 * MS;
  EXPECT_EQ(link_next_frame_at(l), second);
  EXPECT_TRUE(link_frame_held(l, second - 1 * US));
  EXPECT_FALSE(offer(l, 10000, second - 1 * US));
  EXPECT_TRUE(offer(l, 10000, second));
  // Answers owed: the first frame in at t + 180 ms, the second after it,
  // and half a round trip back.
  EXPECT_EQ(link_answered_by(l), t + 180 * MS + 160 * MS + 20 * MS);
}

// A terminal stops answering: the oldest request is given up two seconds
// after it went, so one frame goes every two seconds (frames of a few
// bytes: one at a time), and no sooner.
TEST(Link, ATerminalThatStopsAnsweringStillGetsAFrameEveryTwoSeconds) {
  Link l;
  const std::int64_t start = 10 * S;
  asked_by_status(l, 1 * MS, start);
  std::vector<std::int64_t> went;
  for (std::int64_t t = start; t < start + 9 * S; t += 1 * MS) {
    if (offer(l, 40, t)) went.push_back(t - start);
  }
  const std::vector<std::int64_t> every_two_seconds = {0, 2 * S, 4 * S, 6 * S, 8 * S};
  EXPECT_EQ(went, every_two_seconds);
  EXPECT_EQ(l.given_up, 4);
  EXPECT_EQ(l.shown.owed.load(), 5) << "the given-up requests' answers are still owed";
}

// After a give-up, the answer that comes is the given-up request's (answers
// come in order): it frees no frame; the next answer is the frame's own.
TEST(Link, ALateAnswerCountsForItsOwnRequest) {
  Link l;
  std::int64_t t = 10 * S;
  asked_by_status(l, 1 * MS, t);
  ASSERT_TRUE(offer(l, 40, t));
  t += 2 * S;
  ASSERT_TRUE(offer(l, 40, t)) << "not given up after two seconds";
  EXPECT_EQ(l.given_up, 1);
  EXPECT_EQ(l.unanswered, 1);
  t += 5 * MS;
  read_in(l, status_answers(1), t);
  EXPECT_EQ(l.given_up, 0);
  EXPECT_EQ(l.unanswered, 1) << "the late answer was counted for the later frame";
  EXPECT_FALSE(offer(l, 40, t));
  t += 5 * MS;
  read_in(l, status_answers(1), t);
  EXPECT_EQ(l.unanswered, 0);
  EXPECT_TRUE(offer(l, 40, t));
}

// The probe is out: frames wait for it, one at a time; a terminal that has
// not answered after 200 ms is not asked, and frames go by room alone,
// though a late answer is still listened for.
TEST(Link, ATerminalThatDoesNotAnswerTheProbeIsNotAsked) {
  Link l;
  link_init(l, true);
  EXPECT_TRUE(link_may_probe(l));
  const std::int64_t t = 10 * S;
  link_probe_sent(l, t);
  EXPECT_FALSE(link_may_probe(l));
  EXPECT_TRUE(link_answers_expected(l, t));
  EXPECT_EQ(link_due_ns(l, false, t), t + 200 * MS);
  due(l, t + 200 * MS - 1 * US);
  EXPECT_EQ(l.asking, Asking::probing);
  due(l, t + 200 * MS);
  EXPECT_EQ(l.asking, Asking::silent);
  EXPECT_EQ(l.request, Request::none);
  // Its answer is still listened for, up to two seconds after the probe.
  EXPECT_TRUE(link_answers_expected(l, t + 2 * S - 1 * US));
  EXPECT_FALSE(link_answers_expected(l, t + 2 * S));
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(offer(l, 4000, t + 200 * MS + k * 24 * MS));
  Link elsewhere;
  link_init(elsewhere, false);
  EXPECT_FALSE(link_may_probe(elsewhere)) << "a terminal that is not the input too was asked";
}

// The probe's answer decides the request: status where the terminal
// answers it, else attributes (st); its time is the round trip. An answer
// after the probe was given up still turns the asking on, and tells the
// round trip as truly: it came that long after the probe.
TEST(Link, TheProbesAnswerTellsTheRequestAndTheRoundTrip) {
  struct Row {
    const char* name;
    std::string answer;
    std::int64_t after;
    Request request;
  };
  const Row rows[] = {
      {"both answered", "\x1b[0n\x1b[?62;22c", 30 * MS, Request::status},
      {"attributes only", "\x1b[?62;22c", 30 * MS, Request::attributes},
      {"both answered after the give-up", "\x1b[0n\x1b[?62;22c", 450 * MS, Request::status},
      {"attributes only after the give-up", "\x1b[?62;22c", 900 * MS, Request::attributes},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Link l;
    link_init(l, true);
    const std::int64_t t = 10 * S;
    link_probe_sent(l, t);
    if (r.after >= PROBE_WAIT_NS) due(l, t + PROBE_WAIT_NS);
    EXPECT_EQ(read_in(l, r.answer, t + r.after), "");
    EXPECT_EQ(l.asking, Asking::answering);
    EXPECT_EQ(l.request, r.request);
    EXPECT_EQ(l.round_trip_ns, r.after);
    EXPECT_EQ(l.shown.round_trip_ns.load(), r.after);
  }
}

// ---- the input ------------------------------------------------------------------

// Each start of an answer is held its own 50 ms. The probe's two answers
// cut so that the read ending the first begins the second, 35 ms apart: the
// second start is not given up 50 ms after the first began. An Escape key
// alone is given up 50 ms after it came.
TEST(Link, EachHeldStartOfAnAnswerIsHeldItsOwnFiftyMilliseconds) {
  Link l;
  link_init(l, true);
  const std::int64_t t = 10 * S;
  link_probe_sent(l, t);
  EXPECT_EQ(read_in(l, "\x1b[0", t + 1 * MS), "");
  EXPECT_EQ(link_due_ns(l, false, t + 1 * MS), t + 51 * MS);
  AnswerScan scan;
  EXPECT_EQ(read_in(l, "n\x1b[?", t + 36 * MS, &scan), "");
  EXPECT_EQ(scan.status, 1);
  EXPECT_EQ(link_due_ns(l, false, t + 36 * MS), t + 86 * MS) << "the second start kept the first one's hold";
  EXPECT_EQ(due(l, t + 60 * MS), "") << "the second start was given up as keys";
  EXPECT_EQ(read_in(l, "1;2c", t + 71 * MS, &scan), "");
  EXPECT_EQ(scan.attributes, 1);
  // A start that grows over reads keeps its time.
  Link keys;
  link_init(keys, true);
  link_probe_sent(keys, t);
  EXPECT_EQ(read_in(keys, "\x1b", t + 2 * MS), "");
  EXPECT_EQ(read_in(keys, "[", t + 30 * MS), "");
  EXPECT_EQ(due(keys, t + 52 * MS - 1 * US), "");
  EXPECT_EQ(due(keys, t + 52 * MS), "\x1b[") << "a held start was not given up 50 ms after it began";
}

// ---- the give-back -----------------------------------------------------------------

AnswerScan answers(int status, int attributes) {
  AnswerScan s;
  s.status = status;
  s.attributes = attributes;
  return s;
}

// The give-back asks last and waits for that request's own answer: while
// the probe is out, after the probe's answers (attributes after them when
// the frames carry status), or after all the frames' when it is of their
// kind; nothing when nothing is owed.
TEST(Link, TheGiveBackWaitsForItsOwnRequestsAnswer) {
  struct Row {
    const char* name;
    void (*state)(Link&, std::int64_t t);
    Request fence;
    std::vector<AnswerScan> reads;  // the last one ends the wait
  };
  const Row rows[] = {
      {"nothing owed", [](Link& l, std::int64_t t) { asked_by_status(l, 1 * MS, t); }, Request::none, {}},
      {"the probe out",
       [](Link& l, std::int64_t t) {
         link_init(l, true);
         link_probe_sent(l, t);
       },
       Request::attributes,
       {answers(1, 1), answers(0, 1)}},
      {"the probe's status answer in, its attributes answer to come",
       [](Link& l, std::int64_t t) {
         link_init(l, true);
         link_probe_sent(l, t);
         read_in(l, "\x1b[0n", t + 1 * MS);
       },
       Request::attributes,
       {answers(0, 1), answers(0, 1)}},
      {"frames by status",
       [](Link& l, std::int64_t t) {
         asked_by_status(l, 1 * MS, t);
         offer(l, 40, t);
       },
       Request::attributes,
       {answers(1, 0), answers(0, 1)}},
      {"frames by attributes, two owed",
       [](Link& l, std::int64_t t) {
         link_init(l, true);
         link_probe_sent(l, t - 1 * MS);
         read_in(l, "\x1b[?62;22c", t);
         offer(l, 4000, t);
         read_in(l, "\x1b[?62;22c", t + 3 * MS);
         offer(l, 4000, t + 3 * MS);
         offer(l, 4000, t + 5 * MS);
       },
       Request::attributes,
       {answers(0, 1), answers(0, 1), answers(0, 1)}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Link l;
    const std::int64_t t = 10 * S;
    r.state(l, t);
    const AwaitPlan p = link_await_plan(l.shown, t + 10 * MS, t + 1 * S);
    EXPECT_EQ(p.fence, r.fence);
    AwaitCount c;
    for (std::size_t i = 0; i < r.reads.size(); ++i) {
      const bool last = i + 1 == r.reads.size();
      EXPECT_EQ(await_take(p, c, r.reads[i], t + 11 * MS), last) << "read " << i;
    }
  }
}

// The give-back's request is answered a round trip after it goes at the
// soonest: its wait lasts that long and a little more, on a link known to
// be slow (450 ms, told by the probe's late answer), and never past the
// give-back's deadline; on a fast link 300 ms at most.
TEST(Link, TheGiveBacksWaitLastsTheRoundTrip) {
  struct Row {
    const char* name;
    std::int64_t round_trip;
    std::int64_t deadline_after;
    std::int64_t end_after;
  };
  const Row rows[] = {
      {"fast link", 1 * MS, 1 * S, 300 * MS},
      {"a link of 450 ms", 450 * MS, 1 * S, 550 * MS},
      {"a link of 900 ms, cut at the deadline", 900 * MS, 950 * MS, 950 * MS},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Link l;
    link_init(l, true);
    const std::int64_t t = 10 * S;
    link_probe_sent(l, t);
    if (r.round_trip >= PROBE_WAIT_NS) due(l, t + PROBE_WAIT_NS);
    read_in(l, "\x1b[0n\x1b[?62;22c", t + r.round_trip);
    // Frames of a few bytes, one an answer; the key comes a second after the
    // last went.
    const std::int64_t frame = t + r.round_trip + 1 * MS;
    ASSERT_TRUE(offer(l, 40, frame));
    const std::int64_t key = frame + 1 * S;
    const AwaitPlan p = link_await_plan(l.shown, key, key + r.deadline_after);
    EXPECT_EQ(p.fence, Request::attributes);
    EXPECT_EQ(p.end_ns - key, r.end_after);
  }
}

// Once an answer of the frames' kind came, 30 ms without another ends the
// wait where the last request cannot be told from the frames'.
TEST(Link, TheGiveBacksWaitEndsQuietlyWhereItsAnswerCannotBeToldApart) {
  Link l;
  const std::int64_t t = 10 * S;
  link_init(l, true);
  link_probe_sent(l, t - 1 * MS);
  read_in(l, "\x1b[?62;22c", t);
  offer(l, 40, t);
  const AwaitPlan p = link_await_plan(l.shown, t + 1 * MS, t + 1 * S);
  EXPECT_FALSE(p.exact);
  AwaitCount c;
  EXPECT_EQ(await_until(p, c), p.end_ns);
  EXPECT_FALSE(await_take(p, c, answers(0, 1), t + 5 * MS));
  EXPECT_EQ(await_until(p, c), t + 35 * MS);
}

// Frames backed up for 50 ms mean a slow terminal: what is queued for it is
// dropped before the give-back. Not sooner, and not once they caught up.
TEST(Link, FramesBackedUpFiftyMillisecondsAreFlushedAtTheGiveBack) {
  Link l;
  link_init(l, true);
  const std::int64_t t = 10 * S;
  EXPECT_FALSE(link_flush_queued(l.shown, t));
  link_backlog(l, true, t);
  link_backlog(l, true, t + 30 * MS);
  EXPECT_FALSE(link_flush_queued(l.shown, t + 50 * MS - 1 * US));
  EXPECT_TRUE(link_flush_queued(l.shown, t + 50 * MS));
  link_backlog(l, false, t + 60 * MS);
  EXPECT_FALSE(link_flush_queued(l.shown, t + 200 * MS));
  link_backlog(l, true, t + 300 * MS);
  EXPECT_FALSE(link_flush_queued(l.shown, t + 349 * MS));
  EXPECT_TRUE(link_flush_queued(l.shown, t + 350 * MS));
}

}  // namespace
