// Fuzz target: the terminal's input as the show reads it, the answer filter
// (platform/terminal/answers.h) in front of the key parser (keys.h), fed
// bytes in arbitrary chunks with arbitrary pauses between them.
//
// The input's last byte picks the form of the rest (libFuzzer's data
// provider takes numbers from the end, strings from the start):
//   even  arbitrary bytes: nothing may crash, and every byte comes out either
//         as a key byte or inside an answer taken out, in order
//   odd   a stream of real keys and real answers, as a terminal sends them:
//         no answer ever becomes a key, and the keys come out exactly as
//         typed. A terminal writes each answer whole, so the pauses inside
//         one stay under the hold time; between tokens they are free.
//
// The pauses are those of the show's input: the start of an answer cut off
// at the end of a read is held, and given up as keys once it has been held
// HOLD_NS without being completed (the Escape key alone looks like one).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/answers.h"
#include "platform/terminal/keys.h"

namespace {

namespace terminal = platform::terminal;

// The chunks as read, bytes escaped, each after its pause in ms.
std::string context;

// A broken property: says which, and the chunks, and stops the run with the
// input kept.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "keys_answers_fuzz: %s\n%s\n", what, context.c_str());
  std::abort();
}

constexpr std::int64_t HOLD_NS = 50000000;  // as the show's input holds

// Keys a terminal sends: characters, UTF-8, control keys, cursor, function
// and editing keys in the common encodings, Alt with a key, Escape alone.
const char* const KEYS[] = {
    "a", "q", "Z", "0", "5", " ", "\r", "\t", "\x7f", "\x03", "\x1a", "\x1c", "\x13", "\xc3\xa9", "\xe2\x82\xac",
    "\xf0\x9f\x98\x80", "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1bOA", "\x1bOP", "\x1bOQ", "\x1b[11~", "\x1b[15~",
    "\x1b[24~", "\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~", "\x1b[H", "\x1b[F", "\x1b[1;5C", "\x1b[1;2A",
    "\x1b[3;5~", "\x1b[[A", "\x1b[[E", "\x1bx", "\x1b\x30", "\x1b\x1b[A", "\x1b\x1b", "\x1b",
};
// Answers to the show's two requests, as terminals give them.
const char* const ANSWERS[] = {
    "\x1b[0n", "\x1b[3n", "\x1b[?6c", "\x1b[?62;22c", "\x1b[?1;2c", "\x1b[?65;1;9c",
    "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
};

struct Chunk {
  std::string bytes;
  std::int64_t pause_ns;  // before it arrives
};

// What came out of the input: the key bytes in order, the answers taken out
// and their bytes.
struct Result {
  std::string keys;
  int status = 0, attributes = 0;
};

void give_up_held(terminal::AnswerFilter& f, Result& r) {
  unsigned char out[terminal::ANSWER_HOLD];
  const terminal::AnswerScan scan = terminal::take_answers(f, nullptr, 0, out, false);
  r.keys.append(reinterpret_cast<const char*>(out), scan.keys);
}

// The chunks through the filter, as the show reads them: held bytes given up
// once held too long, each held start timed from the read it came in.
Result read_input(const std::vector<Chunk>& chunks) {
  terminal::AnswerFilter f;
  Result r;
  std::int64_t now = 0, held_since = 0;
  std::vector<unsigned char> out;
  context.clear();
  for (const Chunk& c : chunks) {
    char pause[32];
    std::snprintf(pause, sizeof pause, " +%lld ms \"", static_cast<long long>(c.pause_ns / 1000000));
    context += pause;
    for (unsigned char b : c.bytes) {
      char e[8];
      std::snprintf(e, sizeof e, b < 0x20 || b >= 0x7f ? "\\x%02x" : "%c", b);
      context += e;
    }
    context += '"';
    now += c.pause_ns;
    if (f.held_count > 0 && now - held_since >= HOLD_NS) give_up_held(f, r);
    out.resize(c.bytes.size() + terminal::ANSWER_HOLD);
    const terminal::AnswerScan scan = terminal::take_answers(
        f, reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), out.data(), true);
    if (scan.keys > c.bytes.size() + terminal::ANSWER_HOLD) fail("more key bytes than came in");
    if (f.held_count > terminal::ANSWER_HOLD) fail("more held than the filter has room for");
    r.keys.append(reinterpret_cast<const char*>(out.data()), scan.keys);
    r.status += scan.status;
    r.attributes += scan.attributes;
    // Held bytes that all came in this read are a new start.
    if (f.held_count > 0 && f.held_count <= c.bytes.size()) held_since = now;
  }
  give_up_held(f, r);
  return r;
}

