// modgen: the soundtrack generator. Reads the score (data/score/*.score), a
// tracker-style text of samples, the order list and patterns, synthesises the
// samples and writes a 4-channel ProTracker module ("M.K.", 31 sample slots,
// 64-row patterns). Everything it writes follows from the score alone: no
// clock, no outside random seed, so the same score gives the same bytes.
//
// The score's grammar is described at the top of data/score/quorvanel.score;
// parse_score reports the first fault with its file name and line number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace modgen {

constexpr int CHANNELS = 4;
constexpr int ROWS = 64;
constexpr int SAMPLE_SLOTS = 31;
constexpr int MAX_ORDERS = 128;
constexpr int MAX_PATTERNS = 64;       // "M.K." modules hold at most 64 patterns
constexpr int MAX_SAMPLE_BYTES = 131070;  // lengths are stored in 16-bit words
constexpr int NOTES = 36;              // C-1 .. B-3, the ProTracker range

// One note cell of a pattern: note 0 = none, 1..36 = C-1..B-3; sample 0 =
// none, 1..31; effect and param as in the module file (0x000 = no effect).
struct Cell {
  std::uint8_t note = 0;
  std::uint8_t sample = 0;
  std::uint8_t effect = 0;
  std::uint8_t param = 0;
};

struct Pattern {
  int number = 0;
  int line = 0;  // where its header stands in the score, for messages
  std::array<std::array<Cell, CHANNELS>, ROWS> rows{};
  std::array<int, ROWS> row_lines{};  // where each row stands; 0 = left out
};

// A sample slot as the score declares it: the synthesis kind and its
// parameters, still as text; synthesise() checks them.
struct SampleDecl {
  int slot = 0;  // 1..31
  int line = 0;
  std::string name;
  std::string kind;
  std::vector<std::pair<std::string, std::string>> params;
};

// A named stretch of the order list ("part intro 0 1"), for the level checks
// of the tools; quiet parts are meant to be softer than the rest.
struct Part {
  std::string name;
  int first = 0;
  int last = 0;
  bool quiet = false;
};

struct Score {
  std::string title;
  std::vector<Part> parts;
  std::vector<SampleDecl> samples;
  std::vector<int> orders;
  std::vector<Pattern> patterns;  // in the order of their numbers, 0..n-1
};

// Reads a score. Returns false with a message "file:line: what is wrong" on the
// first fault; `score` is then incomplete.
bool parse_score(std::string_view text, const std::string& filename, Score& score,
                 std::string& error);

// A synthesised sample as the module stores it: signed 8-bit data, loop in
// bytes (loop_length 0 = no loop), volume 0..64, finetune -8..7.
struct SampleData {
  std::string name;
  std::vector<std::int8_t> data;
  int loop_start = 0;
  int loop_length = 0;
  int volume = 64;
  int finetune = 0;
};

// Builds the sample a declaration asks for. Returns false with a message on an
// unknown kind, an unknown parameter or a value out of range.
bool synthesise(const SampleDecl& decl, SampleData& sample, std::string& error);

// The ProTracker period of a note 1..36 at finetune 0 (C-1 = 856 .. B-3 = 113).
int note_period(int note);

// Writes the module: 1084-byte header, patterns, sample data. The caller has
// checked the score with parse_score and built the samples; sample slots the
// score leaves out stay empty. Returns false with a message when something does
// not fit the format (too many patterns, a sample too long).
bool write_module(const Score& score, const std::array<SampleData, SAMPLE_SLOTS>& samples,
                  std::vector<std::uint8_t>& bytes, std::string& error);

// Score text to module bytes: parse, synthesise every declared slot, write.
bool build_module(std::string_view text, const std::string& filename,
                  std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace modgen
