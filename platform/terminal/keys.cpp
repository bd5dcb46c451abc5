// Key presses from terminal bytes. See keys.h.
#include "platform/terminal/keys.h"

#include <cstring>

namespace platform::terminal {

namespace {

constexpr unsigned char ESC = 0x1b;

// One character: a byte, or a UTF-8 lead byte with its continuation bytes.
std::size_t character_length(const unsigned char* bytes, std::size_t count) {
  const unsigned char b = bytes[0];
  std::size_t want = 1;
  if (b >= 0xC0 && b < 0xE0) {
    want = 2;
  } else if (b >= 0xE0 && b < 0xF0) {
    want = 3;
  } else if (b >= 0xF0 && b < 0xF8) {
    want = 4;
  }
  std::size_t n = 1;
  while (n < want && n < count && (bytes[n] & 0xC0) == 0x80) ++n;
  return n;
}

// A sequence that starts with ESC [ or ESC O at bytes[0]; count >= 2.
std::size_t sequence_length(const unsigned char* bytes, std::size_t count) {
  std::size_t i = 2;
  if (bytes[1] == 'O') {
    // SS3: ESC O and one final byte, sometimes with modifier digits first.
    while (i < count && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
  } else if (i < count && bytes[i] == '[') {
    // The Linux console's F1..F5: ESC [ [ A .. E.
    ++i;
  } else {
    // CSI: parameter and intermediate bytes, then one final byte.
    while (i < count && bytes[i] >= 0x20 && bytes[i] <= 0x3F) ++i;
  }
  if (i < count) ++i;
  return i;
}

}  // namespace

KeyScan scan_key(const unsigned char* bytes, std::size_t count) {
  if (count == 0) return {0, false};
  if (bytes[0] != ESC) return {character_length(bytes, count), false};
  if (count == 1) return {1, false};  // the Escape key itself
  const unsigned char next = bytes[1];
  if (next == '[' || next == 'O') return {sequence_length(bytes, count), true};
  if (next == ESC) {
    // Alt with a cursor key (ESC ESC [ A), or Alt with Escape.
    if (count >= 3 && (bytes[2] == '[' || bytes[2] == 'O'))
      return {1 + sequence_length(bytes + 1, count - 1), true};
    return {2, false};
  }
  // Alt with a character.
  return {1 + character_length(bytes + 1, count - 1), false};
}

void keys_reset(KeyQueue& q) {
  q.count = 0;
  q.remembered = false;
  q.first_part = false;
  q.at_end = false;
}

std::size_t keys_room(const KeyQueue& q) { return KEY_QUEUE_SIZE - q.count; }

std::size_t keys_feed(KeyQueue& q, const unsigned char* bytes, std::size_t count) {
  const std::size_t n = count < keys_room(q) ? count : keys_room(q);
  std::memcpy(q.bytes + q.count, bytes, n);
  q.count += n;
  return n;
}

bool keys_take(KeyQueue& q) {
  if (q.remembered) return true;
  const KeyScan key = scan_key(q.bytes, q.count);
  if (key.length == 0) return false;
  std::memmove(q.bytes, q.bytes + key.length, q.count - key.length);
  q.count -= key.length;
  q.remembered = true;
  q.first_part = key.two_part;
  return true;
}

void keys_consume(KeyQueue& q) {
  if (!q.remembered) return;
  if (q.first_part) {
    q.first_part = false;  // the second part stays remembered
  } else {
    q.remembered = false;
  }
}

}  // namespace platform::terminal
