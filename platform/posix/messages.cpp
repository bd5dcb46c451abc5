// platform/posix/messages: standard error held while the program's screen is
// shown.
//
// Standard error on the same terminal would write into the picture, and what
// it says would vanish with the program's screen. While the screen is shown
// it goes to an anonymous file in memory instead (no folder is needed, so
// TMPDIR does not matter), and is written out on the terminal when the
// terminal is given back, line by line, without the lines the sound
// libraries write by themselves when a device dies (noise.h): the program's
// own notice says what happened.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix/noise.h"
#include "platform/posix/posix.h"

namespace platform::posix {

namespace {

int held_stderr = -1;                   // the terminal's standard error, kept
int message_file = -1;                  // where standard error goes meanwhile
volatile std::sig_atomic_t holding = 0;  // standard error is redirected now

// One held line, or a piece of a long one, unless it is noise.
void release_line(const char* line, std::size_t size, bool noise, std::int64_t deadline_ns) {
  if (!noise && size > 0) write_within(line, size, deadline_ns);
}

}  // namespace

void hold_messages() {
  if (holding || !out_tty || !same_terminal(STDERR_FILENO, OUT_FD)) return;
  if (message_file < 0) message_file = ::memfd_create("quorvanel-messages", MFD_CLOEXEC);
  if (message_file < 0) return;
  if (held_stderr < 0) held_stderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (held_stderr < 0) return;
  std::fflush(stderr);
  if (::dup2(message_file, STDERR_FILENO) >= 0) holding = 1;
}

void release_messages(std::int64_t deadline_ns) {
  if (!holding) return;
  holding = 0;
  ::dup2(held_stderr, STDERR_FILENO);
  // A line longer than the buffer goes out in pieces, judged by its first.
  char line[1024];
  std::size_t used = 0;
  bool continued = false, noise = false;
  char buf[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(message_file, buf, sizeof buf, at);
    if (n <= 0) break;
    at += n;
    for (ssize_t i = 0; i < n; ++i) {
      line[used++] = buf[i];
      const bool end = buf[i] == '\n';
      if (!end && used < sizeof line) continue;
      if (!continued) noise = terminal::library_noise(line, used);
      release_line(line, used, noise, deadline_ns);
      continued = !end;
      used = 0;
    }
  }
  if (used > 0) release_line(line, used, continued ? noise : terminal::library_noise(line, used), deadline_ns);
  ::ftruncate(message_file, 0);
  ::lseek(message_file, 0, SEEK_SET);
}

}  // namespace platform::posix
