// platform/posix/input: what the terminal sends the program: key presses,
// and the answers to the frame writer's requests, which the link takes out
// before the keys are looked for (platform/terminal/link.h keeps the probe,
// the answers and the rules; this file reads the terminal for it).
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
#include "platform/terminal/link.h"
#include "platform/posix/posix.h"
#include "platform/ticks.h"

namespace platform {

namespace posix {

terminal::Link terminal_link;

namespace {

using terminal::Request;

terminal::KeyQueue keys;

// Bytes left by the link's filter go to the key queue, which has room for
// them: take_input reads no more than the room less ANSWER_HOLD, all the
// filter can add from what it held.
void feed_keys(const unsigned char* bytes, std::size_t count) { terminal::keys_feed(keys, bytes, count); }

}  // namespace

void input_bind() {
  terminal::keys_reset(keys);
  terminal::link_init(terminal_link, in_tty && out_tty && same_terminal(IN_FD, OUT_FD));
}

void ask_terminal() {
  if (!terminal::link_may_probe(terminal_link) || !applied.raw || output_gone() || !in_foreground()) return;
  if (!write_all(terminal::PROBE.data(), terminal::PROBE.size())) return;
  terminal::link_probe_sent(terminal_link, monotonic_ns());
}

void take_input() {
  const std::int64_t now = monotonic_ns();
  unsigned char given_up[terminal::ANSWER_HOLD];
  feed_keys(given_up, terminal::link_take_due(terminal_link, given_up, now));
  const std::size_t room = terminal::keys_room(keys);
  if (keys.at_end || room <= terminal::ANSWER_HOLD || (in_tty && !in_foreground())) return;
  struct pollfd p{IN_FD, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return;
  if (p.revents & POLLNVAL) {
    keys.at_end = true;
    return;
  }
  unsigned char data[terminal::KEY_QUEUE_SIZE];
  unsigned char out[terminal::KEY_QUEUE_SIZE + terminal::ANSWER_HOLD];
  const ssize_t n = ::read(IN_FD, data, room - terminal::ANSWER_HOLD);
  if (n > 0) {
    const terminal::AnswerScan scan =
        terminal::link_take_input(terminal_link, data, static_cast<std::size_t>(n), out, now);
    feed_keys(out, scan.keys);
    // A frame that waited for this answer goes now, not at the next frame.
    if (scan.status + scan.attributes > 0 && writer_behind(frame_writer) && !frame_held(now)) writer_wake();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    keys.at_end = true;
  }
}

bool input_awaited() {
  return terminal_link.can_ask && terminal::link_answers_expected(terminal_link, monotonic_ns()) && !keys.at_end &&
         terminal::keys_room(keys) > terminal::ANSWER_HOLD;
}

std::int64_t input_due_ns() {
  return terminal::link_due_ns(terminal_link, frame_writer.pending_size > 0, monotonic_ns());
}

void input_resumed() {
  // The give-back took what was owed, and what the filter held is stale.
  terminal::link_resumed(terminal_link);
}

// The give-back, with the terminal still in raw mode: the last request
// goes out, then the answers are read (and thrown away, with any keys: the
// give-back drops those too) until the last request's answer is in, as the
// link's snapshot tells it. Async-signal-safe.
void await_answers(std::int64_t deadline_ns) {
  if (!in_tty || !applied.raw || !in_foreground()) return;
  const terminal::AwaitPlan plan = terminal::link_await_plan(terminal_link.shown, monotonic_ns(), deadline_ns);
  if (plan.fence == Request::none) return;
  const std::string_view text = terminal::request_text(plan.fence);
  if (!write_within(text.data(), text.size(), plan.end_ns)) return;
  terminal::AnswerFilter f;
  terminal::AwaitCount count;
  for (;;) {
    const std::int64_t now = monotonic_ns();
    const std::int64_t until = terminal::await_until(plan, count);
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
    if (terminal::await_take(plan, count, scan, monotonic_ns())) return;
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
  if (posix::keys.count == 0 || posix::terminal_link.filter.held_count > 0) posix::take_input();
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