// The key bytes through the key queue, as the poll and the wait take them,
// fed as the queue has room (a key is looked for once the queue holds more
// than the longest key, or all); the keys found, each as its bytes.
std::vector<std::string> keys_of(const std::string& bytes) {
  terminal::KeyQueue q;
  terminal::keys_reset(q);
  std::vector<std::string> keys;
  std::size_t fed = 0, taken = 0;
  while (taken < bytes.size()) {
    fed += terminal::keys_feed(q, reinterpret_cast<const unsigned char*>(bytes.data()) + fed, bytes.size() - fed);
    if (fed < bytes.size() && q.count < 16) fail("the key queue took too little");
    const std::size_t before = q.count;
    if (!terminal::keys_take(q)) fail("bytes in the queue and no key");
    const std::size_t length = before - q.count;
    if (length == 0) fail("a key of no bytes");
    keys.push_back(bytes.substr(taken, length));
    taken += length;
    // The wait takes a two-part code in two steps.
    for (int part = 0; part < 2 && q.remembered; ++part) terminal::keys_consume(q);
    if (q.remembered) fail("a key still remembered after the wait took it");
  }
  return keys;
}

// The stream in chunks of any size with any pause before each, but that an
// answer cut up arrives within the hold time of its first byte.
std::vector<Chunk> cut(FuzzedDataProvider& in, const std::string& stream, const std::vector<bool>& inside_answer) {
  std::vector<Chunk> chunks;
  std::size_t at = 0;
  std::int64_t now = 0, answer_began = 0;
  while (at < stream.size()) {
    const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(1, stream.size() - at);
    std::int64_t pause = in.ConsumeIntegralInRange<std::int64_t>(0, 3 * HOLD_NS);
    if (at > 0 && inside_answer[at]) pause %= HOLD_NS - 1 - (now - answer_began);
    now += pause;
    chunks.push_back({stream.substr(at, n), pause});
    at += n;
    // An answer that goes on in the next chunk and began in this one.
    std::size_t first = at;
    while (first > 0 && inside_answer[first]) --first;
    if (inside_answer[at] && first >= at - n) answer_began = now;
  }
  return chunks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool structured = in.ConsumeIntegral<std::uint8_t>() & 1;
  if (!structured) {
    const std::string stream = in.ConsumeRandomLengthString(4096);
    std::vector<Chunk> chunks;
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(1, stream.size() - at);
      chunks.push_back({stream.substr(at, n), in.ConsumeIntegralInRange<std::int64_t>(0, 3 * HOLD_NS)});
      at += n;
    }
    const Result r = read_input(chunks);
    // Answers are 4 bytes (status) or more (attributes): nothing is lost,
    // nothing made up, and the keys keep their order.
    if (r.keys.size() + 4 * static_cast<std::size_t>(r.status + r.attributes) > stream.size()) fail("bytes made up");
    std::size_t k = 0;
    for (std::size_t i = 0; i < stream.size() && k < r.keys.size(); ++i) k += stream[i] == r.keys[k];
    if (k != r.keys.size()) fail("key bytes out of order");
    keys_of(r.keys);
    return 0;
  }

  std::string stream, typed;
  std::vector<bool> inside_answer;
  std::vector<std::string> typed_keys;
  int status = 0, attributes = 0;
  bool bare_escape = false;
  const int tokens = in.ConsumeIntegralInRange<int>(0, 64);
  for (int t = 0; t < tokens && in.remaining_bytes() > 0; ++t) {
    const int pick = in.ConsumeIntegralInRange<int>(0, 3);
    std::string token;
    bool answer = false;
    if (pick == 0) {
      token = in.PickValueInArray(ANSWERS);
      answer = true;
    } else if (pick == 1) {
      // An attributes answer of any length the filter takes (ANSWER_HOLD).
      token = "\x1b[?";
      const int digits = in.ConsumeIntegralInRange<int>(0, static_cast<int>(terminal::ANSWER_HOLD) - 5);
      for (int d = 0; d < digits; ++d) token += in.ConsumeBool() ? ';' : static_cast<char>('0' + d % 10);
      token += 'c';
      answer = true;
    } else {
      token = in.PickValueInArray(KEYS);
      typed += token;
      typed_keys.push_back(token);
      bare_escape |= token == "\x1b" || token == "\x1b\x1b";
    }
    if (answer) (token[2] == '?' ? attributes : status) += 1;
    for (std::size_t i = 0; i < token.size(); ++i) inside_answer.push_back(answer && i > 0);
    stream += token;
  }
  inside_answer.push_back(false);
  const Result r = read_input(cut(in, stream, inside_answer));
  // No answer became a key, and none was made up of keys.
  if (r.status != status || r.attributes != attributes) fail("an answer lost or made up");
  // The keys as typed, byte for byte, in order.
  if (r.keys != typed) fail("the keys are not as typed");
  // And one key each, where no Escape alone runs into the key after it (it
  // then reads as Alt with that key, as in every terminal program).
  if (!bare_escape) {
    const std::vector<std::string> found = keys_of(r.keys);
    if (found != typed_keys) fail("the keys are not one by one as typed");
  }
  return 0;
}
