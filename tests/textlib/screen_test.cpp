#include <gtest/gtest.h>

#include "platform/fake/fake.h"
#include "tests/support/fixture.h"
#include "textlib/textlib.h"

namespace {

using namespace textlib;

class Screen : public support::Fixture {};

TEST_F(Screen, PutPixelClipsAsUnsigned16) {
  PUTPIXEL(159, 99, 7);
  EXPECT_EQ(SCRBUFF[15999], 7);
  const struct {
    std::uint16_t x, y;
  } outside[] = {{160, 0}, {0, 100}, {65535, 0}, {0, 65535}, {static_cast<std::uint16_t>(-1), 5}};
  for (const auto& p : outside) PUTPIXEL(p.x, p.y, 9);
  int set = 0;
  for (std::uint8_t b : SCRBUFF) set += b != 0;
  EXPECT_EQ(set, 1);
  PUTPIXEL(3, 2, 0x1234);
  EXPECT_EQ(SCRBUFF[2 * 160 + 3], 0x34);
}

TEST_F(Screen, ClearBuffTakesTheLowByte) {
  CLEARBUFF(0x1234);
  for (std::uint8_t b : SCRBUFF) ASSERT_EQ(b, 0x34);
}

// Fills the 2 x 2 pixels of cell (c, r): top-left, top-right, bottom-left,
// bottom-right.
void put_cell(int c, int r, int tl, int tr, int bl, int br) {
  SCRBUFF[2 * r * 160 + 2 * c] = static_cast<std::uint8_t>(tl);
  SCRBUFF[2 * r * 160 + 2 * c + 1] = static_cast<std::uint8_t>(tr);
  SCRBUFF[(2 * r + 1) * 160 + 2 * c] = static_cast<std::uint8_t>(bl);
  SCRBUFF[(2 * r + 1) * 160 + 2 * c + 1] = static_cast<std::uint8_t>(br);
}

TEST_F(Screen, HalfBlockCellsBlendPairs) {
  struct Case {
    int tl, tr, bl, br;
    int attr;
  };
  const Case cases[] = {
      {5, 5, 5, 5, 0x55},        // one colour: background and foreground alike
      {7, 0, 15, 9, 0x83},       // left 7 right 0 -> 8; left 15 right 9 -> 3
      {8, 7, 0, 0, 0x70},        // left 8 right 7 -> 7
      {7, 8, 3, 3, 0x73},        // left 7 right 8 -> 7 as well
      {0x17, 0x17, 0x17, 0x17, 0x77},  // only the low four bits count
      {2, 4, 0, 12, 0x24},       // two dark colours: the left one; black with 12 -> 4
      {15, 1, 1, 15, 0x99},      // white with a dark colour -> its light counterpart
  };
  int c = 0;
  for (const Case& k : cases) put_cell(c++, 3, k.tl, k.tr, k.bl, k.br);
  convert_hires();
  c = 0;
  for (const Case& k : cases) {
    const auto& cell = CI[3 * 80 + c++];
    EXPECT_EQ(cell.ch, 220);
    EXPECT_EQ(cell.attr, k.attr) << "case " << c - 1;
  }
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(CI[i].ch, 220);
}

TEST_F(Screen, InterIsSymmetricWithBlackAndWhite) {
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(INTER[k], INTER[k * 16]) << k;
    EXPECT_EQ(INTER[15 * 16 + k], INTER[k * 16 + 15]) << k;
    EXPECT_EQ(INTER[k * 17], k);
  }
}

TEST_F(Screen, InitScreenOpensTheScreenInOrder) {
  SCRBUFF[100] = 3;
  CI = nullptr;
  INITSCREEN();
  const std::vector<std::string> expected = {
      "clear", "create", "activate", "size:80x50", "mode:0", "title:Ostrevandine Textmodesystem",
      "cursor:1,0"};
  EXPECT_EQ(fake::events(), expected);
  EXPECT_EQ(SCRBUFF[100], 0);
  ASSERT_NE(CI, nullptr);
  BLITSCREENHIRES();
  EXPECT_EQ(fake::frames(), 1u);
  EXPECT_EQ(fake::last_frame()[0].ch, 220);
}

// ---- the frame clock ----------------------------------------------------

void at_ms(std::uint64_t ms) { fake::set_time_us(ms * 1000); }

