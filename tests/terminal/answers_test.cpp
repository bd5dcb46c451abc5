// The terminal's answers out of its input: an answer, whole or cut over
// reads, never reaches the key parser, and nothing that is a key is taken.
#include "platform/terminal/answers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace platform::terminal;

// One piece of input as a single read delivers it. The filter cannot tell from its end whether
// more of a sequence will follow.
struct Read {
  std::string bytes;
  bool hold;  // an answer is awaited
};

// Sums over all the reads of one run: the key bytes joined in order and the number of answers of
// each kind. It does not show which read gave a byte, so a key that was held back and one passed
// on at once look the same here.
struct Result {
  std::string keys;
  int status = 0, attributes = 0;
};

// Feeds the reads in turn, as the input gives them, then gives up what is
// still held, as the caller does once nothing completed it.
Result filter(const std::vector<Read>& reads) {
  // The same filter serves all the reads of a run, since it carries the start of a cut sequence
  // from one call to the next. A new one for each read would lose "\x1b[" before "0n" arrives.
  AnswerFilter f;
  Result r;
  unsigned char out[512];
  for (const Read& read : reads) {
    // One call can give out more bytes than it was given, as held ones may come first. The 512
    // bytes of out are ample for these tests: the longest read in them is 124 bytes.
    const AnswerScan s = take_answers(f, reinterpret_cast<const unsigned char*>(read.bytes.data()), read.bytes.size(),
                                      out, read.hold);
    r.keys.append(reinterpret_cast<const char*>(out), s.keys);
    r.status += s.status;
    r.attributes += s.attributes;
  }
  // No new bytes and nothing awaited: what the filter still holds comes out as keys. A lone "\x1b"
  // read while an answer is awaited must be among the keys after this call at the latest.
  const AnswerScan s = take_answers(f, nullptr, 0, out, false);
  r.keys.append(reinterpret_cast<const char*>(out), s.keys);
  return r;
}

TEST(Answers, TakenOutWholeOrCutAndKeysLeft) {
  struct Row {
    const char* name;
    std::vector<Read> reads;
    std::string keys;
    int status, attributes;
  };
  // Each row gives the reads, the key bytes that must remain, then the counts of status and
  // attributes answers. Several keys share their first bytes with an answer, such as "\x1b[15~"
  // and "\x1b[1;2R", so only the later bytes can tell them apart.
  const Row rows[] = {
      {"status answer", {{"\x1b[0n", true}}, "", 1, 0},
      {"not-well status answer", {{"\x1b[3n", true}}, "", 1, 0},
      {"attributes answer", {{"\x1b[?62;22;52c", true}}, "", 0, 1},
      {"xterm's long attributes answer", {{"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", true}}, "", 0, 1},
      {"probe's two answers", {{"\x1b[0n\x1b[?1;2c", true}}, "", 1, 1},
      {"status cut after ESC", {{"\x1b", true}, {"[0n", true}}, "", 1, 0},
      {"status cut after CSI", {{"\x1b[", true}, {"0n", true}}, "", 1, 0},
      {"status cut a byte at a time", {{"\x1b", true}, {"[", true}, {"0", true}, {"n", true}}, "", 1, 0},
      {"attributes cut in its digits", {{"\x1b[?6", true}, {"2;1c", true}}, "", 0, 1},
      {"a key between answers", {{"\x1b[0nq\x1b[0n", true}}, "q", 2, 0},
      {"keys around a cut answer", {{"a\x1b[", true}, {"0nb", true}}, "ab", 1, 0},
      {"answer after a cursor key", {{"\x1b[A\x1b[0n", true}}, "\x1b[A", 1, 0},
      {"cursor key alone", {{"\x1b[B", true}}, "\x1b[B", 0, 0},
      {"F5", {{"\x1b[15~", true}}, "\x1b[15~", 0, 0},
      {"Shift+F3 looks like a position report", {{"\x1b[1;2R", true}}, "\x1b[1;2R", 0, 0},
      {"Escape alone, given up", {{"\x1b", true}}, "\x1b", 0, 0},
      {"Escape alone, nothing awaited", {{"\x1b", false}}, "\x1b", 0, 0},
      {"Alt+[, nothing awaited", {{"\x1b[", false}}, "\x1b[", 0, 0},
      {"Escape then a letter: Alt+x", {{"\x1b", true}, {"x", true}}, "\x1bx", 0, 0},
      {"too long to be an answer", {{"\x1b[?" + std::string(120, '1') + "c", true}},
       "\x1b[?" + std::string(120, '1') + "c", 0, 0},
      {"whole answer, nothing awaited", {{"\x1b[0n", false}}, "", 1, 0},
      {"plain text", {{"hello", true}}, "hello", 0, 0},
  };
  for (const Row& r : rows) {
    const Result got = filter(r.reads);
    EXPECT_EQ(got.keys, r.keys) << r.name;
    EXPECT_EQ(got.status, r.status) << r.name;
    EXPECT_EQ(got.attributes, r.attributes) << r.name;
  }
}

// Key presses and answers mixed at random and cut into reads at random
// places: every key comes out as typed, in order, and every answer is
// counted, whatever the cuts.
TEST(Answers, RandomMixesOfKeysAndAnswersCutAnywhere) {
  // No entry may have the form of an answer, or typed would expect bytes that the filter rightly
  // takes out. "\x1b[3~" is the close case: the status answer "\x1b[3n" differs from it only in
  // the last byte. A key that goes on with a hex digit after \x1b needs a split literal, because
  // the escape would take that digit in.
  const std::vector<std::string> keys = {"q", "x", "\r", "\x03", "\xc3\xa4", "\x1b[A", "\x1bOP", "\x1b[15~",
                                         "\x1b[1;2R", "\x1bx", "\x1b[3~"};
  const std::string status = "\x1b[0n";
  const std::vector<std::string> attributes = {"\x1b[?1;2c", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"};
  // The seed is fixed and mt19937 gives the same sequence with every standard library, so a
  // failing round number can be run again.
  std::mt19937 random(20261225);
  for (int round = 0; round < 2000; ++round) {
    std::string stream, typed;
    int want_status = 0, want_attributes = 0;
    const int tokens = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < tokens; ++i) {
      switch (random() % 3) {
        case 0:
          stream += status;
          ++want_status;
          break;
        case 1:
          stream += attributes[random() % attributes.size()];
          ++want_attributes;
          break;
        default: {
          const std::string& k = keys[random() % keys.size()];
          stream += k;
          typed += k;
        }
      }
    }
    std::vector<Read> reads;
    for (std::size_t at = 0; at < stream.size();) {
      // Reads are 1 to 12 bytes long. The long attributes answer has 35 bytes, so it is spread
      // over at least three reads. At the end of the stream substr shortens the last piece, and
      // the step past the end stops the loop.
      const std::size_t n = 1 + random() % 12;
      reads.push_back({stream.substr(at, n), true});
      at += n;
    }
    // A cut may fall inside a key as well as inside an answer, so the comparison is of the joined
    // bytes and not of single reads.
    const Result got = filter(reads);
    ASSERT_EQ(got.keys, typed) << "round " << round;
    ASSERT_EQ(got.status, want_status) << "round " << round;
    ASSERT_EQ(got.attributes, want_attributes) << "round " << round;
  }
}

}  // namespace
