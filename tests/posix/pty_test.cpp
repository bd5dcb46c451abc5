// The real terminal platform on a pseudo-terminal: a small program drives it
// as the show does (tests/posix/pty_child.cpp), a terminal emulator reads
// what it writes, and the test checks the picture, the keys, and that every
// way out gives the terminal back as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/posix/pattern.h"
#include "tests/posix/pty_terminal.h"
#include "tests/terminal/vterm_screen.h"

namespace {

using namespace ptytest;

class PtyShow : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(PtyShow, PictureCentredThenAKeyEndsItAndAllIsGivenBack) {
  const auto [cols, rows] = GetParam();
  Pty t({"show"}, cols, rows);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); })) << "no picture";
  EXPECT_TRUE(t.raw()) << "keys are read raw";
  EXPECT_FALSE(t.screen().cursor_visible());
  EXPECT_EQ(t.screen().title(), "Ostrevandine Textmodesystem");
  const std::size_t saved = t.bytes().find("\x1b[22;0t");
  const std::size_t titled = t.bytes().find("\x1b]0;Ostrevandine Textmodesystem\x07");
  ASSERT_NE(saved, std::string::npos) << "the user's title is not saved";
  ASSERT_NE(titled, std::string::npos);
  EXPECT_LT(saved, titled) << "the user's title is saved first";
  t.type("\x1b[A");  // a cursor key
  const int status = t.finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expect_given_back(t);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PtyShow,
                         testing::Values(std::pair{80, 50}, std::pair{120, 60}, std::pair{81, 51}));

TEST(Pty, ColourFormFromTheEnvironmentAndTerminfo) {
  struct Row {
    std::vector<Env> env;
    const char* code;  // a code of the form chosen
    const char* not_code;
  };
  const Row rows[] = {
      // 24-bit colour takes the 256-colour codes only for colours that are
      // exactly such entries: never light grey's 248.
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, "8;2;", "8;5;248"},
      {{{"TERM", "xterm-256color"}}, "8;5;248", "8;2;"},
      {{{"TERM", "xterm"}}, "\x1b[4", "48;"},
      // GNU screen passes on COLORTERM but shows no 24-bit colour; tmux does.
      {{{"TERM", "screen"}, {"COLORTERM", "truecolor"}, {"STY", "1.pts-0.host"}}, "\x1b[4", "48;"},
      {{{"TERM", "screen"}, {"COLORTERM", "truecolor"}, {"TMUX", "/tmp/tmux-0/default,1,0"}}, "8;2;", "8;5;248"},
      // xterm and st show 24-bit colour without saying so.
      {{{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(379)"}}, "8;2;", "8;5;248"},
      {{{"TERM", "st-256color"}}, "8;2;", "8;5;248"},
  };
  for (const Row& r : rows) {
    Pty t({"show"}, 80, 50, r.env);
    ASSERT_TRUE(t.until([&] { return t.saw("\x1b[?2026l"); })) << r.code;
    EXPECT_TRUE(t.saw(r.code)) << r.env[0].value << " " << r.code;
    EXPECT_FALSE(t.saw(r.not_code)) << r.env[0].value << " " << r.not_code;
    t.type("q");
    EXPECT_EQ(t.finish(), 0);
  }
}

// The fault: st and urxvt have no title stack, so the show's title stayed in
// their title bar after the show.
TEST(Pty, NoTitleWhereTheTerminalCannotGiveItsOwnBack) {
  Pty t({"show"}, 80, 50, {{"TERM", "st-256color"}});
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); })) << "no picture";
  t.type("q");
  EXPECT_EQ(t.finish(), 0);
  EXPECT_EQ(t.bytes().find("\x1b]0;"), std::string::npos) << "a title was set";
  EXPECT_EQ(t.bytes().find("\x1b[22;0t"), std::string::npos);
  EXPECT_EQ(t.screen().title(), "");
  expect_given_back(t);
}

