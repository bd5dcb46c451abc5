// platform/posix/messages: standard error held while the program's screen is
// shown.
//
// Standard error on the same terminal would write into the picture, and what
// it says would vanish with the program's screen. While the screen is shown
// it goes to an unlinked file instead, and is written out on the terminal
// when the terminal is given back.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix/posix.h"

namespace platform::posix {

namespace {

int held_stderr = -1;                   // the terminal's standard error, kept
int message_file = -1;                  // where standard error goes meanwhile
volatile std::sig_atomic_t holding = 0;  // standard error is redirected now

}  // namespace

void hold_messages() {
  if (holding || !out_tty || !same_terminal(STDERR_FILENO, OUT_FD)) return;
  if (message_file < 0) {
    const char* dir = ::getenv("TMPDIR");
    char path[512];
    std::snprintf(path, sizeof path, "%s/quorvanel-messages-XXXXXX", dir != nullptr && *dir != '\0' ? dir : "/tmp");
    message_file = ::mkstemp(path);
    if (message_file < 0) return;
    ::unlink(path);
  }
  if (held_stderr < 0) held_stderr = ::dup(STDERR_FILENO);
  if (held_stderr < 0) return;
  std::fflush(stderr);
  if (::dup2(message_file, STDERR_FILENO) >= 0) holding = 1;
}

void release_messages() {
  if (!holding) return;
  holding = 0;
  ::dup2(held_stderr, STDERR_FILENO);
  char buf[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(message_file, buf, sizeof buf, at);
    if (n <= 0) break;
    if (::write(STDERR_FILENO, buf, static_cast<std::size_t>(n)) < 0) break;
    at += n;
  }
  ::ftruncate(message_file, 0);
  ::lseek(message_file, 0, SEEK_SET);
}

}  // namespace platform::posix
