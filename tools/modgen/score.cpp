// The score reader. One statement per line:
//   title "text"
//   sample NN "name" kind key=value ...
//   order P P P ...            (may be repeated; the lists are joined)
//   part "name" FIRST LAST [quiet]  (orders FIRST..LAST form a part of the piece)
//   pattern P                  (the rows that follow belong to it)
//   RR | cell | cell | cell | cell
// A cell is "note sample effect", e.g. "C-2 05 C30", with "..." / ".." for an
// empty field; "---" is accepted for an empty note. Rows count 00..63 in
// decimal; rows left out are empty. Lines whose first non-blank character is
// '#' are comments ('#' inside a row is a sharp); a statement line may end in
// one too.
#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "tools/modgen/modgen.h"

namespace modgen {

namespace {

// Reads the score text into a Score in two passes. The first takes the text line by line: a line
// starting with a digit is a row of the pattern opened last, and other lines are split into words
// and handled by their first word. The second runs after the last line and checks what needs the
// whole score, such as orders against patterns and cells against declared samples, so statements
// may refer to things written further down. The small parsers above parse_score return false on
// bad input, and parse_score adds the file name and line number to the message.
constexpr std::array<const char*, 12> note_names = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                    "F#", "G-", "G#", "A-", "A#", "B-"};

// Carriage returns count as blanks here, so scores with CRLF line ends read the same.
std::string trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Splits on blanks, keeping "quoted text" as one token without its quotes.
bool split_words(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    // A quote opens a text only at the start of a word. In key="x y" it is an ordinary character,
    // and the blank still splits the word in two.
    if (line[i] == '"') {
      std::size_t close = line.find('"', i + 1);
      if (close == std::string::npos) return false;
      words.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
    words.push_back(line.substr(i, end - i));
    i = end;
  }
  return true;
}

// Accepts digits only, without sign or prefix, so a result is never negative and callers need to
// check just the upper limit. On failure value keeps what it held.
bool parse_int(const std::string& s, int base, int& value) {
  // Four digits at most keep v at 65535 or below, so the sum cannot overflow.
  if (s.empty() || s.size() > 4) return false;
  int v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else {
      return false;
    }
    v = v * base + d;
  }
  value = v;
  return true;
}

// Dots and dashes may be mixed. An empty string is not a blank field, and the callers check the
// field's width themselves.
bool is_blank_field(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c == '.' || c == '-'; });
}

// "C-2" -> 13; "..." -> 0. False when it is no note of C-1..B-3.
bool parse_note(const std::string& s, int& note) {
  if (s.size() != 3) return false;
  if (is_blank_field(s)) {
    note = 0;
    return true;
  }
  std::string name = s.substr(0, 2);
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  for (int i = 0; i < 12; ++i) {
    if (name == note_names[i]) {
      if (s[2] < '1' || s[2] > '3') return false;
      // Twelve notes to an octave, counted from 1 because 0 means no note: "A#3" is 2 * 12 + 10 +
      // 1 = 35, and "B-3" gives the highest, 36.
      note = (s[2] - '1') * 12 + i + 1;
      return true;
    }
  }
  return false;
}

// Fills the cell only after all three fields have passed, so a fault leaves it as it was.
bool parse_cell(const std::string& text, Cell& cell, std::string& why) {
  std::vector<std::string> f;
  split_words(text, f);
  if (f.size() != 3) {
    why = "a cell is \"note sample effect\", e.g. \"C-2 05 C30\" or \"... .. ...\"";
    return false;
  }
  int note = 0;
  if (!parse_note(f[0], note)) {
    why = "\"" + f[0] + "\" is no note of C-1..B-3";
    return false;
  }
  int sample = 0;
  // Sample numbers are hexadecimal, as in the sample statement: "1F" is 31, the last slot. Both
  // "00" and ".." leave 0, no sample.
  if (f[1].size() != 2 || (!is_blank_field(f[1]) && !parse_int(f[1], 16, sample)) ||
      sample > SAMPLE_SLOTS) {
    why = "\"" + f[1] + "\" is no sample number 01..1F";
    return false;
  }
  int effect = 0;
  if (f[2].size() != 3 || (!is_blank_field(f[2]) && !parse_int(f[2], 16, effect))) {
    why = "\"" + f[2] + "\" is no effect (three hex digits such as C40, or ...)";
    return false;
  }
  cell.note = static_cast<std::uint8_t>(note);
  cell.sample = static_cast<std::uint8_t>(sample);
  // The first hex digit is the effect, the other two its parameter: C30 becomes 0xC and 0x30.
  cell.effect = static_cast<std::uint8_t>(effect >> 8);
  cell.param = static_cast<std::uint8_t>(effect & 0xFF);
  return true;
}

}  // namespace

