// The terminal's answers on a pseudo-terminal: the program asks its terminal
// after every frame and sends no frame while two are unanswered; answers
// never count as keys; a terminal that does not answer gets every frame as
// if it were never asked; and the give-back on a terminal that reads slowly
// is prompt and leaves no answer for the shell.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "tests/posix/pty_terminal.h"

namespace {

using namespace ptytest;
using Clock = std::chrono::steady_clock;

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The picture of the slow show with only its first two rows moving: picture
// 0 with the first rows of picture k.
bool rows_are(Pty& t, int k) {
  platform::CharInfo cells[platform::SCREEN_CELLS], moving[platform::SCREEN_CELLS];
  vtest::pattern(cells, 0);
  vtest::pattern(moving, k);
  std::memcpy(cells, moving, sizeof(platform::CharInfo) * 2 * platform::SCREEN_COLS);
  return t.screen().alt_screen() && vtest::compare_picture(t.screen(), cells, 0, 0).empty();
}

long long ms_since(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The key wait after INITMUSIC's failure lines is where a stray answer would
// do harm: it would take the key's place. The terminal answers the probe
// whole, or a byte at a time as a slow link may deliver it.
TEST(PtyAnswers, AnAnswerIsNoKeyAtTheFailurePrompt) {
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "answer split into bytes" : "answer whole");
    Pty t({"wait"}, 80, 24);
    t.answer(0, split);
    ASSERT_TRUE(t.until([&] { return t.saw("waiting"); }));
    EXPECT_TRUE(t.saw("\x1b[5n\x1b[c")) << "the terminal was not asked";
    EXPECT_EQ(t.finish(400), -1) << "an answer ended the key wait";
    t.type("x");
    const int status = t.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(t.saw("poll: none")) << "an answer was left over as a key";
    EXPECT_EQ(t.input_left(), "") << "an answer was left for the shell";
  }
}

// Once asked, a terminal that reads about 25 KB/s and answers 400 ms after
// it has read a request (a long way back), while two rows of the picture change a
// frame (under 3 KB): several frames fit in the pty's queue, yet the
// terminal never has more than two requests read and not yet answered, and
// still ends on the last picture.
TEST(PtyAnswers, NoMoreThanTwoFramesUnansweredOnASlowTerminal) {
  constexpr int FRAMES = 150;
  Pty t({"slow", std::to_string(FRAMES), "/dev/null", "2"}, 80, 50);
  t.answer();
  ASSERT_TRUE(t.until([&] { return t.requests_read() >= 3; })) << "frames carry no requests";
  const int before = t.requests_read();
  t.answer(400);
  const auto start = Clock::now();
  while (ms_since(start) < 3000) t.trickle(512, 20);
  EXPECT_GE(t.requests_read() - before, 6) << "frames stopped";
  EXPECT_LE(t.most_unanswered(), 2) << "a frame went out while two were unanswered";
  ASSERT_TRUE(t.until([&] { return t.picture_is(FRAMES - 1) || rows_are(t, FRAMES - 1); }, 10000))
      << "the last picture never arrived";
  EXPECT_EQ(count(t.bytes(), "\x1b[?2026h"), count(t.bytes(), "\x1b[?2026l")) << "a frame was left unfinished";
  t.type("q");
  EXPECT_EQ(t.finish(), 0);
  expect_given_back(t);
  EXPECT_EQ(t.input_left(), "") << "an answer was left for the shell";
}

// A terminal that answers nothing is asked once; after that frames go as
// they always did, one every 24 ms, and the exit does not wait for answers.
TEST(PtyAnswers, ATerminalThatNeverAnswersGetsEveryFrame) {
  Pty t({"slow", "100000", "/dev/null"}, 80, 50);
  ASSERT_TRUE(t.until([&] { return t.screen().alt_screen(); }));
  t.until([] { return false; }, 500);  // past the probe's wait
  const int before = count(t.bytes(), "\x1b[?2026h");
  t.until([] { return false; }, 1000);
  const int frames = count(t.bytes(), "\x1b[?2026h") - before;
  EXPECT_GE(frames, 30) << "frames waited for answers that never came";
  EXPECT_EQ(count(t.bytes(), "\x1b[5n"), 1) << "asked again after the probe";
  const auto key = Clock::now();
  t.type("q");
  EXPECT_EQ(t.finish(), 0);
  EXPECT_LT(ms_since(key), 1000);
  expect_given_back(t);
}