TEST(Pty, IntroLinesOnTheStartingScreenThenTheProgramsOwn) {
  Pty t({"show", "2000", "400"}, 80, 50);
  ASSERT_TRUE(t.until([&] { return t.screen().row_text(1) == "Please Wait..."; }));
  EXPECT_EQ(t.screen().row_text(0), "Ostrevandine");
  EXPECT_FALSE(t.screen().alt_screen());
  // Typed during the intro: not echoed, and it ends the show at the first poll.
  t.type("abc");
  const int status = t.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(t.saw("abc"));
  // After the screen opened and one frame was shown.
  const std::size_t opened = t.bytes().find("\x1b[?1049h"), frame = t.bytes().find("\x1b[?2026h");
  ASSERT_NE(opened, std::string::npos) << "the screen never opened";
  ASSERT_NE(frame, std::string::npos) << "no frame was shown";
  EXPECT_LT(opened, frame);
  EXPECT_NE(t.bytes().find("\x1b[?2026l"), std::string::npos);
  expect_given_back(t);
}

// The fault: the give-back dropped what was queued for the terminal whenever
// the first frame had not all gone out, and with it the screen's opening:
// the terminal left a screen it never entered (and the cursor went to the
// top). A terminal only a moment behind keeps all it was sent.
TEST(Pty, AKeyInTheIntroOnATerminalAMomentBehindLosesNothingSent) {
  Pty t({"busy"}, 80, 50);
  ASSERT_TRUE(t.until([&] { return t.saw("Please Wait..."); }));
  t.type("q");
  usleep(700000);  // the terminal reads nothing until the program has ended
  const int status = t.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::size_t opened = t.bytes().find("\x1b[?1049h"), frame = t.bytes().find("\x1b[?2026h");
  ASSERT_NE(opened, std::string::npos) << "the screen's opening was dropped";
  ASSERT_NE(frame, std::string::npos) << "the first frame was dropped";
  EXPECT_LT(opened, frame);
  expect_given_back(t);
}

TEST(Pty, TooSmallThenLargeEnough) {
  Pty t({"show"}, 80, 24);
  ASSERT_TRUE(t.until([&] { return t.screen().row_text(11).find("needs 80 x 50") != std::string::npos; }))
      << t.screen().row_text(11);
  EXPECT_NE(t.screen().row_text(12).find("has 80 x 24"), std::string::npos);
  t.resize(100, 60);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); })) << "no picture after the resize";
  t.type("q");
  EXPECT_EQ(t.finish(), 0);
  expect_given_back(t);
}

TEST(Pty, ResizeRepaintsCentred) {
  Pty t({"show"}, 80, 50);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); }));
  t.resize(130, 55);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); }));
  t.type(" ");
  EXPECT_EQ(t.finish(), 0);
}

TEST(Pty, BetweenFramesAResizeOrAResumeShowsTheScreenAtOnce) {
  // The sync waits present nothing; the terminal still gets its picture.
  Pty t({"jobshell", "still"}, 80, 24);
  ASSERT_TRUE(t.until([&] { return t.screen().row_text(11).find("needs 80 x 50") != std::string::npos; }));
  t.resize(90, 54);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); })) << "no picture after the resize";
  const std::size_t at = t.bytes().find("PID ");
  ASSERT_NE(at, std::string::npos);
  kill(std::stoi(t.bytes().substr(at + 4)), SIGTSTP);
  ASSERT_TRUE(t.until([&] { return t.saw("STOPPED"); }));
  kill(t.pid(), SIGUSR1);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); })) << "no picture after the resume";
  t.type("q");
  EXPECT_EQ(t.finish(), 0);
  expect_given_back(t);
}

TEST(Pty, AFrameTakenInPartIsFinishedWithNoFurtherCall) {
  // One picture of more than the terminal takes at once, then the program
  // sleeps and calls nothing: the rest goes out as soon as the terminal
  // reads, not when the next frame would come.
  Pty t({"idle"}, 80, 50);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); }, 3000)) << "the picture was left unfinished";
  EXPECT_GT(t.bytes().size(), 20000u) << "the picture fitted in one write: nothing was tested";
  kill(t.pid(), SIGTERM);
  const int status = t.finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 143);
}

