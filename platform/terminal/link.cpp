// The flow control between the show and its terminal. See link.h.
#include "platform/terminal/link.h"

namespace platform::terminal {

namespace {

// What the give-back needs to know, for the signal handlers: the one place
// the snapshot is written, at the end of every call that changes it.
void publish(Link& l) {
  // While probing, the probe counts among the unanswered.
  l.shown.owed.store(l.unanswered + l.given_up);
  Request fence = l.request;
  int ahead = l.unanswered + l.given_up;
  bool exact = false;
  if (l.asking == Asking::probing) {
    // The probe's own attributes answer comes first, then the fence's.
    fence = Request::attributes;
    ahead = 1;
    exact = true;
  } else if (l.request == Request::status && l.answers_attributes) {
    // The frames' answers are of the other kind.
    fence = Request::attributes;
    ahead = 0;
    exact = true;
  }
  l.shown.fence.store(static_cast<int>(fence));
  l.shown.fence_ahead.store(ahead);
  l.shown.fence_exact.store(exact ? 1 : 0);
  const bool tail = l.request == Request::status && !l.answers_attributes;
  l.shown.probe_tail_until_ns.store(tail ? l.probe_tail_until_ns : 0);
  l.shown.due_ns.store(link_answered_by(l));
  l.shown.round_trip_ns.store(l.round_trip_ns);
  l.shown.backlog_since_ns.store(l.backlog_since_ns);
}

// The terminal answers request (none: neither), the probe's answer having
// taken round_trip_ns; what was unanswered is forgotten.
void ask(Link& l, Request request, std::int64_t round_trip_ns) {
  l.request = request;
  l.unanswered = 0;
  l.given_up = 0;
  l.round_trip_ns = round_trip_ns;
  l.ns_per_byte = 0;
  l.last_arrival_ns = 0;
}

// A frame with its request (or the probe) is on its way.
void asked(Link& l, std::size_t bytes, std::int64_t now) {
  if (l.unanswered < MAX_UNANSWERED) l.sent[l.unanswered] = {now, bytes};
  ++l.unanswered;
}

// The oldest unanswered frame leaves the list (answered, or given up).
void drop_oldest(Link& l) {
  for (int i = 1; i < MAX_UNANSWERED; ++i) l.sent[i - 1] = l.sent[i];
  --l.unanswered;
}

// When a frame began to reach the terminal: half a round trip after it
// went, or when the frame before it was done arriving, whichever is later.
std::int64_t arrival_start_ns(const Link& l, const Link::Sent& frame, std::int64_t before_done_ns) {
  const std::int64_t start = frame.at_ns + l.round_trip_ns / 2;
  return before_done_ns > start ? before_done_ns : start;
}

// When a frame will have reached the terminal whole: from its start, its
// bytes' time.
std::int64_t arrival_ns(const Link& l, const Link::Sent& frame, std::int64_t before_done_ns) {
  return arrival_start_ns(l, frame, before_done_ns) +
         static_cast<std::int64_t>(l.ns_per_byte * static_cast<double>(frame.bytes));
}

// Answers to the frames' request came at now.
void answered(Link& l, int answers, std::int64_t now) {
  // Answers come in order: the given-up requests, the oldest, are answered
  // first.
  const int late = answers < l.given_up ? answers : l.given_up;
  l.given_up -= late;
  answers -= late;
  for (; answers > 0 && l.unanswered > 0; --answers) {
    // The frame was done arriving half a round trip ago; from its bytes and
    // the time they took the link's pace is learnt (frames of a few bytes
    // tell only of the round trip). Each frame's figure counts a quarter:
    // a link that changes speed is followed within a few frames (nine
    // tenths of the change after eight), while one frame held up on the
    // way (a burst of other traffic, a terminal busy drawing) moves the
    // pace only a little, and the second frame of two is not sent early or
    // late by much on its account.
    const Link::Sent& oldest = l.sent[0];
    const std::int64_t arrived = now - l.round_trip_ns / 2;
    const std::int64_t start = arrival_start_ns(l, oldest, l.last_arrival_ns);
    if (oldest.bytes >= LEARN_BYTES && arrived > start) {
      const double pace = static_cast<double>(arrived - start) / static_cast<double>(oldest.bytes);
      l.ns_per_byte = l.ns_per_byte <= 0 ? pace : 0.75 * l.ns_per_byte + 0.25 * pace;
    }
    l.last_arrival_ns = arrived;
    drop_oldest(l);
  }
}

void on_answers(Link& l, const AnswerScan& scan, std::int64_t now) {
  if (scan.attributes > 0) l.answers_attributes = true;
  if (scan.status + scan.attributes == 0) return;
  if (l.asking == Asking::probing || l.asking == Asking::silent) {
    // The answer came that long after the probe, given up on or not: the
    // round trip (what the give-back's wait is measured by). One later than
    // a give-up tells of a stop on the way, not of the link.
    std::int64_t round_trip = now - l.probe_sent_ns;
    if (round_trip > ANSWER_GIVE_UP_NS) round_trip = ANSWER_GIVE_UP_NS;
    ask(l, scan.status > 0 ? Request::status : Request::attributes, round_trip);
    l.asking = Asking::answering;
    if (scan.attributes == 0) l.probe_tail_until_ns = now + PROBE_WAIT_NS;
  } else if (l.asking == Asking::answering) {
    answered(l, l.request == Request::status ? scan.status : scan.attributes, now);
  }
}

}  // namespace

// ---- the console's calls ------------------------------------------------------

void link_init(Link& l, bool can_ask) {
  l.can_ask = can_ask;
  l.asking = Asking::not_yet;
  ask(l, Request::none, 0);
  l.answers_attributes = false;
  l.probe_tail_until_ns = 0;
  l.filter.held_count = 0;
  l.backlog_since_ns = 0;
  publish(l);
}

bool link_may_probe(const Link& l) { return l.can_ask && l.asking == Asking::not_yet; }

void link_probe_sent(Link& l, std::int64_t now) {
  l.asking = Asking::probing;
  l.probe_sent_ns = now;
  ask(l, Request::none, 0);
  asked(l, 0, now);
  publish(l);
}

bool link_answers_expected(const Link& l, std::int64_t now) {
  // The probe given up on is still listened for a while, as a given-up
  // frame's request is: its answer is read as soon as it comes, so the round
  // trip it tells is the link's, not the time until the next key poll.
  const bool probe_late = l.asking == Asking::silent && now - l.probe_sent_ns < ANSWER_GIVE_UP_NS;
  return l.asking == Asking::probing || probe_late || l.unanswered > 0 || l.given_up > 0 ||
         (l.probe_tail_until_ns > 0 && !l.answers_attributes && now < l.probe_tail_until_ns);
}

AnswerScan link_take_input(Link& l, const unsigned char* in, std::size_t count, unsigned char* out,
                           std::int64_t now) {
  const std::size_t held_before = l.filter.held_count;
  const AnswerScan scan = take_answers(l.filter, in, count, out, link_answers_expected(l, now));
  // Each start is held from when it came: the one held before, grown by
  // these bytes, keeps its time; one that begins here (also right after an
  // answer the same read completed) has its own.
  const bool same_start = held_before > 0 && l.filter.held_count == held_before + count;
  if (l.filter.held_count > 0 && !same_start) l.held_since_ns = now;
  on_answers(l, scan, now);
  publish(l);
  return scan;
}

std::size_t link_take_due(Link& l, unsigned char* out, std::int64_t now) {
  if (l.asking == Asking::probing && now - l.probe_sent_ns >= PROBE_WAIT_NS) {
    l.asking = Asking::silent;
    ask(l, Request::none, 0);
  }
  std::size_t keys = 0;
  if (l.filter.held_count > 0 && !(link_answers_expected(l, now) && now - l.held_since_ns < HOLD_NS)) {
    keys = take_answers(l.filter, nullptr, 0, out, false).keys;
  }
  publish(l);
  return keys;
}

std::int64_t link_due_ns(const Link& l, bool frame_pending, std::int64_t now) {
  std::int64_t due = 0;
  auto sooner = [&due](std::int64_t t) {
    if (t > 0 && (due == 0 || t < due)) due = t;
  };
  if (l.asking == Asking::probing) sooner(l.probe_sent_ns + PROBE_WAIT_NS);
  if (l.filter.held_count > 0) sooner(l.held_since_ns + HOLD_NS);
  if (!frame_pending && link_frame_held(l, now)) sooner(link_next_frame_at(l));
  return due;
}

void link_resumed(Link& l) {
  l.filter.held_count = 0;
  publish(l);
}

// ---- the frames -------------------------------------------------------------------

// The second of two goes so that it begins to arrive as the first is done:
// the link stays busy, and no frame waits behind another longer than it
// must (on a fast link that is at once). MAX_UNANSWERED wait for an answer,
// the oldest no longer than ANSWER_GIVE_UP_NS.
std::int64_t link_next_frame_at(const Link& l) {
  const bool probing = l.asking == Asking::probing;
  if ((l.request == Request::none && !probing) || l.unanswered == 0) return 0;
  const std::int64_t give_up = l.sent[0].at_ns + ANSWER_GIVE_UP_NS;
  // While the probe is out, and until a frame has told the link's pace, one
  // at a time: a frame sent blind to a slow link waits behind the first.
  if (l.unanswered >= MAX_UNANSWERED || probing || l.ns_per_byte <= 0) return give_up;
  const std::int64_t due = arrival_ns(l, l.sent[0], l.last_arrival_ns) - l.round_trip_ns / 2;
  return due < give_up ? due : give_up;
}

bool link_frame_held(const Link& l, std::int64_t now) { return link_next_frame_at(l) > now; }

bool link_frame_may_go(Link& l, std::int64_t now) {
  const std::int64_t at = link_next_frame_at(l);
  if (at == 0) return true;
  if (now < at) return false;
  if (now - l.sent[0].at_ns >= ANSWER_GIVE_UP_NS) {
    drop_oldest(l);
    if (l.given_up < MAX_GIVEN_UP) ++l.given_up;
    publish(l);
  }
  return true;
}

void link_frame_sent(Link& l, std::size_t bytes, std::int64_t now) {
  if (l.request == Request::none) return;
  asked(l, bytes, now);
  publish(l);
}

std::int64_t link_answered_by(const Link& l) {
  if (l.unanswered == 0 || l.asking == Asking::probing) return 0;
  std::int64_t done = l.last_arrival_ns;
  for (int i = 0; i < l.unanswered && i < MAX_UNANSWERED; ++i) done = arrival_ns(l, l.sent[i], done);
  return done + l.round_trip_ns / 2;
}

void link_forget(Link& l) {
  l.unanswered = 0;
  l.given_up = 0;
  publish(l);
}

void link_backlog(Link& l, bool backed_up, std::int64_t now) {
  if (!backed_up) {
    l.backlog_since_ns = 0;
  } else if (l.backlog_since_ns == 0) {
    l.backlog_since_ns = now;
  }
  publish(l);
}

// ---- the give-back ---------------------------------------------------------------

AwaitPlan link_await_plan(const LinkSnapshot& s, std::int64_t now, std::int64_t deadline_ns) {
  AwaitPlan p;
  int owed = s.owed.load();
  auto fence = static_cast<Request>(s.fence.load());
  p.ahead = s.fence_ahead.load();
  p.exact = s.fence_exact.load() != 0;
  if (now < s.probe_tail_until_ns.load()) {
    // The probe's status answer is in and its attributes answer still to
    // come: it is owed too, and comes before the fence's.
    ++owed;
    fence = Request::attributes;
    p.ahead = 1;
    p.exact = true;
  }
  if (owed <= 0 || fence == Request::none) return p;
  p.fence = fence;
  // The fence's own answer comes a round trip after it goes at the soonest,
  // and after the answers owed. The wait lasts until then and a little
  // more, or AWAIT_NS where the link is fast, but never past the
  // give-back's deadline.
  std::int64_t due = s.due_ns.load();
  const std::int64_t fence_due = now + s.round_trip_ns.load();
  if (fence_due > due) due = fence_due;
  p.end_ns = now + AWAIT_NS;
  if (due + AWAIT_SLACK_NS > p.end_ns) p.end_ns = due + AWAIT_SLACK_NS;
  if (p.end_ns > deadline_ns) p.end_ns = deadline_ns;
  return p;
}

bool await_take(const AwaitPlan& p, AwaitCount& c, const AnswerScan& scan, std::int64_t now) {
  const int of_fence = p.fence == Request::status ? scan.status : scan.attributes;
  if (of_fence == 0) return false;
  c.seen += of_fence;
  c.last_ns = now;
  return c.seen > p.ahead;
}

std::int64_t await_until(const AwaitPlan& p, const AwaitCount& c) {
  if (!p.exact && c.seen > 0 && c.last_ns + QUIET_NS < p.end_ns) return c.last_ns + QUIET_NS;
  return p.end_ns;
}

bool link_flush_queued(const LinkSnapshot& s, std::int64_t now) {
  const std::int64_t since = s.backlog_since_ns.load();
  return since > 0 && now - since >= BACKLOG_NS;
}

}  // namespace platform::terminal
