// platform/terminal/answers: what the terminal answers the frame writer, taken
// out of the input before the keys are looked for. Pure, like keys.h: the
// terminal code reads the bytes and feeds them here.
//
// After every frame the writer asks the terminal for an answer; when the
// answer comes the terminal has read the frame (over SSH too: the answer
// travels back behind it). Terminals answer as they read the request, not
// once they have drawn what came before it. A multiplexer (tmux, GNU
// screen) answers for the terminal it runs in, so there the answer tells
// nothing of the link beyond it. Two requests are used, both answered by every
// terminal tried but one:
//   status      CSI 5 n   answered CSI 0 n (CSI 3 n: "not well", still an answer)
//   attributes  CSI c     answered CSI ? digits and semicolons c (st answers
//                         only this one)
// Neither answer is a key any terminal sends, so taking them out never eats
// a key press.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::terminal {

enum class Request : std::uint8_t { none, status, attributes };

// The bytes of a request (empty for none).
constexpr std::string_view request_text(Request r) {
  if (r == Request::status) return "\x1b[5n";
  if (r == Request::attributes) return "\x1b[c";
  return {};
}

// The first question to a terminal: which of the two it answers. Terminals
// answer in order, so an attributes answer with no status answer before it
// means the status request went unanswered.
constexpr std::string_view PROBE = "\x1b[5n\x1b[c";

// The longest answer taken out, and the longest start of one held back for
// the rest to come (xterm's attributes answer is 35 bytes; a longer one would
// reach the key parser whole, as a key).
constexpr std::size_t ANSWER_HOLD = 96;

// Bytes that may be the start of an answer, cut off at the end of a read.
struct AnswerFilter {
  unsigned char held[ANSWER_HOLD];
  std::size_t held_count = 0;
};

struct AnswerScan {
  std::size_t keys = 0;  // bytes left for the key parser
  int status = 0;        // status answers taken out
  int attributes = 0;    // attributes answers taken out
};

// Takes the answers out of the bytes held from before and in[0 .. count);
// the rest goes to out, which has room for count + ANSWER_HOLD bytes. With
// hold, the start of an answer cut off at the end is held for the next call
// (the caller gives it up as keys, by a call with hold false, when nothing
// completes it soon: an Escape key alone looks like one); without, it goes
// to out too.
AnswerScan take_answers(AnswerFilter& f, const unsigned char* in, std::size_t count, unsigned char* out, bool hold);

}  // namespace platform::terminal
