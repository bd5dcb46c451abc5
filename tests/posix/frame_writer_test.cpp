// The frame writer on a socketpair: a reader that keeps up sees every frame
// whole; one that falls behind costs frames, never a torn picture; the rest
// of a frame taken in part goes out before anything else; a resume stops a
// frame, and a reader that is gone ends the writing without a crash; with
// the link's leave (in simulated time), the requests after the frames and
// the frames held back for answers.
#include "platform/posix/frame_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "tests/posix/pattern.h"
#include "tests/terminal/vterm_screen.h"

namespace {

using namespace platform::terminal;
using platform::CharInfo;
using platform::SCREEN_CELLS;
using platform::SCREEN_COLS;
using platform::SCREEN_ROWS;

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// A writer on one end of a socketpair (a socket has no size: the picture's
// own is taken), a terminal emulator reading the other end.
class FrameWriterTest : public testing::Test {
 protected:
  // send_buffer 0 keeps the system's; a small one makes frames go out in part.
  void open(int send_buffer = 0) {
    signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    if (send_buffer > 0) setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    writer_init(*w_, fds_[0], true, ColourForm::direct, true);
  }
  void TearDown() override {
    for (int& fd : fds_)
      if (fd >= 0) close(fd);
  }
  // Reads what is there; the number of bytes read.
  std::size_t drain() {
    std::size_t total = 0;
    char buf[65536];
    for (ssize_t n; (n = read(fds_[1], buf, sizeof buf)) > 0; total += static_cast<std::size_t>(n)) {
      bytes_.append(buf, static_cast<std::size_t>(n));
      screen_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    return total;
  }
  std::string shows(int k) const {
    CharInfo cells[SCREEN_CELLS];
    vtest::pattern(cells, k);
    return vtest::compare_picture(screen_, cells, 0, 0);
  }
  static const CharInfo* picture(int k) {
    static CharInfo cells[SCREEN_CELLS];
    vtest::pattern(cells, k);
    return cells;
  }

  int fds_[2] = {-1, -1};
  std::unique_ptr<FrameWriter> w_ = std::make_unique<FrameWriter>();
  vtest::Screen screen_{SCREEN_ROWS, SCREEN_COLS, vtest::Form::direct};
  std::string bytes_;
};

TEST_F(FrameWriterTest, AReaderThatKeepsUpSeesEveryFrameWhole) {
  open();
  for (int k = 0; k < 4; ++k) {
    writer_present(*w_, picture(k));
    EXPECT_FALSE(writer_behind(*w_)) << "frame " << k;
    EXPECT_GT(drain(), 0u) << "frame " << k;
    EXPECT_EQ(shows(k), "") << "frame " << k;
  }
  // Shown already: nothing to send.
  writer_present(*w_, picture(3));
  EXPECT_EQ(drain(), 0u);
}

TEST_F(FrameWriterTest, AFrameTakenInPartIsFinishedBeforeAnyLaterOne) {
  open(4096);
  writer_present(*w_, picture(0));
  ASSERT_TRUE(writer_behind(*w_)) << "the frame went out whole: the buffer is too big for this test";
  ASSERT_GT(w_->pending_size, 0u);
  // Later frames are dropped while the rest is pending; the reader reads on
  // and the writer is called again as the show would, with the newest frame.
  for (int step = 0; step < 10000 && writer_behind(*w_); ++step) {
    writer_present(*w_, picture(1));
    drain();
  }
  ASSERT_FALSE(writer_behind(*w_)) << "never caught up";
  drain();
  EXPECT_EQ(shows(1), "");
  EXPECT_EQ(count(bytes_, "\x1b[?2026h"), count(bytes_, "\x1b[?2026l")) << "a frame was left unfinished";
  EXPECT_EQ(count(bytes_, "\x1b[?2026h"), 2) << "frame 0, then frame 1 against it";
}

TEST_F(FrameWriterTest, AFrameWithNoRoomIsDroppedAndTheNextEncodedAgainstWhatIsShown) {
  open(4096);
  writer_present(*w_, picture(0));
  for (int step = 0; step < 10000 && writer_behind(*w_); ++step) {
    drain();
    writer_present(*w_, picture(0));
  }
  drain();
  ASSERT_EQ(shows(0), "");
  // Fill the socket so that it has no room at all.
  const std::string junk(4096, ' ');
  while (write(fds_[0], junk.data(), junk.size()) > 0) {
  }
  writer_present(*w_, picture(1));
  EXPECT_TRUE(writer_behind(*w_));
  EXPECT_EQ(w_->pending_size, 0u) << "nothing of a dropped frame goes out";
  // Throw the junk away unread: the terminal still shows frame 0.
  char buf[65536];
  while (read(fds_[1], buf, sizeof buf) > 0) {
  }
  for (int step = 0; step < 10000 && writer_behind(*w_); ++step) {
    writer_present(*w_, picture(2));
    drain();
  }
  drain();
  EXPECT_EQ(shows(2), "");
}

TEST_F(FrameWriterTest, SettleSendsTheRestWaitingForTheReader) {
  open(4096);
  writer_present(*w_, picture(0));
  ASSERT_GT(w_->pending_size, 0u);
  std::atomic<bool> settled{false};
  std::thread reader([&] {
    while (!settled) {
      drain();
      usleep(1000);
    }
  });
  writer_settle(*w_);
  settled = true;
  reader.join();
  drain();
  EXPECT_EQ(w_->pending_size, 0u);
  EXPECT_EQ(shows(0), "");
}

TEST_F(FrameWriterTest, AResumeStopsTheFrameAndTheNextRepaintsWhole) {
  open(4096);
  std::atomic<int> resumed{0};
  w_->interrupted = &resumed;
  writer_present(*w_, picture(0));
  ASSERT_GT(w_->pending_size, 0u);
  drain();
  resumed = 1;
  writer_present(*w_, picture(0));
  EXPECT_EQ(drain(), 0u) << "written after the resume";
  // The terminal was given back (its sequence ended by CAN) and taken again.
  resumed = 0;
  writer_forget(*w_);
  screen_.feed("\x18\x1b[?2026l\x1b[0m\x1b[H\x1b[2J");
  bytes_.clear();
  for (int step = 0; step < 10000 && (step == 0 || writer_behind(*w_)); ++step) {
    writer_present(*w_, picture(1));
    drain();
  }
  EXPECT_EQ(shows(1), "");
  EXPECT_EQ(count(bytes_, "\x1b[?2026h"), 1);
}

TEST_F(FrameWriterTest, AReaderThatIsGoneEndsTheWritingQuietly) {
  open();
  writer_present(*w_, picture(0));
  close(fds_[1]);
  fds_[1] = -1;
  writer_present(*w_, picture(1));
  EXPECT_TRUE(w_->broken);
  EXPECT_FALSE(writer_behind(*w_)) << "nothing more is owed to a terminal that is gone";
  writer_present(*w_, picture(2));
  writer_settle(*w_);
}

// The writer with the link's leave, in simulated time (nanoseconds): the
// link asked by status, the probe having taken round_trip_ns.
void asked_by_status(Link& link, std::int64_t round_trip_ns, std::int64_t now) {
  link_init(link, true);
  link_probe_sent(link, now - round_trip_ns);
  const std::string answer = "\x1b[0n\x1b[?62;22c";
  unsigned char out[64];
  link_take_input(link, reinterpret_cast<const unsigned char*>(answer.data()), answer.size(), out, now);
}

// Answers to the frames' requests, at now.
void answer(Link& link, int answers, std::int64_t now) {
  std::string bytes;
  for (int i = 0; i < answers; ++i) bytes += "\x1b[0n";
  unsigned char out[128];
  link_take_input(link, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, now);
}

// The time after now at which the link lets a frame go.
std::int64_t when_free(const Link& link, std::int64_t now) {
  const std::int64_t at = link_next_frame_at(link);
  return at > now ? at : now;
}

constexpr std::int64_t MS = 1000000;

// A terminal that is asked: every frame ends with the request. Until an
// answer has told how fast the link is, one frame at a time; then (a fast
// link here: each frame read within a millisecond) two may be unanswered,
// and the next is dropped (not encoded: nothing goes out, the reader still
// shows what it had) until an answer lets the newest go, encoded against
// what was shown.
TEST_F(FrameWriterTest, TwoFramesUnansweredHoldTheNextUntilAnAnswer) {
  open();
  Link link;
  std::int64_t t = 1000 * MS;
  asked_by_status(link, 0, t);
  writer_present(*w_, picture(0), link, t);
  drain();
  EXPECT_EQ(bytes_.substr(bytes_.size() - 4), "\x1b[5n") << "the frame carries no request";
  writer_present(*w_, picture(1), link, t);
  EXPECT_EQ(drain(), 0u) << "a second frame went before the link was known";
  t += MS;
  answer(link, 1, t);
  for (int k = 2; k < 4; ++k) {
    t = when_free(link, t);
    writer_present(*w_, picture(k), link, t);
    EXPECT_GT(drain(), 0u) << "frame " << k;
  }
  EXPECT_EQ(link.unanswered, 2);
  writer_present(*w_, picture(4), link, t);
  EXPECT_EQ(drain(), 0u) << "a third frame went out unanswered";
  EXPECT_TRUE(writer_behind(*w_));
  EXPECT_TRUE(link_frame_held(link, t));
  EXPECT_EQ(shows(3), "");
  t += MS;
  answer(link, 1, t);
  t = when_free(link, t);
  EXPECT_FALSE(link_frame_held(link, t));
  writer_present(*w_, picture(5), link, t);
  EXPECT_GT(drain(), 0u);
  EXPECT_EQ(shows(5), "");
  EXPECT_EQ(count(bytes_, "\x1b[5n"), 4);
  // Answers that come after a give-back are not counted twice.
  answer(link, 5, t + MS);
  EXPECT_EQ(link.unanswered, 0);
  // A terminal that is not asked gets no request.
  link_init(link, false);
  writer_present(*w_, picture(6), link, t + 2 * MS);
  drain();
  EXPECT_EQ(count(bytes_, "\x1b[5n"), 4);
  EXPECT_EQ(shows(6), "");
}

// A link that took 200 ms to draw a whole frame, 40 ms of it the round trip:
// with one frame unanswered the next is held until the first is nearly
// drawn (so it does not wait behind it), then goes; a fast link would have
// let it go at once.
TEST_F(FrameWriterTest, OnASlowLinkTheSecondFrameGoesAsTheFirstIsNearlyDrawn) {
  open();
  Link link;
  std::int64_t t = 1000 * MS;
  asked_by_status(link, 40 * MS, t);
  writer_present(*w_, picture(0), link, t);
  drain();
  t += 200 * MS;
  answer(link, 1, t);
  EXPECT_GT(link.ns_per_byte, 0.0);
  writer_present(*w_, picture(1), link, t);
  const std::int64_t sent = t;
  EXPECT_GT(drain(), 0u) << "one frame unanswered holds nothing back";
  ASSERT_TRUE(link_frame_held(link, t));
  // Frame 1 is as large as frame 0 (every cell changes): about 160 ms of
  // bytes, arriving from 20 ms after it went, due 20 ms before it is done.
  const std::int64_t wait_ms = (link_next_frame_at(link) - sent) / MS;
  EXPECT_GT(wait_ms, 100);
  EXPECT_LT(wait_ms, 220);
  writer_present(*w_, picture(2), link, t);
  EXPECT_EQ(drain(), 0u) << "the second frame went while the first was far from drawn";
  t = when_free(link, t);
  writer_present(*w_, picture(3), link, t);
  EXPECT_GT(drain(), 0u);
  EXPECT_EQ(link.unanswered, 2);
  EXPECT_EQ(shows(3), "");
}

}  // namespace
