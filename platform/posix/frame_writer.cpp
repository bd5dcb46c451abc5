// platform/posix/frame_writer: the non-blocking frame writer. See
// frame_writer.h.
#include "platform/posix/frame_writer.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::terminal {

namespace {

// How much of some bytes the terminal took at once.
enum class Taken { all, part, none, gone };

// Writes what the terminal takes now, from data + done on; done grows by what
// was taken. A resume in the middle stops the frame: the terminal is given
// back and taken again meanwhile, and gets a whole new frame.
Taken write_now(FrameWriter& w, const char* data, std::size_t size, std::size_t& done) {
  if (!w.nonblocking) {
    struct pollfd p{w.fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) return Taken::none;
    if ((p.revents & POLLOUT) == 0) return (p.revents & (POLLERR | POLLHUP)) != 0 ? Taken::gone : Taken::none;
    if (!write_fully(w.fd, data + done, size - done)) {
      w.broken = 1;
      return Taken::gone;
    }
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

void read_size(FrameWriter& w) {
  struct winsize ws{};
  if (::ioctl(w.fd, TIOCGWINSZ, &ws) == 0) {
    encoder_set_size(w.encoder, ws.ws_col, ws.ws_row);
  } else {
    encoder_set_size(w.encoder, 0, 0);
  }
}

// Sends frames by room on fd, and by the link's leave when there is one.
void present(FrameWriter& w, const CharInfo* cells, Link* link, std::int64_t now) {
  if (w.broken) return;
  if (!finish_pending(w)) {
    w.behind = true;
    return;
  }
  // Two frames not yet drawn, or no room at all: the frame is dropped before
  // it costs an encoding.
  struct pollfd room{w.fd, POLLOUT, 0};
  if ((link != nullptr && !link_frame_may_go(*link, now)) || ::poll(&room, 1, 0) == 0) {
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
  const Request request = link != nullptr ? link->request : Request::none;
  if (request != Request::none) bytes = encoder_append(w.encoder, request_text(request));
  std::size_t done = 0;
  switch (write_now(w, bytes.data(), bytes.size(), done)) {
    case Taken::all:
      commit_frame(w.encoder);
      if (link != nullptr) link_frame_sent(*link, bytes.size(), now);
      break;
    case Taken::part:
      w.pending = bytes.data() + done;
      w.pending_size = bytes.size() - done;
      if (link != nullptr) link_frame_sent(*link, bytes.size(), now);
      break;
    case Taken::none:
      w.behind = true;  // not committed: the next frame is encoded against the last one shown
      break;
    case Taken::gone:
      encoder_invalidate(w.encoder);
      break;
  }
}

}  // namespace

bool write_fully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

void writer_init(FrameWriter& w, int fd, bool nonblocking, ColourForm form, bool bright_background) {
  w.fd = fd;
  w.nonblocking = nonblocking;
  w.size_unknown = true;
  w.broken = 0;
  w.behind = false;
  w.pending = nullptr;
  w.pending_size = 0;
  encoder_init(w.encoder, form, bright_background);
}

void writer_present(FrameWriter& w, const CharInfo* cells, Link& link, std::int64_t now) {
  present(w, cells, &link, now);
}

void writer_present(FrameWriter& w, const CharInfo* cells) { present(w, cells, nullptr, 0); }

bool writer_behind(const FrameWriter& w) { return !w.broken && (w.behind || w.pending_size > 0); }

bool writer_backed_up(const FrameWriter& w) { return w.behind || w.pending_size > 0; }

void writer_settle(FrameWriter& w) {
  if (w.pending_size == 0) return;
  if (!w.broken && write_fully(w.fd, w.pending, w.pending_size)) {
    w.pending_size = 0;
    commit_frame(w.encoder);
  } else {
    w.broken = 1;
    writer_forget(w);
  }
}

void writer_forget(FrameWriter& w) {
  w.pending_size = 0;
  encoder_invalidate(w.encoder);
}

}  // namespace platform::terminal
