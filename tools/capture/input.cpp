// The capture's input files, with the system's calls.
#include "tools/capture/input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/player/module.h"

namespace capture {

namespace {

// What a file that is not a regular one is, for the message.
const char* kind_of(mode_t mode) {
  // The caller gets mode from a descriptor that open() has already resolved, so a symbolic link
  // appears as what it points to.
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe (FIFO)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

bool read_input_file(const std::string& path, const char* what, std::vector<std::uint8_t>& data,
                     std::string& error) {
  using platform::player::MAX_FILE_BYTES;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = std::string("cannot open ") + what + " " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = false;
  // Asking the open descriptor, not the path, makes sure that the file checked is the one read,
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    error = std::string("cannot read ") + what + " " + path + ": " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = std::string(what) + " " + path + " is " + kind_of(st.st_mode) + ", not a file";
  } else if (static_cast<std::uint64_t>(st.st_size) > MAX_FILE_BYTES) {
    error = std::string(what) + " " + path + " is larger than " + std::to_string(MAX_FILE_BYTES >> 20) + " MiB";
  } else {
    // From here on failures clear ok instead of returning, so that each of them still reaches the
    // close below.
    ok = true;
    try {
      // The size is fixed here: bytes added to the file later are not read, and an empty file
      // skips the loop and succeeds with empty data.
      data.assign(static_cast<std::size_t>(st.st_size), 0);
    } catch (const std::bad_alloc&) {
      error = std::string("no memory for ") + what + " " + path;
      ok = false;
    }
    std::size_t got = 0;
    while (ok && got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      // A signal can interrupt the call before any byte arrives; the same read is then tried
      // again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = std::string("cannot read ") + what + " " + path + ": " + std::strerror(errno);
        ok = false;
      } else if (n == 0) {
        data.resize(got);  // shrank while read: what there was
        break;
      } else {
        // A read may return fewer bytes than asked for, so the loop goes on from got until the
        // buffer is full.
        got += static_cast<std::size_t>(n);
      }
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace capture
