// The terminal's answers out of its input. See answers.h.
#include "platform/terminal/answers.h"

#include <cstring>

namespace platform::terminal {

namespace {

constexpr unsigned char ESC = 0x1b;

enum class Match { no, part, status, attributes };

bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }

// What the bytes from an ESC at b[0] are: an answer of length `length`, the
// start of one cut off at b[n], or something else (a key).
Match match_answer(const unsigned char* b, std::size_t n, std::size_t& length) {
  if (n < 2) return Match::part;
  if (b[1] != '[') return Match::no;
  if (n < 3) return Match::part;
  if (b[2] == '0' || b[2] == '3') {
    if (n < 4) return Match::part;
    length = 4;
    return b[3] == 'n' ? Match::status : Match::no;
  }
  if (b[2] != '?') return Match::no;
  std::size_t i = 3;
  while (i < n && i < ANSWER_HOLD && (is_digit(b[i]) || b[i] == ';')) ++i;
  if (i >= ANSWER_HOLD) return Match::no;
  if (i == n) return Match::part;
  length = i + 1;
  return b[i] == 'c' ? Match::attributes : Match::no;
}

}  // namespace

AnswerScan take_answers(AnswerFilter& f, const unsigned char* in, std::size_t count, unsigned char* out, bool hold) {
  // The held bytes come first; they are copied to out and scanned there, so
  // the answer search runs over one run of bytes.
  AnswerScan scan;
  unsigned char* data = out;
  std::size_t n = f.held_count;
  std::memcpy(data, f.held, n);
  if (count > 0) std::memcpy(data + n, in, count);
  n += count;
  f.held_count = 0;
  std::size_t keep = 0;
  for (std::size_t i = 0; i < n;) {
    if (data[i] != ESC) {
      data[keep++] = data[i++];
      continue;
    }
    std::size_t length = 0;
    switch (match_answer(data + i, n - i, length)) {
      case Match::status:
        ++scan.status;
        i += length;
        break;
      case Match::attributes:
        ++scan.attributes;
        i += length;
        break;
      case Match::part:
        if (hold) {
          f.held_count = n - i;
          std::memmove(f.held, data + i, f.held_count);
          i = n;
        } else {
          data[keep++] = data[i++];
        }
        break;
      case Match::no:
        data[keep++] = data[i++];
        break;
    }
  }
  scan.keys = keep;
  return scan;
}

}  // namespace platform::terminal
