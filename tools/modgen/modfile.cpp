// The ProTracker "M.K." layout: title (20 bytes), 31 sample headers of 30
// bytes, song length, restart byte, 128 order bytes, the signature, then 1024
// bytes per pattern (64 rows of 4 cells of 4 bytes) and the sample data.
// All 16-bit values are big-endian and count words.
#include <algorithm>

#include "tools/modgen/modgen.h"

namespace modgen {

namespace {

// Turns score text into the bytes of a module. build_module runs the chain of parse_score,
// synthesise for each declared slot and write_module, and the first failure ends it with that
// step's message. write_module only appends to the byte vector, so the order of the pushes is the
// file layout and each field has to keep its exact width. Texts are cut or padded with zeros to
// that width.
void put_text(std::vector<std::uint8_t>& out, const std::string& s, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i)
    out.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
}

// High byte first. The largest sample, 131070 bytes, is 65535 words and just fits as FF FF.
void put_word(std::vector<std::uint8_t>& out, int words) {
  out.push_back(static_cast<std::uint8_t>((words >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(words & 0xFF));
}

}  // namespace

// The bytes count only when this returns true: a refused sample leaves a partly written header
// behind.
bool write_module(const Score& score, const std::array<SampleData, SAMPLE_SLOTS>& samples,
                  std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.clear();
  if (score.orders.empty() || score.orders.size() > MAX_ORDERS) {
    error = "the order list has 1..128 entries";
    return false;
  }
  if (score.patterns.size() > MAX_PATTERNS) {
    error = "more than 64 patterns";
    return false;
  }
  put_text(bytes, score.title, 20);
  for (const SampleData& s : samples) {
    // The header counts in words, so an odd length or loop point would lose its last byte in the
    // halving below.
    if (s.data.size() > static_cast<std::size_t>(MAX_SAMPLE_BYTES) || s.data.size() % 2 != 0 ||
        s.loop_start % 2 != 0 || s.loop_length % 2 != 0 ||
        static_cast<std::size_t>(s.loop_start + s.loop_length) > s.data.size()) {
      error = "sample \"" + s.name + "\" does not fit the module's sample header";
      return false;
    }
    put_text(bytes, s.name, 22);
    put_word(bytes, static_cast<int>(s.data.size() / 2));
    // The low nibble keeps the sign in two's complement: -1 becomes 0x0F, -8 becomes 0x08.
    bytes.push_back(static_cast<std::uint8_t>(s.finetune & 0x0F));
    bytes.push_back(static_cast<std::uint8_t>(s.volume));
    if (s.loop_length > 0) {
      put_word(bytes, s.loop_start / 2);
      put_word(bytes, s.loop_length / 2);
    } else {
      put_word(bytes, 0);
      put_word(bytes, 1);  // one word: no loop
    }
  }
  bytes.push_back(static_cast<std::uint8_t>(score.orders.size()));
  bytes.push_back(127);  // the restart byte ProTracker writes; players restart at 0
  for (int i = 0; i < MAX_ORDERS; ++i)
    bytes.push_back(i < static_cast<int>(score.orders.size()) ? static_cast<std::uint8_t>(score.orders[i]) : 0);
  put_text(bytes, "M.K.", 4);
  for (const Pattern& p : score.patterns) {
    for (const auto& row : p.rows) {
      for (const Cell& c : row) {
        int period = note_period(c.note);
        // The sample number is split over two bytes. Note 13 (period 428 = 0x1AC) with sample 0x1F
        // and effect C30 gives 11 AC FC 30.
        bytes.push_back(static_cast<std::uint8_t>((c.sample & 0xF0) | ((period >> 8) & 0x0F)));
        bytes.push_back(static_cast<std::uint8_t>(period & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
        bytes.push_back(c.param);
      }
    }
  }
  for (const SampleData& s : samples)
    for (std::int8_t v : s.data) bytes.push_back(static_cast<std::uint8_t>(v));
  return true;
}

bool build_module(std::string_view text, const std::string& filename, std::vector<std::uint8_t>& bytes,
                  std::string& error) {
  Score score;
  if (!parse_score(text, filename, score, error)) return false;
  std::array<SampleData, SAMPLE_SLOTS> samples{};
  for (const SampleDecl& decl : score.samples) {
    std::string why;
    // parse_score has limited slots to 1..31, which keeps this index inside the array.
    if (!synthesise(decl, samples[decl.slot - 1], why)) {
      error = filename + ": " + why;
      return false;
    }
  }
  return write_module(score, samples, bytes, error);
}

}  // namespace modgen
