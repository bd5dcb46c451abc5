// platform/posix/input: what the terminal sends the program: key presses,
// and the answers to the frame writer's requests, which are taken out
// before the keys are looked for (answers.h).
//
// Asking the terminal: once raw keys are applied on a terminal that is both
// the program's input and its output, the probe asks which request it
// answers. Its answer decides the request that follows every frame; a
// terminal that answers neither within PROBE_WAIT_NS is not asked again,
// and frames go by room on the terminal alone, as on a pipe. An answer that
// comes later still turns the asking on. Bytes that may be the start of an
// answer are held back while answers are awaited, for HOLD_NS at most: an
// Escape key alone looks like one.
//
// The give-back waits, a short bounded time, for the answers still owed
// (await_answers), so that none reaches the shell after the program.
//
// The program's calls and the writer thread both read the input, with the
// console's lock held; the signal handlers only through await_answers.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

#include "platform/console.h"
#include "platform/terminal/answers.h"
#include "platform/terminal/keys.h"
#include "platform/posix/posix.h"
#include "platform/ticks.h"

namespace platform {

namespace posix {

std::atomic<int> answers_owed{0};
std::atomic<int> fence_request{0};
std::atomic<int> fence_after_all{0};
std::atomic<std::int64_t> answers_due_ns{0};
std::atomic<std::int64_t> output_backlog_since_ns{0};

namespace {

using terminal::Request;

// The probe's answer is awaited this long before the terminal counts as
// one that does not answer.
constexpr std::int64_t PROBE_WAIT_NS = 200000000;
// The start of an answer is held back this long for the rest to come.
constexpr std::int64_t HOLD_NS = 50000000;
// The give-back waits this long at most for the answers owed, unless the
// link is known to take longer (then until they are due, and this much more).
constexpr std::int64_t AWAIT_NS = 300000000;
constexpr std::int64_t AWAIT_SLACK_NS = 100000000;
// Once an answer came, this long without another ends that wait when the
// last request cannot be told from the others (same_kind_quiet).
constexpr std::int64_t QUIET_NS = 30000000;

enum class Asking { not_yet, probing, answering, silent };

terminal::KeyQueue keys;
terminal::AnswerFilter filter;
std::int64_t held_since_ns = 0;

bool can_ask = false;  // input and output are one terminal
Asking asking = Asking::not_yet;
std::int64_t probe_sent_ns = 0;
bool answers_attributes = false;  // the terminal answered an attributes request
// The probe's attributes answer, after its status answer, is awaited until
// then (a terminal that answers only the status request sends none).
std::int64_t probe_tail_until_ns = 0;

bool answers_expected() {
  return asking == Asking::probing || frame_writer.unanswered > 0 || frame_writer.given_up > 0 ||
         (probe_tail_until_ns > 0 && !answers_attributes && monotonic_ns() < probe_tail_until_ns);
}

}  // namespace

// What the give-back needs to know, for the handlers too.
void publish_answers() {
  // While probing, the writer counts the probe among its unanswered.
  answers_owed.store(frame_writer.unanswered + frame_writer.given_up);
  Request fence = frame_writer.request;
  bool after_all = false;
  if (asking == Asking::probing) {
    fence = Request::attributes;  // the probe's own last answer
    after_all = true;
  } else if (frame_writer.request == Request::status && answers_attributes) {
    fence = Request::attributes;
    after_all = true;
  }
  fence_request.store(static_cast<int>(fence));
  fence_after_all.store(after_all ? 1 : 0);
  answers_due_ns.store(terminal::writer_answered_by(frame_writer));
  if (frame_writer.pending_size == 0 && !frame_writer.behind) {
    output_backlog_since_ns.store(0);
  } else if (output_backlog_since_ns.load() == 0) {
    output_backlog_since_ns.store(monotonic_ns());
  }
}

namespace {

void on_answers(const terminal::AnswerScan& scan) {
  if (scan.attributes > 0) answers_attributes = true;
  if (scan.status + scan.attributes == 0) return;
  if (asking == Asking::probing || asking == Asking::silent) {
    terminal::writer_ask(frame_writer, scan.status > 0 ? Request::status : Request::attributes,
                         asking == Asking::probing ? monotonic_ns() - probe_sent_ns : 0);
    asking = Asking::answering;
    if (scan.attributes == 0) probe_tail_until_ns = monotonic_ns() + PROBE_WAIT_NS;
  } else if (asking == Asking::answering) {
    terminal::writer_answered(frame_writer,
                              frame_writer.request == Request::status ? scan.status : scan.attributes);
  }
  // A frame that waited for this answer goes now, not at the next frame.
  if (writer_behind(frame_writer) && !writer_awaits_answer(frame_writer)) writer_wake();
}

void give_up_probe(std::int64_t now) {
  if (asking == Asking::probing && now - probe_sent_ns >= PROBE_WAIT_NS) {
    asking = Asking::silent;
    terminal::writer_ask(frame_writer, Request::none, 0);
  }
}

// Bytes left by the filter go to the key queue, which has room for them:
// take_input reads no more than the room less ANSWER_HOLD, all the filter
// can add from what it held.
void feed_keys(const unsigned char* bytes, std::size_t count) { terminal::keys_feed(keys, bytes, count); }

// The held start of an answer, given up as keys once nothing completed it.
void release_held(std::int64_t now) {
  if (filter.held_count == 0) return;
  if (answers_expected() && now - held_since_ns < HOLD_NS) return;
  unsigned char out[terminal::ANSWER_HOLD];
  const terminal::AnswerScan scan = terminal::take_answers(filter, nullptr, 0, out, false);
  feed_keys(out, scan.keys);
}

}  // namespace

void input_bind() {
  terminal::keys_reset(keys);
  filter.held_count = 0;
  can_ask = in_tty && out_tty && same_terminal(IN_FD, OUT_FD);
  asking = Asking::not_yet;
  answers_attributes = false;
  probe_tail_until_ns = 0;
  publish_answers();
}

void ask_terminal() {
  if (asking != Asking::not_yet || !can_ask || !applied.raw || output_gone() || !in_foreground()) return;
  if (!write_all(terminal::PROBE.data(), terminal::PROBE.size())) return;
  asking = Asking::probing;
  probe_sent_ns = monotonic_ns();
  terminal::writer_probe(frame_writer);
  publish_answers();
}

void take_input() {
  const std::int64_t now = monotonic_ns();
  give_up_probe(now);
  release_held(now);
  const std::size_t room = terminal::keys_room(keys);
  if (!keys.at_end && room > terminal::ANSWER_HOLD && !(in_tty && !in_foreground())) {
    struct pollfd p{IN_FD, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      if (p.revents & POLLNVAL) {
        keys.at_end = true;
      } else {
        unsigned char data[terminal::KEY_QUEUE_SIZE];
        unsigned char out[terminal::KEY_QUEUE_SIZE + terminal::ANSWER_HOLD];
        const ssize_t n = ::read(IN_FD, data, room - terminal::ANSWER_HOLD);
        if (n > 0) {
          const bool was_held = filter.held_count > 0;
          const terminal::AnswerScan scan =
              terminal::take_answers(filter, data, static_cast<std::size_t>(n), out, answers_expected());
          if (filter.held_count > 0 && !was_held) held_since_ns = now;
          feed_keys(out, scan.keys);
          on_answers(scan);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          keys.at_end = true;
        }
      }
    }
  }
  publish_answers();
}

bool input_awaited() {
  return can_ask && answers_expected() && !keys.at_end && terminal::keys_room(keys) > terminal::ANSWER_HOLD;
}

std::int64_t input_due_ns() {
  std::int64_t due = 0;
  auto sooner = [&due](std::int64_t t) {
    if (t > 0 && (due == 0 || t < due)) due = t;
  };
  if (asking == Asking::probing) sooner(probe_sent_ns + PROBE_WAIT_NS);
  if (filter.held_count > 0) sooner(held_since_ns + HOLD_NS);
  if (writer_awaits_answer(frame_writer)) sooner(terminal::writer_next_frame_at(frame_writer));
  return due;
}

void input_resumed() {
  // The give-back took what was owed, and what the filter held is stale.
  filter.held_count = 0;
  publish_answers();
}

// The give-back, with the terminal still in raw mode: the last request
// goes out, then the answers are read (and thrown away, with any keys: the
// give-back drops those too) until the last request's answer is in. When
// the last request is the one the frames carry, its answer cannot be told
// from theirs: all owed, or QUIET_NS without a further answer once one came,
// ends the wait. Async-signal-safe.
void await_answers(std::int64_t deadline_ns) {
  const int owed = answers_owed.load();
  const auto fence = static_cast<Request>(fence_request.load());
  if (owed <= 0 || fence == Request::none || !in_tty || !applied.raw || !in_foreground()) return;
  // AWAIT_NS, or longer where the link is known to be slow and the answers
  // are on their way, but never past the give-back's deadline.
  std::int64_t end = monotonic_ns() + AWAIT_NS;
  const std::int64_t due = answers_due_ns.load() + AWAIT_SLACK_NS;
  if (due > end) end = due;
  if (end > deadline_ns) end = deadline_ns;
  const std::string_view text = terminal::request_text(fence);
  if (!write_within(text.data(), text.size(), end)) return;
  const bool after_all = fence_after_all.load() != 0;
  terminal::AnswerFilter f;
  int seen = 0;
  std::int64_t last_ns = 0;
  for (;;) {
    const std::int64_t now = monotonic_ns();
    std::int64_t until = end;
    if (!after_all && seen > 0 && last_ns + QUIET_NS < until) until = last_ns + QUIET_NS;
    if (now >= until) return;
    struct pollfd p{IN_FD, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>((until - now + 999999) / 1000000));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (ready > 0 && (p.revents & POLLIN) == 0)) return;
    if (ready == 0) continue;
    unsigned char data[256];
    unsigned char out[256 + terminal::ANSWER_HOLD];
    const ssize_t n = ::read(IN_FD, data, sizeof data);
    if (n <= 0) return;
    const terminal::AnswerScan scan = terminal::take_answers(f, data, static_cast<std::size_t>(n), out, true);
    const int of_fence = fence == Request::status ? scan.status : scan.attributes;
    if (after_all) {
      if (of_fence > 0) return;
    } else if (of_fence > 0) {
      seen += of_fence;
      last_ns = monotonic_ns();
      if (seen > owed) return;
    }
  }
}

}  // namespace posix

// ---- console.h --------------------------------------------------------------------

// The frame step after every frame, the sync waits over and over, and the
// key wait. Reads keys only: what the terminal needs between frames the
// writer thread gives it.
bool key_poll() {
  posix::ConsoleLocked lock;
  if (posix::keys.remembered) return true;
  if (posix::keys.count == 0 || posix::filter.held_count > 0) posix::take_input();
  return terminal::keys_take(posix::keys);
}

// INITMUSIC, after its failure lines: the key that answers them.
void key_wait() {
  for (;;) {
    sleep_ms(1);
    if (key_poll()) break;
    posix::ConsoleLocked lock;
    if (posix::keys.at_end) return;
  }
  posix::ConsoleLocked lock;
  terminal::keys_consume(posix::keys);
}

}  // namespace platform
