// The sequences the frame encoder may send, over every frame of the whole
// show, in every colour form, in the wide form and centred in a larger
// terminal. Each one is known to the terminals the show is played in,
// multiplexers and mosh included: a sequence one of them lacks breaks the
// picture there (mosh has no CSI E, "cursor to the next line", and showed
// the rows it began run together). Anything not in the table fails, so a
// new sequence is a decision made here, after trying it in each.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "harness/show.h"
#include "platform/terminal/encoder.h"

namespace {

using platform::CharInfo;
using platform::SCREEN_CELLS;
using namespace platform::terminal;

constexpr std::uint64_t S = 1000 * 1000;

// The sequences allowed, by their shape (numbers as n): those the show was
// seen right with in every terminal of the records (docs/records), and
// through which mosh and GNU screen show the show's frames cell for cell as
// tmux does (tests/e2e/multiplexers_e2e.sh).
const std::set<std::string> ALLOWED = {
    "CSI ?2026h",  // synchronized update: begin (ignored where unknown)
    "CSI ?2026l",  // and end
    "CSI n;nH",    // cursor to row and column
    "CSI nH",      // cursor to the row's first column
    "CSI G",       // cursor to the first column
    "CSI nG",      // cursor to a column
    "CSI C",       // cursor right by one
    "CSI nC",      // cursor right
    "CSI D",       // cursor left by one
    "CSI nD",      // cursor left
    "CSI 2J",      // clear the screen (a picture with a border, the message)
    "CSI n;nr",    // scrolling region (never from the top row: see below)
    "CSI r",       // scrolling region: the whole screen again
    "ESC D",       // index: at the region's bottom, scroll it up
    "CR",          // carriage return
    "LF",          // line feed, never at the region's bottom
    "SGR 0",       // colours reset
    "SGR 22",      // bold off (the Linux console: bright foregrounds are bold)
    "SGR 30..37", "SGR 40..47", "SGR 90..97", "SGR 100..107",
    "SGR 38;5;n", "SGR 48;5;n",          // 256 colours
    "SGR 38;2;n;n;n", "SGR 48;2;n;n;n",  // 24-bit colour
    "text",                              // the glyphs, UTF-8
};

// The shape of an SGR parameter list, one name for each colour or attribute
// it sets; "" when it is not one the table knows.
std::vector<std::string> sgr_names(const std::vector<int>& p) {
  std::vector<std::string> names;
  if (p.empty()) return {"SGR (empty)"};
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      names.push_back(v == 38 ? "SGR 38;5;n" : "SGR 48;5;n");
      i += 2;
    } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
      names.push_back(v == 38 ? "SGR 38;2;n;n;n" : "SGR 48;2;n;n;n");
      i += 4;
    } else if (v == 0 || v == 22) {
      names.push_back("SGR " + std::to_string(v));
    } else if (v >= 30 && v <= 37) {
      names.push_back("SGR 30..37");
    } else if (v >= 40 && v <= 47) {
      names.push_back("SGR 40..47");
    } else if (v >= 90 && v <= 97) {
      names.push_back("SGR 90..97");
    } else if (v >= 100 && v <= 107) {
      names.push_back("SGR 100..107");
    } else {
      names.push_back("SGR " + std::to_string(v));
    }
  }
  return names;
}

// What the terminal sees of the encoder's bytes, counted by shape; and the
// scrolling regions' first rows (from 1).
struct Seen {
  std::map<std::string, long> shapes;
  long glyphs = 0;  // counted apart: there are millions
  std::set<int> region_tops;
  std::string odd;  // the first byte run the reader could not place
};

void note_odd(Seen& seen, std::string_view bytes, std::size_t at) {
  if (seen.odd.empty()) {
    std::string s;
    for (std::size_t i = at; i < bytes.size() && i < at + 16; ++i) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02x ", static_cast<unsigned char>(bytes[i]));
      s += hex;
    }
    seen.odd = s;
  }
}

// Up to four bytes as one number, for the look-up below.
std::uint32_t packed(std::string_view bytes) {
  std::uint32_t v = static_cast<std::uint32_t>(bytes.size());
  for (const char c : bytes) v = v << 8 | static_cast<unsigned char>(c);
  return v;
}

// The UTF-8 of every code page 437 glyph, packed.
const std::unordered_set<std::uint32_t>& glyphs() {
  static const std::unordered_set<std::uint32_t> all = [] {
    std::unordered_set<std::uint32_t> g;
    for (int ch = 0; ch < 256; ++ch) g.insert(packed(glyph_utf8(static_cast<std::uint8_t>(ch))));
    return g;
  }();
  return all;
}

