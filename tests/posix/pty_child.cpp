// Drives the real terminal platform the way the program does, for the pty
// tests. Scenarios (first argument):
//   show [FRAMES] [INTRO_MS]  intro lines, the screen opened as INITSCREEN
//                             does, then frames of the test picture every
//                             24 ms until a key (exit 0) or FRAMES frames
//                             (exit 0; default 2000)
//   busy                      like show 2000 400, with a hundred more lines
//                             (8 KB) at the end of the intro: more than a
//                             terminal not reading just then has room for
//                             before the screen opens
//   still                     one frame, then polls (as the sync waits do,
//                             presenting nothing) until a key: exit 0
//   idle                      one frame, then sleeps without a platform
//                             call (as a long frame does) until a signal
//   message                   like show, and at frame 5 writes a line to
//                             standard error
//   notice [FRAMES]           like show, and right after console_bind writes
//                             a line to standard error (as the sound library
//                             does when there is no output device)
//   crash SIGNAL              like show, then after 10 frames dies of SIGNAL
//                             ("segv" by a bad write, "abort" by abort())
//   slow FRAMES FILE [ROWS]   FRAMES pictures that change in every cell (or
//                             in the first ROWS rows only), one
//                             every 24 ms on the program's own frame clock;
//                             then writes to FILE the frames shown and the
//                             longest delay of a frame past its time (ms),
//                             and goes on showing the last picture every
//                             24 ms until a key (exit 0)
//   tick                      picture 0 with one cell changing a frame
//                             (frames of a few bytes), one every 24 ms
//                             until a key (exit 0)
//   wait                      a text line, the key wait, then "poll: key" or
//                             "poll: none" from one more poll; exit 1
//   jobshell SCENARIO...      a small job-control shell: runs the scenario in
//                             a process group of its own in the foreground,
//                             prints "PID n"; when it stops prints "STOPPED"
//                             and takes the terminal; SIGUSR1 puts it back in
//                             the foreground and continues it; ends with its
//                             exit status
#include <signal.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/ticks.h"
#include "tests/posix/pattern.h"
#include "tests/posix/screen_open.h"

