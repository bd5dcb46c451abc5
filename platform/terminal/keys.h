// platform/terminal/keys: key presses from the bytes a terminal sends. Pure, like
// the encoder: the terminal code reads the bytes and feeds them here.
//
// A key press is one key: a character (one byte, or one UTF-8 sequence), an
// escape sequence from a cursor, function or editing key, or Alt with a key
// (ESC and what follows). Sequences count once. Keys that send a sequence give
// no character, so they count as two-part codes: the key wait consumes their
// first part only and the second stays remembered.
#pragma once

#include <cstddef>

namespace platform::terminal {

struct KeyScan {
  std::size_t length;  // bytes of the first key press, 0 when there are none
  bool two_part;       // a cursor, function or editing key
};

// The first key press of bytes[0 .. count). A sequence cut off at the end of
// the bytes counts as one key with what is there.
KeyScan scan_key(const unsigned char* bytes, std::size_t count);

constexpr std::size_t KEY_QUEUE_SIZE = 256;

// The input queue: bytes read and not yet taken, and the key press found by a
// poll and not yet consumed.
struct KeyQueue {
  unsigned char bytes[KEY_QUEUE_SIZE];
  std::size_t count = 0;
  bool remembered = false;  // a key press was found and is not consumed
  bool first_part = false;  // it is the first part of a two-part code
  bool at_end = false;      // the input is at end of file: no key ever comes
};

void keys_reset(KeyQueue& q);
// Room left for bytes; keys_feed takes at most that many and returns how many.
std::size_t keys_room(const KeyQueue& q);
std::size_t keys_feed(KeyQueue& q, const unsigned char* bytes, std::size_t count);
// The poll's decision on what has been fed: a remembered key press is
// reported again; otherwise the first key in the bytes is taken from them and
// remembered. False when there is none.
bool keys_take(KeyQueue& q);
// The wait's consumption of the remembered key press: a two-part code leaves
// its second part remembered.
void keys_consume(KeyQueue& q);

}  // namespace platform::terminal