TEST(Pty, ARepaintNeedsNoCallFromTheProgram) {
  // The key poll only reads keys: the platform's own writer repaints after a
  // resize, while the program is busy elsewhere and calls nothing.
  Pty t({"idle"}, 80, 24);
  ASSERT_TRUE(t.until([&] { return t.screen().row_text(11).find("needs 80 x 50") != std::string::npos; }));
  t.resize(100, 56);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); })) << "no picture after the resize";
  kill(t.pid(), SIGTERM);
  const int status = t.finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 143);
  expect_given_back(t);
}

struct SignalCase {
  int sig;
  int code;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << "signal " << c.sig << ", exit code " << c.code; }

class PtyQuitSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(PtyQuitSignal, GivesTheTerminalBackAndExits) {
  Pty t({"show"}, 80, 50);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); }));
  kill(t.pid(), GetParam().sig);
  const int status = t.finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), GetParam().code);
  expect_given_back(t);
}

INSTANTIATE_TEST_SUITE_P(Signals, PtyQuitSignal,
                         testing::Values(SignalCase{SIGTERM, 143}, SignalCase{SIGHUP, 129}, SignalCase{SIGINT, 130},
                                         SignalCase{SIGQUIT, 131}),
                         [](const testing::TestParamInfo<SignalCase>& i) { return std::string(sigabbrev_np(i.param.sig)); });

TEST(Pty, SignalOnAStalledTerminalGivesBackWithinASecondOrSo) {
  // Pictures of more than 60 KB each fill the terminal's buffer once nothing
  // reads it; a SIGTERM then must not wait for the reader to come back.
  Pty t({"slow", "100000", "/dev/null"}, 80, 50);
  ASSERT_TRUE(t.until([&] { return t.screen().alt_screen(); }));
  usleep(300000);  // nothing read meanwhile: the buffer is full
  const auto sent = std::chrono::steady_clock::now();
  kill(t.pid(), SIGTERM);
  const int status = t.finish_unread(5000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
  ASSERT_NE(status, -1) << "still waiting for the terminal after 5 s";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 143);
  EXPECT_LT(took.count(), 2500) << "gave back only after " << took.count() << " ms";
}

TEST(Pty, MessagesDuringTheShowAppearAfterIt) {
  Pty t({"message"}, 80, 50);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); }));
  t.pump(200);
  EXPECT_TRUE(t.picture_shown()) << "standard error wrote into the picture";
  EXPECT_FALSE(t.saw("a message during the show"));
  t.type("q");
  EXPECT_EQ(t.finish(), 0);
  expect_given_back(t);
  const std::size_t left = t.bytes().rfind("\x1b[?1049l");
  const std::size_t message = t.bytes().find("a message during the show");
  ASSERT_NE(left, std::string::npos) << "the program's screen was never left";
  ASSERT_NE(message, std::string::npos) << "the message was lost";
  EXPECT_GT(message, left) << "written after the screen was given back";
}

TEST(Pty, WithoutAnAlternateScreenTheShowLeavesAClearScreen) {
  // GNU screen without altscreen and mosh ignore the alternate screen: the
  // last frame stayed there under the shell's prompt.
  Pty t({"show"}, 80, 50);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); }));
  t.pump(200);
  t.type("q");
  EXPECT_EQ(t.finish(), 0);
  expect_given_back(t);
  vtest::Screen plain(50, 80, vtest::Form::direct, false);
  plain.feed(t.bytes());
  for (int r = 0; r < 50; ++r) ASSERT_EQ(plain.row_text(r), "") << "row " << r;
}

TEST(Pty, CtrlCIsAKeyLikeAnyOther) {
  Pty t({"show"}, 80, 50);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); }));
  t.type("\x03");
  const int status = t.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expect_given_back(t);
}

class PtyCrash : public testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P(PtyCrash, GivesTheTerminalBackThenDiesOfTheSignal) {
  Pty t({"crash", GetParam().first}, 80, 50);
  const int status = t.finish();
  if (t.saw("Sanitizer")) {
    // A sanitizer's handler was there first: it reports and exits.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 0);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), GetParam().second);
  }
  EXPECT_TRUE(t.saw("\x1b[?1049h"));
  expect_given_back(t);
}

