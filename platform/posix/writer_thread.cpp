// platform/posix/writer_thread: the thread that gives the terminal what it
// needs between frames, and the console's lock.
//
// The program presents frames from its one thread, and between frames (the
// sync waits present nothing, and a frame step only polls the keys) the
// terminal may be resized, given back and taken again, or ready for the rest
// of a frame it took in part or for the frame it missed. This thread waits
// for those moments (a poll on the terminal and on a pipe the signal
// handlers write to) and shows the latest frame again at once: the key poll
// only reads keys. The console's lock keeps the thread and the program's
// calls from writing at the same time; the signal handlers hold the thread
// (writer_hold) before they give the terminal back.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

#include "platform/posix/posix.h"
#include "platform/ticks.h"

namespace platform::posix {

namespace {

pthread_mutex_t console_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_t writer_thread;
bool writer_running = false;
int wake_pipe[2] = {-1, -1};

// The longest writer_hold waits for the writer thread's turn to end.
constexpr std::int64_t WRITER_HOLD_NS = 200000000;

// The writer thread's turn at the terminal, and the handlers' hold on it.
// Lock-free atomics, so the handlers may use them.
std::atomic<int> writer_busy{0};
std::atomic<int> writer_held{0};

// One look at the terminal by the writer thread: what follow_signals and a
// repaint owe it; nothing while the thread is held.
void writer_turn() {
  ConsoleLocked lock;
  writer_busy.store(1);
  if (!writer_held.load()) {
    follow_signals();
    // Also when something of the input is due by time alone (bytes held as
    // the start of an answer to give up as keys, the probe to give up).
    if (input_awaited() || input_due_ns() > 0) take_input();
    if (repaint_due()) repaint();
  }
  writer_busy.store(0);
}

// Waits for a signal (through the pipe), for room on the terminal when a
// repaint is due, for the terminal's answer when the repaint waits for one,
// or, while the terminal is not the process's to draw on, for a short while
// before it looks again.
void* writer_main(void*) {
  for (;;) {
    // An entry of fd -1 is not looked at (a hung-up input would report
    // POLLHUP all the time).
    struct pollfd p[3] = {{wake_pipe[0], POLLIN, 0}, {-1, POLLOUT, 0}, {-1, POLLIN, 0}};
    int timeout = -1;
    bool due = false, owed = false, awaits = false, listen = false;
    std::int64_t look_at = 0;
    {
      ConsoleLocked lock;
      due = repaint_due();
      owed = terminal_owed();
      awaits = frame_held(monotonic_ns());
      listen = input_awaited();
      look_at = input_due_ns();
    }
    if (writer_held.load() || owed || !in_foreground()) {
      // Not the process's to draw on now, or to be taken: look again in a
      // frame's time.
      timeout = static_cast<int>(platform::FRAME_MS);
    } else {
      if (due && !awaits) p[1].fd = frame_writer.fd;
      if (listen) p[2].fd = IN_FD;
      if (look_at > 0) {
        const std::int64_t left = look_at - monotonic_ns();
        timeout = left > 0 ? static_cast<int>(left / 1000000 + 1) : 0;
      }
    }
    if (::poll(p, 3, timeout) < 0 && errno != EINTR) {
      struct timespec pause{0, platform::FRAME_MS * 1000000L};
      nanosleep(&pause, nullptr);
    }
    if (p[0].revents & POLLIN) {
      char drain[64];
      while (::read(wake_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    writer_turn();
  }
  return nullptr;
}

}  // namespace

void console_lock() { pthread_mutex_lock(&console_mutex); }
void console_unlock() { pthread_mutex_unlock(&console_mutex); }

void start_writer() {
  if (::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  // The thread takes no signal: the handlers run where they may write.
  sigset_t all, old;
  sigfillset(&all);
  // Faults stay deliverable (abort() unblocks its own signal).
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&all, sig);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  writer_running = pthread_create(&writer_thread, nullptr, writer_main, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (writer_running) pthread_detach(writer_thread);
}

void writer_hold() {
  writer_held.store(1);
  if (writer_running && pthread_equal(pthread_self(), writer_thread)) return;
  // A thread stuck in a write to a terminal that does not read is not waited
  // for long: the give-back that follows begins with CAN, which ends a
  // sequence cut off half way.
  const std::int64_t deadline = monotonic_ns() + WRITER_HOLD_NS;
  while (writer_busy.load() && monotonic_ns() < deadline) {
    struct timespec pause{0, 100000};
    nanosleep(&pause, nullptr);
  }
}

void writer_release() { writer_held.store(0); }

void writer_wake() {
  if (wake_pipe[1] < 0) return;
  const int saved_errno = errno;
  const char byte = 1;
  (void)!::write(wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

}  // namespace platform::posix