TEST_F(Screen, FirstWaitReturnsAtOnceThenPacesAt24ms) {
  at_ms(5000);
  WAITRETRACE();
  EXPECT_LT(fake::time_us(), 5000 * 1000 + 100);  // deadline 0: no wait
  const std::uint64_t first = fake::time_us();
  WAITRETRACE();
  EXPECT_GE(fake::time_us() - first, 24000u);
  EXPECT_LT(fake::time_us() - first, 25000u);
}

TEST_F(Screen, WaitSleepsToTheDeadlineInsteadOfReadingTheClockWithoutPause) {
  // The deadline 24 ms ahead: the wait sleeps once and returns where the
  // deadline's millisecond begins, reading the clock a handful of times, not
  // for every microsecond in between.
  at_ms(5000);
  WAITRETRACE();
  const std::uint64_t reads = fake::tick_reads();
  const std::uint64_t waits = fake::clock_waits();
  WAITRETRACE();
  EXPECT_EQ(fake::clock_waits() - waits, 1u);
  EXPECT_LE(fake::tick_reads() - reads, 8u);
  EXPECT_GE(fake::time_us(), 5024u * 1000);
  EXPECT_LT(fake::time_us(), 5025u * 1000);
  EXPECT_EQ(OLDTICKS, 5048u);
}

TEST_F(Screen, LateCallDoesNotMakeUpTime) {
  at_ms(1000);
  WAITRETRACE();
  at_ms(1100);  // drew for 100 ms
  WAITRETRACE();
  EXPECT_LT(fake::time_us(), 1100 * 1000 + 100);
  EXPECT_EQ(OLDTICKS, 1124u);  // the next deadline counts from this return
}

TEST_F(Screen, CountersAfterReset) {
  at_ms(777);
  RESETTICKS();
  struct Case {
    std::uint64_t after_ms;
    int counter, counter2, counter3, counter4;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {100, 4, 8, 12, 16},
      {24575, 1023, (24575 / 12) & 1023, (24575 / 8) & 1023, 1023},
      {24576, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    at_ms(777 + k.after_ms);
    OLDTICKS = 0;
    fake::set_read_cost_us(0);
    WAITRETRACE();
    EXPECT_EQ(COUNTER, k.counter) << k.after_ms;
    EXPECT_EQ(COUNTER2, k.counter2) << k.after_ms;
    EXPECT_EQ(COUNTER3, k.counter3) << k.after_ms;
    EXPECT_EQ(COUNTER4, k.counter4) << k.after_ms;
    EXPECT_EQ(SYNCCOUNTER, k.counter) << k.after_ms;
  }
}

TEST_F(Screen, ResetSyncRestartsOnlySyncCounter) {
  fake::set_read_cost_us(0);
  RESETTICKS();
  at_ms(2400);
  RESETSYNC();
  EXPECT_EQ(COUNTER, 0);  // nothing changes before the next wait
  at_ms(2400 + 480);
  WAITRETRACE();
  EXPECT_EQ(COUNTER, (2400 + 480) / 24);
  EXPECT_EQ(SYNCCOUNTER, 480 / 24);
}

TEST_F(Screen, SyncCounterBeforeAnyResetCountsFromTickZero) {
  fake::set_read_cost_us(0);
  at_ms(100000);
  WAITRETRACE();
  EXPECT_EQ(SYNCCOUNTER, (100000 / 24) & 1023);
}

TEST_F(Screen, DeadlineAcrossTheTickWrap) {
  // 10 ms before the 32-bit millisecond count wraps, the deadline lies past it.
  const std::uint64_t wrap_ms = std::uint64_t{1} << 32;
  at_ms(wrap_ms - 10);
  OLDTICKS = 14;
  WAITRETRACE();
  const std::uint64_t waited_ms = fake::time_us() / 1000 - (wrap_ms - 10);
  EXPECT_GE(waited_ms, 24u);
  EXPECT_LE(waited_ms, 25u);
  EXPECT_EQ(OLDTICKS, 38u);
}

TEST_F(Screen, FirstWaitReturnsAtOnceOnALongRunningMachine) {
  at_ms(3'000'000'000);  // about 35 days of uptime: more than 2^31 ms
  WAITRETRACE();
  EXPECT_LT(fake::time_us() - 3'000'000'000 * 1000, 100u);
}

}  // namespace