bool parse_score(std::string_view text, const std::string& filename, Score& score,
                 std::string& error) {
  score = Score{};
  // A map, because patterns may come in any numerical order and because current points into it:
  // adding an entry to a map does not move the others, as growing a vector could.
  std::map<int, Pattern> patterns;
  Pattern* current = nullptr;
  int last_row = -1;
  int line_no = 0;
  // Captures line_no by reference, so the message names the line it holds at the moment of the
  // call. The later checks set it first for that reason.
  auto fail = [&](const std::string& what) {
    // Faults of the whole score (line 0) name only the file.
    error = filename + (line_no > 0 ? ":" + std::to_string(line_no) : std::string()) + ": " + what;
    return false;
  };

  std::size_t pos = 0;
  // The last line may lack a newline: nl then becomes the text's size, and pos moves past it to
  // end the loop.
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string line = trim(text.substr(pos, nl - pos));
    pos = nl + 1;
    // Counted before blank and comment lines are skipped, so that the numbers match the file.
    ++line_no;
    if (line.empty() || line[0] == '#') continue;

    if (std::isdigit(static_cast<unsigned char>(line[0]))) {
      if (current == nullptr) return fail("a row before any \"pattern\" line");
      std::vector<std::string> parts;
      std::stringstream ss(line);
      std::string part;
      while (std::getline(ss, part, '|')) parts.push_back(trim(part));
      int row = 0;
      if (!parse_int(parts[0], 10, row) || row >= ROWS)
        return fail("\"" + parts[0] + "\" is no row number 00..63");
      // Rows have to rise strictly, which also refuses a row written twice. Gaps are allowed and
      // leave empty cells.
      if (row <= last_row) return fail("row " + parts[0] + " is out of order");
      if (parts.size() != CHANNELS + 1)
        return fail("a row has " + std::to_string(CHANNELS) + " cells, separated by '|'");
      for (int ch = 0; ch < CHANNELS; ++ch) {
        std::string why;
        if (!parse_cell(parts[ch + 1], current->rows[row][ch], why))
          return fail("channel " + std::to_string(ch + 1) + ": " + why);
      }
      // Kept for the checks after the loop, which find faults in a row long after its line was
      // read.
      current->row_lines[row] = line_no;
      last_row = row;
      continue;
    }

    std::vector<std::string> words;
    if (!split_words(line, words)) return fail("a quote is not closed");
    // A statement may end in a comment.
    for (std::size_t i = 1; i < words.size(); ++i) {
      // Cuts the words from the comment on: "order 0 1 # verse" keeps order, 0 and 1. The search
      // for a quote mark before the word spares a quoted text that begins with '#'.
      if (!words[i].empty() && words[i][0] == '#' && line.find("\"" + words[i]) == std::string::npos) {
        words.resize(i);
        break;
      }
    }
    const std::string& key = words[0];
    if (key == "title") {
      if (words.size() != 2 || words[1].size() > 20)
        return fail("title takes one quoted text of at most 20 characters");
      score.title = words[1];
    } else if (key == "sample") {
      SampleDecl decl;
      decl.line = line_no;
      if (words.size() < 4 || !parse_int(words[1], 16, decl.slot) || decl.slot < 1 ||
          decl.slot > SAMPLE_SLOTS)
        return fail("sample takes a slot 01..1F, a quoted name, a kind and key=value pairs");
      // build_module fills one entry per slot, so a second declaration would replace the first
      // one's sample.
      for (const SampleDecl& s : score.samples)
        if (s.slot == decl.slot) return fail("sample slot " + words[1] + " is declared twice");
      decl.name = words[2];
      if (decl.name.size() > 22) return fail("a sample name has at most 22 characters");
      decl.kind = words[3];
      for (std::size_t i = 4; i < words.size(); ++i) {
        // Split at the first '=', and neither side may be empty. The value stays text, since its
        // range depends on the kind and is checked by synthesise.
        std::size_t eq = words[i].find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == words[i].size())
          return fail("\"" + words[i] + "\" is no key=value pair");
        decl.params.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
      }
      score.samples.push_back(decl);
    } else if (key == "order") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        int p = 0;
        if (!parse_int(words[i], 10, p) || p >= MAX_PATTERNS)
          return fail("\"" + words[i] + "\" is no pattern number 0..63");
        score.orders.push_back(p);
      }
      if (score.orders.size() > MAX_ORDERS) return fail("more than 128 orders");
    } else if (key == "part") {
      Part part;
      part.name = words.size() > 1 ? words[1] : "";
      // The word count is tested first, so that words[2] and words[3] exist when they are read.
      // Whether the last order exists is checked after the loop, as more order lines may follow.
      if (words.size() < 4 || words.size() > 5 || !parse_int(words[2], 10, part.first) ||
          !parse_int(words[3], 10, part.last) || part.last < part.first ||
          (words.size() == 5 && words[4] != "quiet"))
        return fail("part takes a quoted name, the first and last order and maybe \"quiet\"");
      part.quiet = words.size() == 5;
      score.parts.push_back(part);
    } else if (key == "pattern") {
      int p = 0;
      if (words.size() < 2 || !parse_int(words[1], 10, p) || p >= MAX_PATTERNS)
        return fail("pattern takes a number 0..63");
      if (patterns.count(p) != 0) return fail("pattern " + words[1] + " is written twice");
      current = &patterns[p];
      current->number = p;
      current->line = line_no;
      // Back to -1, so that the new pattern may start with row 00.
      last_row = -1;
    } else {
      return fail("unknown statement \"" + key + "\"");
    }
  }

  line_no = 0;
  if (score.orders.empty()) return fail("the score has no order list");
  for (int p : score.orders)
    if (patterns.count(p) == 0) return fail("the order list plays pattern " + std::to_string(p) +
                                            ", which is not written");
  for (const Part& part : score.parts)
    if (part.last >= static_cast<int>(score.orders.size()))
      return fail("part \"" + part.name + "\" reaches past the last order");
  // The map is sorted, so its last key is the highest number. Patterns 0, 1 and 3 give a count of
  // 4, and the loop then stops at the missing 2. The order bytes name patterns by their place in
  // the file, so a gap would shift the later ones.
  int count = patterns.empty() ? 0 : patterns.rbegin()->first + 1;
  for (int p = 0; p < count; ++p) {
    if (patterns.count(p) == 0)
      return fail("patterns are numbered without gaps; pattern " + std::to_string(p) + " is missing");
    score.patterns.push_back(patterns[p]);
  }
  for (const Pattern& pat : score.patterns) {
    // Rows after a pattern break are never played: a sign of a misplaced D00.
    int break_row = -1;
    for (int r = 0; r < ROWS && break_row < 0; ++r)
      for (const Cell& c : pat.rows[r])
        if (c.effect == 0xD) break_row = r;
    // Without a break, break_row is -1 and the loop does not run. With one in row 31, rows 32 to
    // 63 have to be empty, while the other cells of row 31 itself may be filled.
    for (int r = break_row + 1; break_row >= 0 && r < ROWS; ++r) {
      for (const Cell& c : pat.rows[r]) {
        if (c.note != 0 || c.sample != 0 || c.effect != 0 || c.param != 0) {
          // The cell is not empty, so its row was written and has a line number above 0.
          line_no = pat.row_lines[r];
          return fail("pattern " + std::to_string(pat.number) + " row " + std::to_string(r) +
                      " lies after the pattern break in row " + std::to_string(break_row) +
                      " and is never played");
        }
      }
    }
    for (int r = 0; r < ROWS; ++r) {
      for (const Cell& c : pat.rows[r]) {
        if (c.sample == 0) continue;
        // Checked only now, because a sample may be declared below the patterns that play it.
        bool declared = std::any_of(score.samples.begin(), score.samples.end(),
                                    [&](const SampleDecl& s) { return s.slot == c.sample; });
        if (!declared) {
          line_no = pat.row_lines[r];
          return fail("pattern " + std::to_string(pat.number) + " row " + std::to_string(r) +
                      " plays sample " + std::to_string(c.sample) + ", which is not declared");
        }
      }
    }
  }
  return true;
}

// Any number outside 1..36 gives 0, which write_module stores as the period of an empty cell. Note
// 13 reads entry 12, 428, half the 856 of the octave below.
int note_period(int note) {
  constexpr std::array<int, NOTES> periods = {
      856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  //
      428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  //
      214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
  return note >= 1 && note <= NOTES ? periods[note - 1] : 0;
}

}  // namespace modgen
