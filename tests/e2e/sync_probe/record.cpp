// The recording: the program's terminal output with the time of every read,
// and the null sink's monitor with the graph time of every buffer.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#pragma GCC diagnostic pop

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tests/e2e/sync_probe/probe.h"

namespace probe {

namespace {

// Nanoseconds on CLOCK_MONOTONIC, the clock PipeWire also uses for pw_time's now, so terminal
// reads and monitor buffers share one time axis.
std::int64_t monotonic_ns() {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// ---- the monitor ------------------------------------------------------------------

// Filled on PipeWire's data thread into room reserved beforehand; the main
// thread reads it only after the stream is stopped.
struct Capture {
  pw_thread_loop* loop = nullptr;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  std::vector<std::int16_t>* samples = nullptr;
  std::vector<MonitorBuffer>* buffers = nullptr;
  // Counts stereo frames, so the write position in samples is twice this value.
  std::atomic<std::uint64_t> frames{0};
  // Number of complete entries in buffers. It is stored last, with release order, so a thread that
  // acquires it also sees the samples and entries it covers.
  std::atomic<std::size_t> count{0};
  std::atomic<bool> overflow{false};
};

// Runs once per graph cycle and must not block or allocate. A dequeued buffer goes back to the
// stream even when its contents are dropped, or the stream would run out of buffers.
void on_process(void* data) {
  auto* c = static_cast<Capture*>(data);
  pw_buffer* b = pw_stream_dequeue_buffer(c->stream);
  if (b == nullptr) return;
  spa_data& d = b->buffer->datas[0];
  pw_time t{};
  pw_stream_get_time_n(c->stream, &t, sizeof t);
  if (d.data != nullptr && d.chunk != nullptr) {
    // Offset and size are clamped so the copy stays inside the mapped block: with maxsize 4096,
    // offset 1024 and size 4096, only 3072 bytes (768 frames) are taken.
    const std::uint32_t offset = std::min(d.chunk->offset, d.maxsize);
    const std::uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
    // Four bytes are one frame of two 16-bit samples; an incomplete frame at the end is left out.
    const std::uint32_t n = size / 4;
    const std::uint64_t first = c->frames.load(std::memory_order_relaxed);
    const std::size_t index = c->count.load(std::memory_order_relaxed);
    // A buffer is stored whole or not at all. One that finds too little room in either vector sets
    // overflow, and record() then fails.
    if (2 * (first + n) <= c->samples->size() && index < c->buffers->size()) {
      std::memcpy(c->samples->data() + 2 * first, static_cast<const char*>(d.data) + offset, 4u * n);
      (*c->buffers)[index] = MonitorBuffer{first, n, t.now, t.ticks, monotonic_ns()};
      c->frames.store(first + n, std::memory_order_relaxed);
      c->count.store(index + 1, std::memory_order_release);
    } else {
      c->overflow.store(true, std::memory_order_relaxed);
    }
  }
  pw_stream_queue_buffer(c->stream, b);
}

// The stream keeps a pointer to this table, so it must outlive every stream. Events left null are
// not delivered.
const pw_stream_events STREAM_EVENTS = [] {
  pw_stream_events e{};
  e.version = PW_VERSION_STREAM_EVENTS;
  e.process = on_process;
  return e;
}();

// On failure c may be half built; the caller must still pass it to stop_capture(). The stream is
// connected before the loop thread starts, so these calls need no loop lock.
bool start_capture(Capture& c, const std::string& sink, std::string& error) {
  pw_init(nullptr, nullptr);
  c.loop = pw_thread_loop_new("sync-probe", nullptr);
  if (c.loop == nullptr) {
    error = "no PipeWire loop";
    return false;
  }
  // The sink's name as target together with STREAM_CAPTURE_SINK selects what the sink plays, not a
  // microphone. The stream takes ownership of the properties.
  pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                                           PW_KEY_MEDIA_ROLE, "Music", PW_KEY_STREAM_CAPTURE_SINK, "true",
                                           PW_KEY_TARGET_OBJECT, sink.c_str(), PW_KEY_NODE_DONT_RECONNECT, "true",
                                           nullptr);
  c.stream = pw_stream_new_simple(pw_thread_loop_get_loop(c.loop), "quorvanel-sync-probe", props, &STREAM_EVENTS, &c);
  if (c.stream == nullptr) {
    error = "no PipeWire capture stream (is the server running?)";
    return false;
  }
  std::uint8_t pod_buffer[1024];
  spa_pod_builder builder{};
  spa_pod_builder_init(&builder, pod_buffer, sizeof pod_buffer);
  spa_audio_info_raw info{};
  info.format = SPA_AUDIO_FORMAT_S16;
  info.rate = RATE;
  info.channels = 2;
  info.position[0] = SPA_AUDIO_CHANNEL_FL;
  info.position[1] = SPA_AUDIO_CHANNEL_FR;
  // Only one fixed format is offered, which is why on_process() can count on 4 bytes per frame.
  // The pod lies in pod_buffer, which must last until the connect call returns.
  const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
  const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                  PW_STREAM_FLAG_RT_PROCESS);
  if (pw_stream_connect(c.stream, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1) < 0) {
    error = "the capture stream did not connect";
    return false;
  }
  if (pw_thread_loop_start(c.loop) < 0) {
    error = "the PipeWire loop did not start";
    return false;
  }
  // Recording starts before the show: wait for the first buffers.
  const std::int64_t until = monotonic_ns() + 10'000'000'000;
  while (c.count.load(std::memory_order_acquire) < 4 && monotonic_ns() < until) usleep(5000);
  // The count is read again because the loop also ends after 10 seconds; a fourth buffer that
  // arrives right at the deadline still counts as success.
  if (c.count.load(std::memory_order_acquire) < 4) {
    error = "the null sink's monitor delivered nothing (is " + sink + " there?)";
    return false;
  }
  return true;
}

// The loop thread ends first, so it can't handle stream events during the destruction, and the
// stream goes before the loop it uses. The null checks make this usable after a failed
// start_capture().
void stop_capture(Capture& c) {
  if (c.loop != nullptr) pw_thread_loop_stop(c.loop);
  if (c.stream != nullptr) pw_stream_destroy(c.stream);
  if (c.loop != nullptr) pw_thread_loop_destroy(c.loop);
  c.stream = nullptr;
  c.loop = nullptr;
  pw_deinit();
}

// ---- the terminal --------------------------------------------------------------------

// Starts the program on a new pseudo-terminal of 80 x 50; the master's
// descriptor, or -1.
int start_program(const RecordArgs& args, pid_t& pid, std::string& error) {
  // The size is set while the terminal is created, so the program finds it at its first query.
  struct winsize ws{};
  ws.ws_row = ROWS;
  ws.ws_col = COLS;
  int master = -1;
  pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    error = std::string("forkpty: ") + std::strerror(errno);
    return -1;
  }
  // The child leaves with _exit, which skips the exit handlers and unflushed output inherited from
  // the parent. Codes 126 (no directory) and 127 (no program) reach the caller as exit_code.
  if (pid == 0) {
    if (chdir(args.directory.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    unsetenv("TMUX");
    unsetenv("STY");
    // The path is not searched for in PATH, and a relative one is resolved from args.directory
    // because chdir comes first.
    execl(args.program.c_str(), args.program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return master;
}

// A fast terminal's answers to the requests in what it has just read (the
// last few bytes of the read before are looked at again, for a request cut
// in two).
void answer_requests(int master, const std::string& pty, std::size_t start) {
  // The longest request has 4 bytes, so at most 3 of them can lie in the read before.
  for (std::size_t at = pty.find('\x1b', start < 3 ? 0 : start - 3); at != std::string::npos;
       at = pty.find('\x1b', at + 1)) {
    // A request is answered only if it ends in the new bytes. With start 100, a 4-byte one at 97
    // ends at 101 and is answered now; a 3-byte one at 97 ended at 100 and was answered last time.
    if (pty.compare(at, 4, "\x1b[5n") == 0 && at + 4 > start) {
      (void)!write(master, "\x1b[0n", 4);
    } else if (pty.compare(at, 3, "\x1b[c") == 0 && at + 3 > start) {
      (void)!write(master, "\x1b[?62;22c", 9);
    }
  }
}

// Reads the program's output as it comes until it ends, timing every read.
void read_output(int master, pid_t pid, double limit_s, bool answers, Recording& out) {
  const std::int64_t until = monotonic_ns() + static_cast<std::int64_t>(limit_s * 1e9);
  char buf[65536];
  int status = 0;
  bool exited = false;
  for (;;) {
    struct pollfd p{master, POLLIN, 0};
    // The 100 ms timeout lets the loop notice the program's exit or the time limit while the
    // terminal is silent.
    const int r = poll(&p, 1, 100);
    if (r > 0) {
      const ssize_t n = read(master, buf, sizeof buf);
      // Taken directly after the read, before storing and answering can add to it.
      const std::int64_t t = monotonic_ns();
      if (n > 0) {
        // The chunk's offset is the length of pty before the append, so chunks map each byte of
        // pty to its read time.
        const std::size_t from = out.pty.size();
        out.chunks.push_back({from, static_cast<std::uint32_t>(n), t});
        out.pty.append(buf, static_cast<std::size_t>(n));
        if (answers) answer_requests(master, out.pty, from);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;  // EIO: the last holder of the terminal has gone
    }
    // Once the child is reaped its pid must not be waited for again, hence the flag.
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    if (exited) {
      out.ended_ns = monotonic_ns();
    }
    // An exited program may leave output in the terminal, so reading goes on until a poll finds
    // nothing. This also ends the loop if a descendant still holds the terminal open.
    if (exited && r == 0) break;
    if (monotonic_ns() > until) {
      kill(pid, SIGKILL);
      break;
    }
  }
  struct rusage usage{};
  // After a hangup or a kill the child may not be reaped yet; this wait blocks until it is.
  if (!exited && wait4(pid, &status, 0, &usage) == pid) exited = true;
  // Death by signal is reported as shells do it: SIGKILL gives 128 + 9 = 137.
  if (exited) out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  out.ended_ns = monotonic_ns();
  // The program's processor time, all its threads, user and system.
  if (getrusage(RUSAGE_CHILDREN, &usage) == 0) {
    // Seconds and microseconds are summed apart, so no carry is needed: 1.6 s user and 0.7 s
    // system give 1 s + 1,300,000 us = 2,300,000,000 ns. RUSAGE_CHILDREN covers only children
    // already waited for, so this must follow the wait.
    out.cpu_ns = (static_cast<std::int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1'000'000'000 +
                 (static_cast<std::int64_t>(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000;
  }
}

// ---- files ----------------------------------------------------------------------------

template <typename T>
bool write_vector(const std::string& path, const std::vector<T>& v) {
  std::ofstream f(path, std::ios::binary);
  // Elements are written as they lie in memory, without a header, so a reader must use the same
  // layout of T.
  f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(T)));
  return static_cast<bool>(f);
}

// The element count comes from the file size, found by opening at the end; bytes beyond the last
// whole element are ignored. An empty file gives an empty vector and succeeds.
template <typename T>
bool read_vector(const std::string& path, std::vector<T>& v) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return false;
  const auto size = static_cast<std::size_t>(f.tellg());
  v.resize(size / sizeof(T));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(T)));
  return static_cast<bool>(f);
}

}  // namespace

bool record(const RecordArgs& args, Recording& out, std::string& error) {
  Capture capture;
  // Room for the time limit plus 30 seconds, two samples per frame. It is allocated here because
  // on_process() can't grow it.
  out.monitor.assign(2 * static_cast<std::size_t>((args.time_limit_s + 30) * RATE), 0);
  // One entry per 64 frames is enough as long as buffers average at least that length.
  out.buffers.assign(static_cast<std::size_t>((args.time_limit_s + 30) * RATE / 64), MonitorBuffer{});
  capture.samples = &out.monitor;
  capture.buffers = &out.buffers;
  // Up to these sizes, no reallocation interrupts the timed read loop.
  out.chunks.reserve(1 << 20);
  out.pty.reserve(64 << 20);
  if (!start_capture(capture, args.sink, error)) {
    stop_capture(capture);
    return false;
  }
  pid_t pid = -1;
  out.started_ns = monotonic_ns();
  const int master = start_program(args, pid, error);
  // If the program did not start, the capture is still stopped below, and the result is false with
  // start_program()'s error.
  if (master >= 0) {
    read_output(master, pid, args.time_limit_s, args.answers, out);
    close(master);
  }
  // What the sink consumed last reaches the monitor a cycle later.
  usleep(300'000);
  stop_capture(capture);
  // Trimming must wait until the capture has stopped, since on_process() writes through pointers
  // to these vectors.
  out.monitor.resize(2 * capture.frames.load());
  out.buffers.resize(capture.count.load());
  if (capture.overflow.load()) {
    error = "the recording outgrew its room";
    return false;
  }
  return master >= 0;
}

bool save(const std::string& dir, const Recording& rec, std::string& error) {
  std::ofstream info(dir + "/recording.txt");
  info << "exit_code " << rec.exit_code << "\nstarted_ns " << rec.started_ns << "\nended_ns " << rec.ended_ns
       << "\ncpu_ns " << rec.cpu_ns << "\n";
  // Writing stops at the first file that fails, so a failed save can leave some of the files
  // behind.
  const bool ok = static_cast<bool>(info) && write_vector(dir + "/pty.chunks", rec.chunks) &&
                  write_vector(dir + "/monitor.buffers", rec.buffers) &&
                  write_vector(dir + "/monitor.raw", rec.monitor) &&
                  write_vector(dir + "/pty.raw", std::vector<char>(rec.pty.begin(), rec.pty.end()));
  if (!ok) error = "cannot write the recording into " + dir;
  return ok;
}

bool load(const std::string& dir, Recording& rec, std::string& error) {
  std::ifstream info(dir + "/recording.txt");
  std::string key;
  // Keys may come in any order, and a field whose key is absent keeps the value it had.
  while (info >> key) {
    if (key == "exit_code") info >> rec.exit_code;
    if (key == "started_ns") info >> rec.started_ns;
    if (key == "ended_ns") info >> rec.ended_ns;
    if (key == "cpu_ns") info >> rec.cpu_ns;
  }
  // read_vector() fills only vectors, so the terminal bytes pass through one on their way to the
  // string.
  std::vector<char> pty;
  const bool ok = read_vector(dir + "/pty.chunks", rec.chunks) && read_vector(dir + "/monitor.buffers", rec.buffers) &&
                  read_vector(dir + "/monitor.raw", rec.monitor) && read_vector(dir + "/pty.raw", pty);
  rec.pty.assign(pty.begin(), pty.end());
  if (!ok) error = "cannot read a recording in " + dir;
  return ok;
}

}  // namespace probe