void read_sequences(std::string_view b, Seen& seen) {
  std::size_t i = 0;
  while (i < b.size()) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c == '\r' || c == '\n') {
      ++seen.shapes[c == '\r' ? "CR" : "LF"];
      ++i;
    } else if (c == 0x1b && i + 1 < b.size() && b[i + 1] == 'D') {
      ++seen.shapes["ESC D"];
      i += 2;
    } else if (c == 0x1b && i + 1 < b.size() && b[i + 1] == '[') {
      std::size_t j = i + 2;
      const bool priv = j < b.size() && b[j] == '?';
      if (priv) ++j;
      std::vector<int> params;
      std::string shape;
      bool number = false;
      int value = 0;
      while (j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';')) {
        if (b[j] == ';') {
          params.push_back(number ? value : 0);
          shape += "n;";
          number = false;
          value = 0;
        } else {
          number = true;
          value = value * 10 + (b[j] - '0');
        }
        ++j;
      }
      if (number) {
        params.push_back(value);
        shape += "n";
      }
      if (j >= b.size() || b[j] < 0x40 || b[j] > 0x7e) {
        note_odd(seen, b, i);
        return;
      }
      const char final = b[j];
      if (final == 'm') {
        for (const std::string& n : sgr_names(params)) ++seen.shapes[n];
      } else if (priv) {
        ++seen.shapes["CSI ?" + std::to_string(params.empty() ? -1 : params[0]) + final];
      } else if (final == 'J') {
        ++seen.shapes["CSI " + std::to_string(params.empty() ? 0 : params[0]) + "J"];
      } else {
        if (final == 'r' && !params.empty()) seen.region_tops.insert(params[0]);
        ++seen.shapes["CSI " + shape + final];
      }
      i = j + 1;
    } else if (c >= 0x20 && c != 0x7f) {
      // A glyph: one UTF-8 character.
      const std::size_t len = c < 0x80 ? 1 : c >= 0xE0 ? 3 : 2;
      if (i + len > b.size() || glyphs().count(packed(b.substr(i, len))) == 0) {
        note_odd(seen, b, i);
        return;
      }
      ++seen.glyphs;
      i += len;
    } else {
      note_odd(seen, b, i);
      return;
    }
  }
}

struct TerminalSetup {
  const char* name;
  ColourForm form;
  bool bright_background;
  int cols, rows;
};

constexpr TerminalSetup SETUPS[] = {
    {"24-bit, 80 x 50", ColourForm::direct, true, 80, 50},
    {"24-bit, wide 160 x 50", ColourForm::direct, true, 160, 50},
    {"24-bit, centred in 100 x 60", ColourForm::direct, true, 100, 60},
    {"256 colours, 80 x 50", ColourForm::palette256, true, 80, 50},
    {"256 colours, wide 170 x 51", ColourForm::palette256, true, 170, 51},
    {"16 colours, 80 x 50", ColourForm::ansi16, true, 80, 50},
    {"16 colours, dark backgrounds only (the Linux console)", ColourForm::ansi16, false, 80, 50},
    {"24-bit, too small: the message", ColourForm::direct, true, 60, 30},
};
constexpr int SETUP_COUNT = sizeof SETUPS / sizeof SETUPS[0];

// Steady music: every order 6 s, 64 rows of 93.75 ms.
fake::Position steady(std::uint64_t t) {
  const std::uint64_t order_us = 6 * S;
  return {static_cast<std::int32_t>(t / order_us), static_cast<std::int32_t>((t % order_us) * 64 / order_us)};
}

TEST(EncoderSequences, EveryFrameOfTheShowUsesOnlySequencesEveryTerminalKnows) {
  std::vector<std::unique_ptr<Encoder>> encoders;
  for (const TerminalSetup& s : SETUPS) {
    encoders.push_back(std::make_unique<Encoder>());
    encoder_init(*encoders.back(), s.form, s.bright_background);
    encoder_set_size(*encoders.back(), s.cols, s.rows);
  }
  Seen seen[SETUP_COUNT];
  long frames = 0, bytes[SETUP_COUNT] = {};
  harness::ShowRun run;
  run.music = steady;
  run.read_cost_us = 5;
  run.on_frame = [&](const CharInfo* cells, std::uint64_t) {
    ++frames;
    for (int k = 0; k < SETUP_COUNT; ++k) {
      const std::string_view out = encode_frame(*encoders[k], cells);
      bytes[k] += static_cast<long>(out.size());
      read_sequences(out, seen[k]);
      commit_frame(*encoders[k]);
    }
  };
  harness::run_show(run);
  ASSERT_GT(frames, 1000);
  for (int k = 0; k < SETUP_COUNT; ++k) {
    const TerminalSetup& s = SETUPS[k];
    EXPECT_EQ(seen[k].odd, "") << s.name << ": bytes that are no sequence the table knows";
    if (seen[k].glyphs > 0) seen[k].shapes["text"] = seen[k].glyphs;
    std::string used;
    for (const auto& [shape, n] : seen[k].shapes) {
      EXPECT_TRUE(ALLOWED.count(shape) == 1) << s.name << ": sends " << shape << " (" << n << " times)";
      used += " [" + shape + "] " + std::to_string(n);
    }
    // A region from the terminal's top row would scroll the picture's rows
    // into urxvt's scrollback.
    for (int top : seen[k].region_tops) EXPECT_GT(top, 1) << s.name << ": a scrolling region from the top row";
    std::printf("%s: %ld frames, %ld bytes (%.0f a frame);%s\n", s.name, frames, bytes[k],
                static_cast<double>(bytes[k]) / static_cast<double>(frames), used.c_str());
  }
  // The show does scroll (the greetings): the region was used.
  EXPECT_GT(seen[0].shapes["ESC D"], 0);
}

}  // namespace