namespace {

platform::CharInfo cells[platform::SCREEN_CELLS];

void open_screen() { ptytest::open_show_screen("Ostrevandine Textmodesystem"); }

int show(int frames, int intro_ms, const char* crash, int more_lines = 0) {
  platform::console_bind();
  // As the sound library's one line when there is no output device.
  if (crash != nullptr && std::strcmp(crash, "notice") == 0) std::fprintf(stderr, "a notice at the start\n");
  platform::console_clear();
  platform::console_write_line("Ostrevandine");
  platform::console_write_line("Please Wait...");
  platform::sleep_ms(static_cast<std::uint32_t>(intro_ms));
  for (int n = 0; n < more_lines; ++n)
    platform::console_write_line("..............................................................................");
  open_screen();
  vtest::pattern(cells);
  for (int n = 0; n < frames; ++n) {
    platform::screen_write(1, cells);
    if (platform::key_poll()) platform::process_exit(0);
    if (crash != nullptr && std::strcmp(crash, "message") == 0) {
      if (n == 5) std::fprintf(stderr, "a message during the show\n");
    } else if (crash != nullptr && std::strcmp(crash, "notice") != 0 && n == 10) {
      if (std::strcmp(crash, "abort") == 0) std::abort();
      int* volatile nowhere = nullptr;
      *nowhere = 1;
    }
    platform::sleep_ms(24);
  }
  platform::process_exit(0);
}

// The show's frame clock: frame n is due n * 24 ms after the first; a frame
// step that returns later than the next frame's time has held the show up.
int slow(int frames, const char* report, int rows) {
  platform::console_bind();
  open_screen();
  const std::uint32_t start = platform::tick_ms();
  std::uint32_t late_max = 0;
  platform::CharInfo moving[platform::SCREEN_CELLS];
  for (int n = 0; n < frames; ++n) {
    const std::uint32_t due = start + static_cast<std::uint32_t>(n) * 24;
    while (static_cast<std::int32_t>(platform::tick_ms() - due) < 0) platform::sleep_ms(1);
    vtest::pattern(moving, n);
    if (n == 0) vtest::pattern(cells, 0);
    std::memcpy(cells, moving, sizeof(platform::CharInfo) * static_cast<std::size_t>(rows * platform::SCREEN_COLS));
    platform::screen_write(1, cells);
    if (platform::key_poll()) platform::process_exit(0);
    const std::uint32_t late = platform::tick_ms() - due;
    if (late > late_max) late_max = late;
  }
  if (FILE* f = std::fopen(report, "w")) {
    std::fprintf(f, "frames %d late_max_ms %u\n", frames, static_cast<unsigned>(late_max));
    std::fclose(f);
  }
  for (int n = 0; n < 30000 / 24; ++n) {
    platform::screen_write(1, cells);
    if (platform::key_poll()) platform::process_exit(0);
    platform::sleep_ms(24);
  }
  platform::process_exit(3);
}

// Frames of a few bytes each: the terminal is asked after every one, yet
// none tells the link's pace.
int tick() {
  platform::console_bind();
  open_screen();
  vtest::pattern(cells, 0);
  for (int n = 0; n < 30000 / 24; ++n) {
    cells[0].attr = static_cast<std::uint16_t>(n % 256);
    platform::screen_write(1, cells);
    if (platform::key_poll()) platform::process_exit(0);
    platform::sleep_ms(24);
  }
  platform::process_exit(3);
}

// The show's frame clock for a number of ticks (milliseconds): a frame
// every 24 ms, each deadline slept to. Then the report says how far the
// tick count and the monotonic clock went meanwhile.
int clock_run(int ticks, const char* report) {
  platform::console_bind();
  open_screen();
  auto wall_ms = [] {
    struct timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  };
  const std::uint32_t start = platform::tick_ms();
  const long long wall_start = wall_ms();
  std::uint32_t deadline = start;
  for (int n = 0; static_cast<std::int32_t>(platform::tick_ms() - start) < ticks; ++n) {
    while (static_cast<std::uint32_t>(deadline - platform::tick_ms()) - 1u < 24u) platform::wait_until_ms(deadline);
    deadline = platform::tick_ms() + 24;
    vtest::pattern(cells, n);
    platform::screen_write(1, cells);
    if (platform::key_poll()) platform::process_exit(0);
  }
  const std::uint32_t ticked = platform::tick_ms() - start;
  const long long walked = wall_ms() - wall_start;
  if (FILE* f = std::fopen(report, "w")) {
    std::fprintf(f, "ticks %u wall %lld\n", static_cast<unsigned>(ticked), walked);
    std::fclose(f);
  }
  platform::process_exit(0);
}

volatile sig_atomic_t go_on = 0;
void on_usr1(int) { go_on = 1; }

int jobshell(char** argv) {
  signal(SIGTTOU, SIG_IGN);
  signal(SIGUSR1, on_usr1);
  // SIGUSR1 is taken only inside sigsuspend: one that came between the test
  // of go_on and a pause() would be missed, and the job never continued.
  sigset_t usr1, waiting;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, &waiting);
  sigdelset(&waiting, SIGUSR1);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_DFL);
    signal(SIGUSR1, SIG_DFL);
    sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
    char self[] = "/proc/self/exe";
    argv[-1] = self;
    execv(self, argv - 1);
    _exit(127);
  }
  setpgid(pid, pid);
  tcsetpgrp(0, pid);
  std::printf("PID %d\n", pid);
  std::fflush(stdout);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WUNTRACED) < 0) continue;
    if (WIFSTOPPED(status)) {
      tcsetpgrp(0, getpgrp());
      std::printf("STOPPED\n");
      std::fflush(stdout);
      while (!go_on) sigsuspend(&waiting);
      go_on = 0;
      tcsetpgrp(0, pid);
      kill(-pid, SIGCONT);
    } else if (WIFEXITED(status)) {
      return WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      std::printf("SIGNAL %d\n", WTERMSIG(status));
      return 128 + WTERMSIG(status);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* what = argv[1];
  if (std::strcmp(what, "show") == 0)
    return show(argc > 2 ? std::atoi(argv[2]) : 2000, argc > 3 ? std::atoi(argv[3]) : 0, nullptr);
  if (std::strcmp(what, "busy") == 0) return show(2000, 400, nullptr, 100);
  if (std::strcmp(what, "crash") == 0) return show(2000, 0, argc > 2 ? argv[2] : "segv");
  if (std::strcmp(what, "message") == 0) return show(2000, 0, "message");
  if (std::strcmp(what, "notice") == 0) return show(argc > 2 ? std::atoi(argv[2]) : 2000, 0, "notice");
  if (std::strcmp(what, "slow") == 0 && argc > 3)
    return slow(std::atoi(argv[2]), argv[3], argc > 4 ? std::atoi(argv[4]) : platform::SCREEN_ROWS);
  if (std::strcmp(what, "tick") == 0) return tick();
  if (std::strcmp(what, "still") == 0) {
    platform::console_bind();
    open_screen();
    vtest::pattern(cells);
    platform::screen_write(1, cells);
    for (int n = 0; n < 30000; ++n) {
      if (platform::key_poll()) platform::process_exit(0);
      platform::sleep_ms(1);
    }
    platform::process_exit(3);
  }
  if (std::strcmp(what, "idle") == 0) {
    platform::console_bind();
    open_screen();
    vtest::pattern(cells);
    platform::screen_write(1, cells);
    for (int n = 0; n < 300; ++n) sleep(1);
    platform::process_exit(3);
  }
  if (std::strcmp(what, "wait") == 0) {
    platform::console_bind();
    platform::console_write_line("waiting");
    platform::key_wait();
    platform::console_write_line(platform::key_poll() ? "poll: key" : "poll: none");
    platform::process_exit(1);
  }
  if (std::strcmp(what, "clock") == 0 && argc > 3) return clock_run(std::atoi(argv[2]), argv[3]);
  if (std::strcmp(what, "jobshell") == 0 && argc > 2) return jobshell(argv + 2);
  return 2;
}