INSTANTIATE_TEST_SUITE_P(Faults, PtyCrash,
                         testing::Values(std::pair{"segv", SIGSEGV}, std::pair{"abort", SIGABRT}),
                         [](const testing::TestParamInfo<std::pair<const char*, int>>& i) {
                           return std::string(i.param.first);
                         });

TEST(Pty, StopFromOutsideGivesTheTerminalBackUntilContinued) {
  Pty t({"jobshell", "show"}, 80, 50);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); }));
  const std::size_t at = t.bytes().find("PID ");
  ASSERT_NE(at, std::string::npos);
  const pid_t show = std::stoi(t.bytes().substr(at + 4));
  kill(show, SIGTSTP);
  ASSERT_TRUE(t.until([&] { return t.saw("STOPPED"); }));
  EXPECT_FALSE(t.screen().alt_screen());
  EXPECT_TRUE(t.screen().cursor_visible());
  EXPECT_EQ(t.settings_as_before(), "") << "the user's settings while stopped";
  // fg: back in the foreground, the terminal taken again, the picture whole.
  kill(t.pid(), SIGUSR1);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); })) << "no repaint after the resume";
  EXPECT_TRUE(t.raw());
  EXPECT_FALSE(t.screen().cursor_visible());
  t.type("q");
  const int status = t.finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expect_given_back(t);
}

TEST(Pty, TimeStoppedDoesNotCountInTheTicks) {
  // Two seconds of ticks with a stop of about 1.5 s (SIGTSTP, then fg) in the
  // middle: the monotonic clock goes on through the stop, the tick count
  // goes on from where it stood.
  char path[] = "/tmp/quorvanel-clock-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  unlink(path);
  Pty t({"jobshell", "clock", "2000", path}, 80, 50);
  // Its screen is open: its handlers are in place.
  ASSERT_TRUE(t.until([&] { return t.screen().alt_screen(); }));
  const std::size_t at = t.bytes().find("PID ");
  ASSERT_NE(at, std::string::npos);
  const pid_t show = std::stoi(t.bytes().substr(at + 4));
  t.pump(300);
  kill(show, SIGTSTP);
  ASSERT_TRUE(t.until([&] { return t.saw("STOPPED"); }));
  t.pump(1500);
  kill(t.pid(), SIGUSR1);
  unsigned ticks = 0;
  long long wall = 0;
  ASSERT_TRUE(t.until(
      [&] {
        FILE* f = std::fopen(path, "r");
        if (f == nullptr) return false;
        const bool ok = std::fscanf(f, "ticks %u wall %lld", &ticks, &wall) == 2;
        std::fclose(f);
        return ok;
      },
      20000));
  unlink(path);
  EXPECT_EQ(t.finish(), 0);
  EXPECT_GE(ticks, 2000u);
  EXPECT_LT(ticks, 2100u) << "the ticks ran on past their end";
  EXPECT_GE(wall - ticks, 1400) << "the time stopped was counted";
  EXPECT_LT(wall - ticks, 4000) << "more was left out than the stop";
}

