// platform/posix/frame_writer: the non-blocking frame writer. See
// frame_writer.h.
#include "platform/posix/frame_writer.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

namespace platform::terminal {

namespace {

// How much of some bytes the terminal took at once.
enum class Taken { all, part, none, gone };

// Writes everything to a descriptor that blocks, or waits with poll when it
// does not. False when the output is gone.
bool write_waiting(FrameWriter& w, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(w.fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p{w.fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      w.broken = 1;
      return false;
    }
  }
  return true;
}

// Writes what the terminal takes now, from data + done on; done grows by what
// was taken. A resume in the middle stops the frame: the terminal is given
// back and taken again meanwhile, and gets a whole new frame.
Taken write_now(FrameWriter& w, const char* data, std::size_t size, std::size_t& done) {
  if (!w.nonblocking) {
    struct pollfd p{w.fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) return Taken::none;
    if ((p.revents & POLLOUT) == 0) return (p.revents & (POLLERR | POLLHUP)) != 0 ? Taken::gone : Taken::none;
    if (!write_waiting(w, data + done, size - done)) return Taken::gone;
    done = size;
    return Taken::all;
  }
  while (done < size) {
    if (w.interrupted != nullptr && *w.interrupted) return done > 0 ? Taken::part : Taken::none;
    const ssize_t n = ::write(w.fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return done > 0 ? Taken::part : Taken::none;
    } else {
      w.broken = 1;
      return Taken::gone;
    }
  }
  return Taken::all;
}

// Sends more of the frame taken in part; true once it is all gone and
// committed.
bool finish_pending(FrameWriter& w) {
  if (w.pending_size == 0) return true;
  std::size_t done = 0;
  switch (write_now(w, w.pending, w.pending_size, done)) {
    case Taken::all:
      w.pending_size = 0;
      commit_frame(w.encoder);
      return true;
    case Taken::part:
      w.pending += done;
      w.pending_size -= done;
      return false;
    case Taken::none:
      return false;
    case Taken::gone:
      writer_forget(w);
      return false;
  }
  return false;
}

std::int64_t now_ns() {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A frame with its request is on its way.
void asked(FrameWriter& w, std::size_t bytes) {
  if (w.unanswered < MAX_UNANSWERED) w.sent[w.unanswered] = {now_ns(), bytes};
  ++w.unanswered;
}

// The oldest unanswered frame leaves the list (answered, or given up).
void drop_oldest(FrameWriter& w) {
  for (int i = 1; i < MAX_UNANSWERED; ++i) w.sent[i - 1] = w.sent[i];
  --w.unanswered;
}

// When a frame began to reach the terminal: half a round trip after it
// went, or when the frame before it was done arriving, whichever is later.
std::int64_t arrival_start_ns(const FrameWriter& w, const FrameWriter::Sent& frame, std::int64_t before_done_ns) {
  const std::int64_t start = frame.at_ns + w.round_trip_ns / 2;
  return before_done_ns > start ? before_done_ns : start;
}

// When a frame will have reached the terminal whole: from its start, its
// bytes' time.
std::int64_t arrival_ns(const FrameWriter& w, const FrameWriter::Sent& frame, std::int64_t before_done_ns) {
  return arrival_start_ns(w, frame, before_done_ns) +
         static_cast<std::int64_t>(w.ns_per_byte * static_cast<double>(frame.bytes));
}

// When the next frame may go without an answer (0: now). The second of two
// goes so that it begins to arrive as the first is done: the link stays
// busy, and no frame waits behind another longer than it must (on a fast
// link that is at once). MAX_UNANSWERED wait for an answer, the oldest no
// longer than ANSWER_GIVE_UP_NS.
std::int64_t next_frame_at(const FrameWriter& w) {
  if ((w.request == Request::none && !w.probing) || w.unanswered == 0) return 0;
  const std::int64_t give_up = w.sent[0].at_ns + ANSWER_GIVE_UP_NS;
  // While the probe is out, and until a frame has told the link's pace, one
  // at a time: a frame sent blind to a slow link waits behind the first.
  if (w.unanswered >= MAX_UNANSWERED || w.probing || w.ns_per_byte <= 0) return give_up;
  const std::int64_t due = arrival_ns(w, w.sent[0], w.last_arrival_ns) - w.round_trip_ns / 2;
  return due < give_up ? due : give_up;
}

// The frame must wait; a request unanswered for ANSWER_GIVE_UP_NS stops
// holding frames back (its answer, still to come, is not counted for a
// later frame).
bool answer_awaited(FrameWriter& w) {
  const std::int64_t at = next_frame_at(w);
  if (at == 0) return false;
  const std::int64_t now = now_ns();
  if (now < at) return true;
  if (now - w.sent[0].at_ns >= ANSWER_GIVE_UP_NS) {
    drop_oldest(w);
    if (w.given_up < MAX_GIVEN_UP) ++w.given_up;
  }
  return false;
}

void read_size(FrameWriter& w) {
  struct winsize ws{};
  if (::ioctl(w.fd, TIOCGWINSZ, &ws) == 0) {
    encoder_set_size(w.encoder, ws.ws_col, ws.ws_row);
  } else {
    encoder_set_size(w.encoder, 0, 0);
  }
}

}  // namespace

void writer_init(FrameWriter& w, int fd, bool nonblocking, ColourForm form, bool bright_background) {
  w.fd = fd;
  w.nonblocking = nonblocking;
  w.size_unknown = true;
  w.broken = 0;
  w.behind = false;
  w.pending = nullptr;
  w.pending_size = 0;
  w.request = Request::none;
  w.probing = false;
  w.unanswered = 0;
  w.given_up = 0;
  encoder_init(w.encoder, form, bright_background);
}

void writer_present(FrameWriter& w, const CharInfo* cells) {
  if (w.broken) return;
  if (!finish_pending(w)) {
    w.behind = true;
    return;
  }
  // Two frames not yet drawn, or no room at all: the frame is dropped before
  // it costs an encoding.
  struct pollfd room{w.fd, POLLOUT, 0};
  if (answer_awaited(w) || ::poll(&room, 1, 0) == 0) {
    w.behind = true;
    return;
  }
  if (w.size_unknown) {
    w.size_unknown = false;
    read_size(w);
  }
  std::string_view bytes = encode_frame(w.encoder, cells);
  w.behind = false;
  if (bytes.empty()) {
    commit_frame(w.encoder);
    return;
  }
  if (w.request != Request::none) bytes = encoder_append(w.encoder, request_text(w.request));
  std::size_t done = 0;
  switch (write_now(w, bytes.data(), bytes.size(), done)) {
    case Taken::all:
      commit_frame(w.encoder);
      if (w.request != Request::none) asked(w, bytes.size());
      break;
    case Taken::part:
      w.pending = bytes.data() + done;
      w.pending_size = bytes.size() - done;
      if (w.request != Request::none) asked(w, bytes.size());
      break;
    case Taken::none:
      w.behind = true;  // not committed: the next frame is encoded against the last one shown
      break;
    case Taken::gone:
      encoder_invalidate(w.encoder);
      break;
  }
}

bool writer_behind(const FrameWriter& w) { return !w.broken && (w.behind || w.pending_size > 0); }

bool writer_awaits_answer(const FrameWriter& w) { return w.pending_size == 0 && next_frame_at(w) > now_ns(); }

void writer_probe(FrameWriter& w) {
  writer_ask(w, Request::none, 0);
  w.probing = true;
  asked(w, 0);
}

void writer_ask(FrameWriter& w, Request request, std::int64_t round_trip_ns) {
  w.probing = false;
  w.request = request;
  w.unanswered = 0;
  w.given_up = 0;
  w.round_trip_ns = round_trip_ns;
  w.ns_per_byte = 0;
  w.last_arrival_ns = 0;
}

void writer_answered(FrameWriter& w, int answers) {
  // Answers come in order: the given-up requests, the oldest, are answered
  // first.
  const int late = answers < w.given_up ? answers : w.given_up;
  w.given_up -= late;
  answers -= late;
  const std::int64_t now = now_ns();
  for (; answers > 0 && w.unanswered > 0; --answers) {
    // The frame was done arriving half a round trip ago; from its bytes and
    // the time they took the link's pace is learnt (frames of a few bytes
    // tell only of the round trip).
    const FrameWriter::Sent& oldest = w.sent[0];
    const std::int64_t arrived = now - w.round_trip_ns / 2;
    const std::int64_t start = arrival_start_ns(w, oldest, w.last_arrival_ns);
    if (oldest.bytes >= LEARN_BYTES && arrived > start) {
      const double pace = static_cast<double>(arrived - start) / static_cast<double>(oldest.bytes);
      w.ns_per_byte = w.ns_per_byte <= 0 ? pace : 0.75 * w.ns_per_byte + 0.25 * pace;
    }
    w.last_arrival_ns = arrived;
    drop_oldest(w);
  }
}

std::int64_t writer_next_frame_at(const FrameWriter& w) { return next_frame_at(w); }

std::int64_t writer_answered_by(const FrameWriter& w) {
  if (w.unanswered == 0 || w.probing) return 0;
  std::int64_t done = w.last_arrival_ns;
  for (int i = 0; i < w.unanswered && i < MAX_UNANSWERED; ++i) done = arrival_ns(w, w.sent[i], done);
  return done + w.round_trip_ns / 2;
}

void writer_settle(FrameWriter& w) {
  if (w.pending_size == 0) return;
  if (!w.broken && write_waiting(w, w.pending, w.pending_size)) {
    w.pending_size = 0;
    commit_frame(w.encoder);
  } else {
    writer_forget(w);
  }
}

void writer_forget(FrameWriter& w) {
  w.pending_size = 0;
  w.unanswered = 0;
  w.given_up = 0;
  encoder_invalidate(w.encoder);
}

}  // namespace platform::terminal