// The terminal stops reading (a stalled link) until the pty is full, then a
// key is typed and it reads on at about 16 KB/s: what was queued is dropped,
// so the give-back is read first and the program ends at once, having taken
// every answer it asked for.
TEST(PtyAnswers, GiveBackOnAFullTerminalIsPromptAndLeavesNoAnswer) {
  Pty t({"slow", "100000", "/dev/null"}, 80, 50);
  t.answer();
  ASSERT_TRUE(t.until([&] { return t.requests_read() >= 3; })) << "frames carry no requests";
  t.until([] { return false; }, 200);
  usleep(500000);  // nothing read: the pty fills
  const auto key = Clock::now();
  t.type("q");
  int status = -1;
  long long exit_ms = -1;
  while (ms_since(key) < 5000) {
    t.trickle(512, 30);
    if (waitpid(t.pid(), &status, WNOHANG) == t.pid()) {
      exit_ms = ms_since(key);
      break;
    }
  }
  ASSERT_GE(exit_ms, 0) << "the program did not end";
  t.mark_reaped();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The goal is 0.1 s; a loaded machine gets some slack.
  EXPECT_LT(exit_ms, 400) << "the give-back waited for the queued frames";
  RecordProperty("exit_ms", static_cast<int>(exit_ms));
  t.until([] { return false; }, 300);
  expect_given_back(t);
  EXPECT_EQ(t.input_left(), "") << "an answer was left for the shell";
}

// A key read while a frame goes out, on a fast terminal whose answers take
// 5 ms (as tmux's do), so that the last frame's answer is still on its way
// when the key is seen: the frame's request is among what the give-back waits
// for, so its answer is taken before the terminal is handed back, not left
// for the shell.
TEST(PtyAnswers, AKeyDuringTheShowLeavesNoAnswerForTheShell) {
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Pty t({"slow", "100000", "/dev/null", "2"}, 80, 50);
    t.answer(5);
    ASSERT_TRUE(t.until([&] { return t.requests_read() >= 5; })) << "frames carry no requests";
    t.type("q");
    EXPECT_EQ(t.finish(), 0);
    t.until([] { return false; }, 200);
    EXPECT_EQ(t.input_left(), "") << "an answer was left for the shell";
  }
}

// The probe's two answers reach the program cut so that the read which
// ends the first begins the second, 35 ms apart: each start is held its own
// 50 ms for the rest to come, so neither is taken for a key (the second's
// hold does not begin when the first's did).
TEST(PtyAnswers, TwoAnswersCutSoTheSecondBeginsAsTheFirstEndsAreNoKey) {
  Pty t({"wait"}, 80, 24);
  t.answer_cut(0, 35);
  ASSERT_TRUE(t.until([&] { return t.saw("waiting"); }));
  EXPECT_EQ(t.finish(400), -1) << "an answer ended the key wait";
  t.type("x");
  const int status = t.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(t.saw("poll: none")) << "an answer was left over as a key";
  EXPECT_EQ(t.input_left(), "") << "an answer was left for the shell";
}

// A terminal 450 ms away: the probe is given up after 200 ms and its answer
// comes later; frames of a few bytes then go one an answer. At the key the
// give-back's own request is answered a round trip later, and its wait
// lasts that long, so the answer is not left for the shell.
TEST(PtyAnswers, OnALinkOfHalfASecondTheGiveBacksAnswerIsNotLeftForTheShell) {
  Pty t({"tick"}, 80, 50);
  t.answer(450);
  ASSERT_TRUE(t.until([&] { return t.requests_read() >= 4; }, 8000)) << "frames carry no requests";
  t.type("q");
  EXPECT_EQ(t.finish(), 0);
  t.until([] { return false; }, 700);
  EXPECT_EQ(t.input_left(), "") << "an answer was left for the shell";
  expect_given_back(t);
}

// A signal while the start-up probe is out (its answers 60 ms away, the
// signal 25 ms after it): the give-back asks last and waits for that
// request's own answer, not for the probe's, which comes first.
TEST(PtyAnswers, ASignalWhileTheProbeIsOutLeavesNoAnswerForTheShell) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Pty t({"show", "2000", "400"}, 80, 50);
    t.answer(60);
    ASSERT_TRUE(t.until([&] { return t.saw("\x1b[5n\x1b[c"); })) << "the terminal was not asked";
    usleep(25000);
    kill(t.pid(), SIGTERM);
    const int status = t.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    t.until([] { return false; }, 200);
    EXPECT_EQ(t.input_left(), "") << "an answer was left for the shell";
  }
}

}  // namespace