TEST(Pty, ContinuedAfterAStopItCouldNotSeeItRepaintsAndTakesTheKeysAgain) {
  // SIGSTOP has no handler: meanwhile a shell may write over the picture and
  // set its own terminal settings. SIGCONT must put both right.
  Pty t({"show"}, 80, 50);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); }));
  kill(t.pid(), SIGSTOP);
  t.pump(100);
  t.write_to_terminal("\x1b[0m\x1b[2J[1]+  Stopped\r\n");
  t.set_cooked();
  ASSERT_TRUE(t.until([&] { return !t.picture_shown(); }));
  kill(t.pid(), SIGCONT);
  ASSERT_TRUE(t.until([&] { return t.picture_shown(); })) << "no repaint after SIGCONT";
  EXPECT_TRUE(t.raw());
  t.type("q");
  EXPECT_EQ(t.finish(), 0);
  expect_given_back(t);
}

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(Pty, SlowTerminalCostsFramesNotTheClockAndCatchesUp) {
  // A terminal that reads 512 bytes every 10 ms (about 50 KB/s) while the show
  // draws pictures that change in every cell (more than 60 KB each): writes
  // that waited for the terminal would hold every frame up by more than a
  // second. Frames are dropped instead, the show keeps its clock, and once the
  // terminal reads on it shows the last picture, every frame begun also ended.
  char path[] = "/tmp/quorvanel-slow-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  unlink(path);
  constexpr int FRAMES = 60;
  Pty t({"slow", std::to_string(FRAMES), path}, 80, 50);
  int frames = -1;
  unsigned late_max = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (frames < 0 && std::chrono::steady_clock::now() < end) {
    t.trickle(512, 10);
    if (FILE* f = std::fopen(path, "r")) {
      if (std::fscanf(f, "frames %d late_max_ms %u", &frames, &late_max) != 2) frames = -1;
      std::fclose(f);
    }
  }
  unlink(path);
  ASSERT_EQ(frames, FRAMES) << "the show did not get through its frames: it waited for the terminal";
  EXPECT_LT(late_max, 500u) << "a frame step waited for the terminal";
  ASSERT_TRUE(t.until([&] { return t.picture_is(FRAMES - 1); }, 10000)) << "the last picture never arrived whole";
  const int begun = count(t.bytes(), "\x1b[?2026h");
  EXPECT_LT(begun, FRAMES) << "no frame was dropped";
  EXPECT_EQ(count(t.bytes(), "\x1b[?2026l"), begun) << "a frame was left unfinished";
  t.type("q");
  EXPECT_EQ(t.finish(), 0);
  expect_given_back(t);
}

TEST(Pty, KeyWaitLeavesTheSecondPartOfACursorKey) {
  struct Row {
    const char* keys;
    const char* then;
  };
  for (const Row& r : {Row{"\x1b[B", "poll: key"}, Row{"x", "poll: none"}, Row{"\x1bOP", "poll: key"}}) {
    Pty t({"wait"}, 80, 24);
    ASSERT_TRUE(t.until([&] { return t.saw("waiting"); }));
    t.type(r.keys);
    const int status = t.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(t.saw(r.then)) << r.then;
    EXPECT_EQ(t.settings_as_before(), "");
  }
}

// ---- standard input or output that is no terminal ---------------------------------

struct PipedRun {
  int status;
  std::string out;
};

// Runs the driver with standard input from the bytes (or /dev/null) and
// standard output into a pipe.
PipedRun run_piped(std::vector<std::string> args, const char* input) {
  int out[2], in[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(in), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    if (input != nullptr) {
      dup2(in[0], 0);
    } else {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
    }
    close(out[0]);
    close(in[1]);
    setsid();  // no controlling terminal
    exec_driver(args);
  }
  close(out[1]);
  close(in[0]);
  if (input != nullptr) (void)!write(in[1], input, std::strlen(input));
  close(in[1]);
  PipedRun r{0, ""};
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  waitpid(pid, &r.status, 0);
  return r;
}

TEST(Pipes, ShowRunsToItsEndWithoutATerminal) {
  const PipedRun r = run_piped({"show", "30"}, nullptr);
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  EXPECT_EQ(r.out, "Ostrevandine\nPlease Wait...\n") << "text lines only, no escape sequences";
}

TEST(Pipes, KeysFromAPipeAndTheWaitReturnsAtEndOfFile) {
  PipedRun r = run_piped({"wait"}, nullptr);
  EXPECT_EQ(r.out, "waiting\npoll: none\n");
  r = run_piped({"wait"}, "\x1b[A");
  EXPECT_EQ(r.out, "waiting\npoll: key\n");
  r = run_piped({"show", "2000"}, "q");
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
}

TEST(Pipes, ClosedReaderDoesNotEndTheShow) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    execl(PTY_CHILD, PTY_CHILD, "show", "20", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[0]);
  close(out[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
