// Key presses from terminal bytes: a sequence counts once; a key that gives no
// character is a two-part code, of which the wait consumes the first part.
#include "platform/terminal/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform::terminal;

// The size is passed explicitly, so an empty string reaches scan_key as zero bytes and must give
// length 0.
KeyScan scan(const std::string& s) {
  return scan_key(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

TEST(Keys, OneKeyPerSequence) {
  struct Row {
    const char* name;
    std::string bytes;
    // Bytes taken by the first key alone, not the size of the input: Shift+F5 is followed by a q
    // and must give 7 of 8 bytes, and two cursor keys in a row must give 3 of 6.
    std::size_t length;
    // True for a key that gives no character. Alt with a character stays false although it starts
    // with Escape, while Alt+Up is true.
    bool two_part;
  };
  const Row rows[] = {
      {"letter", "qx", 1, false},
      {"Ctrl+C", "\x03", 1, false},
      {"Enter", "\r", 1, false},
      {"UTF-8 letter", "\xc3\xa4z", 2, false},
      {"UTF-8 symbol", "\xe2\x82\xac", 3, false},
      {"cut UTF-8", "\xe2\x82", 2, false},
      {"Escape alone", "\x1b", 1, false},
      {"cursor up", "\x1b[A", 3, true},
      {"cursor up, application mode", "\x1bOA", 3, true},
      {"F1", "\x1bOP", 3, true},
      {"F5", "\x1b[15~", 5, true},
      {"Shift+F5", "\x1b[15;2~q", 7, true},
      {"Ctrl+Right", "\x1b[1;5C", 6, true},
      {"Shift+F1 in SS3 form", "\x1bO2P", 4, true},
      {"Delete", "\x1b[3~", 4, true},
      {"Linux console F1", "\x1b[[A", 4, true},
      {"Alt+x", "\x1bx", 2, false},
      {"Alt+UTF-8", "\x1b\xc3\xa4", 3, false},
      {"Alt+Escape", "\x1b\x1b", 2, false},
      {"Alt+Up", "\x1b\x1b[A", 4, true},
      {"cut sequence", "\x1b[1;", 4, true},
      {"two keys", "\x1b[A\x1b[B", 3, true},
  };
  for (const Row& r : rows) {
    const KeyScan k = scan(r.bytes);
    EXPECT_EQ(k.length, r.length) << r.name;
    EXPECT_EQ(k.two_part, r.two_part) << r.name;
  }
  EXPECT_EQ(scan("").length, 0u);
}

// Resets the queue on construction, so each test starts from an empty one with no key pending.
struct Queue {
  KeyQueue q;
  Queue() { keys_reset(q); }
  void feed(const std::string& s) { keys_feed(q, reinterpret_cast<const unsigned char*>(s.data()), s.size()); }
};

TEST(Keys, PollRemembersTheKeyUntilTheWaitConsumesIt) {
  Queue k;
  EXPECT_FALSE(keys_take(k.q));
  k.feed("ab");
  EXPECT_TRUE(keys_take(k.q));
  EXPECT_TRUE(keys_take(k.q)) << "a found key stays reported";
  // The first take removed a from the queue; the second only reported it again. Had it taken
  // another key, b would be gone and the count 0.
  EXPECT_EQ(k.q.count, 1u) << "the key taken is gone from the queue, the next one waits";
  keys_consume(k.q);
  EXPECT_TRUE(keys_take(k.q)) << "b";
  keys_consume(k.q);
  EXPECT_FALSE(keys_take(k.q));
}

TEST(Keys, WaitConsumesOnlyTheFirstPartOfACursorKey) {
  Queue k;
  k.feed("\x1b[D");
  ASSERT_TRUE(keys_take(k.q));
  keys_consume(k.q);
  EXPECT_TRUE(keys_take(k.q)) << "the second part is still pending";
  // All three bytes left the queue at the first take, so the pending second part is remembered
  // apart from the queued bytes.
  EXPECT_EQ(k.q.count, 0u) << "the sequence was taken as one key";
  keys_consume(k.q);
  EXPECT_FALSE(keys_take(k.q));
}

TEST(Keys, CharacterKeyIsConsumedWhole) {
  Queue k;
  k.feed("\x1bx");  // Alt+x gives a character
  ASSERT_TRUE(keys_take(k.q));
  keys_consume(k.q);
  EXPECT_FALSE(keys_take(k.q));
}

TEST(Keys, FeedStopsWhenTheQueueIsFull) {
  Queue k;
  // Ten bytes more than fit: the feed must return how many it accepted, not how many it was
  // offered.
  const std::string many(KEY_QUEUE_SIZE + 10, 'x');
  EXPECT_EQ(keys_feed(k.q, reinterpret_cast<const unsigned char*>(many.data()), many.size()), KEY_QUEUE_SIZE);
  EXPECT_EQ(keys_room(k.q), 0u);
  ASSERT_TRUE(keys_take(k.q));
  // An x is a one-byte key, so taking it frees exactly one byte of room.
  EXPECT_EQ(keys_room(k.q), 1u);
}

}  // namespace
