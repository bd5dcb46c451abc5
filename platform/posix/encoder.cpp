// The frame encoder: cells in, escape sequences out. See encoder.h.
#include "platform/posix/encoder.h"

#include <cstring>

namespace platform::terminal {

namespace {

// The colour of a 256-colour entry 16..255 as xterm defines it: a 6 x 6 x 6
// cube, then 24 greys.
constexpr Rgb xterm256_rgb(int index) {
  constexpr std::uint8_t LEVEL[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  const int i = index - 16;
  return {LEVEL[i / 36], LEVEL[(i / 6) % 6], LEVEL[i % 6]};
}

constexpr int distance2(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The entry 16..255 nearest to c; on a tie the lower one.
constexpr std::uint8_t nearest256(Rgb c) {
  int best = 16, best_d = distance2(c, xterm256_rgb(16));
  for (int i = 17; i < 256; ++i) {
    const int d = distance2(c, xterm256_rgb(i));
    if (d < best_d) best = i, best_d = d;
  }
  return static_cast<std::uint8_t>(best);
}

// Swapping the colours of one of these glyphs shows the same picture with the
// other glyph (0 where no such glyph exists).
constexpr std::uint8_t inverse_glyph(std::uint8_t ch) {
  switch (ch) {
    case 220: return 223;  // lower / upper half block
    case 223: return 220;
    case 221: return 222;  // left / right half block
    case 222: return 221;
    case 176: return 178;  // light / dark shade
    case 178: return 176;
    case 177: return 177;  // medium shade
    default: return 0;
  }
}

constexpr Shown pack(std::uint8_t glyph, std::uint8_t fg, std::uint8_t bg) {
  return static_cast<Shown>(glyph) | static_cast<Shown>(fg) << 8 | static_cast<Shown>(bg) << 16;
}

// A value no cell as shown ever has.
constexpr Shown UNSHOWN = 0xFFFFFFFF;

constexpr char SYNC_BEGIN[] = "\x1b[?2026h";
constexpr char SYNC_END[] = "\x1b[?2026l";

// UTF-8 of each code page 437 character, made from CP437_UNICODE while
// compiling.
struct Utf8 {
  char bytes[4];
  std::uint8_t length;
};
struct Utf8Table {
  Utf8 glyph[256];
};
constexpr Utf8Table make_utf8_table() {
  Utf8Table t{};
  for (int i = 0; i < 256; ++i) {
    const char32_t cp = CP437_UNICODE[i];
    Utf8& u = t.glyph[i];
    if (cp < 0x80) {
      u.bytes[0] = static_cast<char>(cp);
      u.length = 1;
    } else if (cp < 0x800) {
      u.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
      u.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
      u.length = 2;
    } else {
      u.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
      u.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      u.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
      u.length = 3;
    }
  }
  return t;
}
constexpr Utf8Table UTF8 = make_utf8_table();

// Appends to the encoder's output buffer; ENCODE_CAPACITY bounds every frame,
// so no call checks for room.
struct Writer {
  char* out;
  std::size_t n;

  void put(const char* s, std::size_t len) {
    std::memcpy(out + n, s, len);
    n += len;
  }
  template <std::size_t N>
  void put(const char (&s)[N]) {
    put(s, N - 1);
  }
  void put(char c) { out[n++] = c; }
  // A copy of a fixed size, of which the first len bytes count: cheaper than
  // a copy of a variable size. The buffer's slack covers the bytes beyond.
  template <std::size_t N>
  void put_fixed(const char (&s)[N], std::size_t len) {
    std::memcpy(out + n, s, N);
    n += len;
  }
  void number(int v) {
    char digits[12];
    int k = 0;
    do {
      digits[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0);
    while (k > 0) out[n++] = digits[--k];
  }
};

int digit_count(int v) {
  int k = 1;
  while (v >= 10) v /= 10, ++k;
  return k;
}

void set_code(Encoder::Code& code, const char* prefix, int a, int b = -1, int c = -1) {
  Writer w{code.text, 0};
  w.put(prefix, std::strlen(prefix));
  w.number(a);
  if (b >= 0) {
    w.put(';');
    w.number(b);
    w.put(';');
    w.number(c);
  }
  code.length = static_cast<std::uint8_t>(w.n);
}

// Cursor to terminal cell (row, col), both from 0.
void move_to(Writer& w, int row, int col) {
  w.put("\x1b[");
  w.number(row + 1);
  if (col > 0) {
    w.put(';');
    w.number(col + 1);
  }
  w.put('H');
}

// Cursor to column col of the current row, from 0.
void column_to(Writer& w, int col) {
  w.put("\x1b[");
  if (col > 0) w.number(col + 1);
  w.put('G');
}

// Per-frame state of the encoding: the colours the terminal will have.
struct Pen {
  int fg, bg;
};

// One way to write a cell: a glyph in a foreground on a background, packed as
// a Shown (a colour of NO_COLOUR is one the glyph does not show).
using Way = Shown;
constexpr std::uint8_t glyph_of(Way w) { return static_cast<std::uint8_t>(w); }
constexpr std::uint8_t fg_of(Way w) { return static_cast<std::uint8_t>(w >> 8); }
constexpr std::uint8_t bg_of(Way w) { return static_cast<std::uint8_t>(w >> 16); }

struct Ways {
  Way way[2];  // the same twice where there is one
};

// The ways a cell as shown can be written, at most two: a blank as a space on
// its colour; a half block or a shade as itself or turned over with its
// colours swapped (light and dark shade change places).
// A way that needs a bright background the terminal lacks is left out;
// shown_cell leaves at least one.
inline Ways ways_of(const Encoder& e, Shown s) {
  const std::uint8_t glyph = glyph_of(s), f = fg_of(s), b = bg_of(s);
  const bool any = e.bright_background;
  switch (glyph) {
    case 32: {
      // A full block leaves the background of before showing at the cell's
      // edges in many terminals (lines between the cells where the glyph
      // falls short), so a blank is a space on its colour. Only on the Linux
      // console, whose glyphs fill their cells, is it also a full block in
      // the foreground, and a bright one always (no bright backgrounds).
      if (any) return {{s, s}};
      const Way block = pack(219, b, NO_COLOUR);
      return {{b < 8 ? s : block, block}};
    }
    case 220:
    case 176:
    case 177: {
      const Way turned = pack(glyph == 220 ? 223 : glyph == 176 ? 178 : 177, b, f);
      if (any) return {{s, turned}};
      const Way first = b < 8 ? s : turned;
      return {{first, f < 8 ? turned : first}};
    }
    default:
      return {{s, s}};
  }
}

// The Linux console shows 90..97 as bold, and 30..37 keep the bold: a dark
// colour after a bright one needs the bold taken off.
bool unbold_needed(const Encoder& e, Pen pen, std::uint8_t fg) { return e.unbold_check && fg < 8 && pen.fg >= 8; }

// What writing a cell one way costs after the pen, and which colours it sets.
struct Step {
  int bytes;
  bool set_fg, set_bg;
};

// Written as arithmetic, not branches: the colours change from cell to cell
// at random, and this is asked for both ways of every cell sent.
inline Step step_cost(const Encoder& e, Pen pen, Way w) {
  const int f = fg_of(w), b = bg_of(w);
  const int set_fg = (f != NO_COLOUR) & (f != pen.fg);
  const int set_bg = (b != NO_COLOUR) & (b != pen.bg);
  const int unbold = e.unbold_check & (f < 8) & (pen.fg >= 8);
  const int bytes = UTF8.glyph[glyph_of(w)].length * e.cell_width + (set_fg | set_bg) * 3 +
                    set_fg * (e.fg_code[f & 15].length + unbold * 3) + set_bg * (e.bg_code[b & 15].length + set_fg);
  return {bytes, set_fg != 0, set_bg != 0};
}

// The glyph of a cell, in each of its terminal columns.
void put_glyph(const Encoder& e, Writer& w, std::uint8_t glyph) {
  const Utf8& u = UTF8.glyph[glyph];
  for (int k = 0; k < e.cell_width; ++k) w.put_fixed(u.bytes, u.length);
}

// Writes the cell the cheaper of its ways after the pen. (Looking at the
// next cell too, on a near tie, saves under 1 % and costs a fifth of the
// time.)
void put_cell(const Encoder& e, Writer& w, Pen& pen, const Ways& ways) {
  Way way = ways.way[0];
  Step s = step_cost(e, pen, way);
  if (ways.way[1] != way) {
    const Step t = step_cost(e, pen, ways.way[1]);
    if (t.bytes < s.bytes) s = t, way = ways.way[1];
  }
  const std::uint8_t f = fg_of(way), b = bg_of(way);
  if (s.set_fg || s.set_bg) {
    w.put("\x1b[");
    if (s.set_fg) {
      if (unbold_needed(e, pen, f)) w.put("22;");
      w.put_fixed(e.fg_code[f].text, e.fg_code[f].length);
      pen.fg = f;
    }
    if (s.set_bg) {
      if (s.set_fg) w.put(';');
      w.put_fixed(e.bg_code[b].text, e.bg_code[b].length);
      pen.bg = b;
    }
    w.put('m');
  }
  put_glyph(e, w, glyph_of(way));
}

// The cost of jumping the cursor gap columns to the right (or left).
int jump_cost(int gap) { return gap == 1 ? 3 : 3 + digit_count(gap); }

// The way shows with the pen's colours, no colour code needed.
inline bool fits(Way w, Pen pen) {
  const int f = fg_of(w), b = bg_of(w);
  return (f == NO_COLOUR || f == pen.fg) & (b == NO_COLOUR || b == pen.bg);
}

// A way of the cell that needs no colour code after the pen; false when
// there is none.
inline bool fitting_way(const Ways& ways, Pen pen, Way& way) {
  if (fits(ways.way[0], pen)) {
    way = ways.way[0];
    return true;
  }
  if (fits(ways.way[1], pen)) {
    way = ways.way[1];
    return true;
  }
  return false;
}

// Passes are made when the cells of a row share their colours, PASS_SHARE
// cells a pair of colours or more.
constexpr int PASS_SHARE = 2;

// Counts the cell's pair of colours, either order, into seen (256 bits):
// 1 when it is new there.
inline int count_pair(Shown s, std::uint64_t* seen) {
  int f = fg_of(s), b = bg_of(s);
  if (f == NO_COLOUR) f = b;
  const int key = f < b ? (f & 15) * 16 + (b & 15) : (b & 15) * 16 + (f & 15);
  const std::uint64_t bit = std::uint64_t{1} << (key & 63);
  const int fresh = (seen[key >> 6] & bit) == 0;
  seen[key >> 6] |= bit;
  return fresh;
}

// The cursor in terminal cells; col -1 when unknown (after the last column,
// where it stays put with wrapping off), row -1 before the first jump.
struct Cursor {
  int row, col;
};

// A picture row being sent: its terminal row, its cells as they are to be
// shown and as the terminal shows them before the frame.
struct Row {
  int row;
  const Shown* line;
  const Shown* before;
};

// Moves the cursor to picture cell c of the row the cheapest way: a short
// run of cells to the right that the pen shows as they are to be is written
// again rather than jumped over; to the left, back by a count, to the
// column, or to the line's start and on; a new row by its first column or
// the next line's start.
void jump_to(const Encoder& e, Writer& w, Pen pen, Cursor& cur, const Row& row, const bool* waiting, int c) {
  const int col = e.left + c * e.cell_width;
  if (cur.row == row.row && cur.col >= 0) {
    if (col > cur.col) {
      const int gap = col - cur.col;
      const int jump = jump_cost(gap);
      if (gap < jump) {
        // The cells in the gap, whole ones only: the cursor is on a cell's
        // first column after a write.
        const int from = (cur.col - e.left) / e.cell_width;
        int bytes = 0;
        Way way = 0;
        bool fits = (cur.col - e.left) % e.cell_width == 0;
        for (int k = from; fits && k < c; ++k) {
          fits = !(waiting != nullptr && waiting[k]) && fitting_way(ways_of(e, row.line[k]), pen, way);
          bytes += fits ? UTF8.glyph[glyph_of(way)].length * e.cell_width : 0;
        }
        if (fits && bytes <= jump) {
          for (int k = from; k < c; ++k) {
            fitting_way(ways_of(e, row.line[k]), pen, way);
            put_glyph(e, w, glyph_of(way));
          }
          cur.col = col;
          return;
        }
      }
      w.put("\x1b[");
      if (gap > 1) w.number(gap);
      w.put('C');
    } else {
      const int back = cur.col - col;
      const int by_back = jump_cost(back);
      const int by_column = col == 0 ? 3 : 3 + digit_count(col + 1);
      const int by_return = col == 0 ? 1 : 1 + jump_cost(col);
      if (by_return <= by_back && by_return <= by_column) {
        w.put('\r');
        if (col > 0) {
          w.put("\x1b[");
          if (col > 1) w.number(col);
          w.put('C');
        }
      } else if (by_back <= by_column) {
        w.put("\x1b[");
        if (back > 1) w.number(back);
        w.put('D');
      } else {
        column_to(w, col);
      }
    }
  } else if (cur.row == row.row) {
    column_to(w, col);
  } else if (cur.row >= 0 && row.row == cur.row + 1 && col == 0) {
    w.put("\x1b[E");
  } else {
    move_to(w, row.row, col);
  }
  cur.row = row.row;
  cur.col = col;
}

// The next cell is most often the one the cursor is on.
inline void go_to(const Encoder& e, Writer& w, Pen pen, Cursor& cur, const Row& row, const bool* waiting, int c) {
  if (cur.row != row.row || cur.col != e.left + c * e.cell_width) jump_to(e, w, pen, cur, row, waiting, c);
}

// After a cell's write: the cursor on the next column, or unknown past the
// last one.
inline void step_on(const Encoder& e, Cursor& cur, int c) {
  const int col = e.left + (c + 1) * e.cell_width;
  cur.col = col < e.cols ? col : -1;
}

// The row's n cells to send (pending, left to right), each the cheaper of
// its ways after the one before.
void send_in_order(const Encoder& e, Writer& w, Pen& pen, Cursor& cur, const Row& row, const std::uint8_t* pending,
                   int n) {
  for (int i = 0; i < n; ++i) {
    const int c = pending[i];
    go_to(e, w, pen, cur, row, nullptr, c);
    put_cell(e, w, pen, ways_of(e, row.line[c]));
    step_on(e, cur, c);
  }
}

// The row's n cells to send in passes: each pass writes, left to right,
// every cell the pen shows without a colour code; when none is left, the
// first cell still to send sets the colours its cheaper way.
void send_in_passes(const Encoder& e, Writer& w, Pen& pen, Cursor& cur, const Row& row, const std::uint8_t* pending,
                    int n) {
  // Each cell's ways with the bits of the colours they set: a way fits the
  // pen when it agrees with it in those bits (a colour the pen does not know
  // is 0xFF there, which no colour a way sets is).
  struct Waiting {
    Way way[2];
    std::uint32_t sets[2];
    int c;
  };
  Waiting cells[SCREEN_COLS];
  bool waiting[SCREEN_COLS] = {};
  for (int i = 0; i < n; ++i) {
    const Ways ways = ways_of(e, row.line[pending[i]]);
    Waiting& k = cells[i];
    for (int j = 0; j < 2; ++j) {
      k.way[j] = ways.way[j];
      k.sets[j] = (fg_of(ways.way[j]) != NO_COLOUR ? 0xFF00u : 0u) | (bg_of(ways.way[j]) != NO_COLOUR ? 0xFF0000u : 0u);
    }
    k.c = pending[i];
    waiting[k.c] = true;
  }
  // The first pass takes the colours as the last row left them; after a pass
  // nothing the pen shows is left, so every later one starts with a cell
  // that sets the colours.
  bool force = false;
  while (n > 0) {
    int kept = 0;
    std::uint32_t pen_bits = static_cast<std::uint32_t>(pen.fg & 0xFF) << 8 | static_cast<std::uint32_t>(pen.bg & 0xFF) << 16;
    for (int i = 0; i < n; ++i) {
      const Waiting& k = cells[i];
      const bool forced = force && i == 0;
      const bool fits0 = ((k.way[0] ^ pen_bits) & k.sets[0]) == 0;
      const bool fits1 = ((k.way[1] ^ pen_bits) & k.sets[1]) == 0;
      if (!forced && !fits0 && !fits1) {
        cells[kept++] = k;
        continue;
      }
      const int c = k.c;
      go_to(e, w, pen, cur, row, waiting, c);
      if (forced) {
        put_cell(e, w, pen, Ways{{k.way[0], k.way[1]}});
        pen_bits = static_cast<std::uint32_t>(pen.fg & 0xFF) << 8 | static_cast<std::uint32_t>(pen.bg & 0xFF) << 16;
      } else {
        put_glyph(e, w, glyph_of(fits0 ? k.way[0] : k.way[1]));
      }
      waiting[c] = false;
      step_on(e, cur, c);
    }
    n = kept;
    force = true;
  }
}

std::string_view encode_message(Encoder& e, Writer& w) {
  e.staged_known = false;
  e.staged_message = true;
  e.staged_fg = e.fg;
  e.staged_bg = e.bg;
  if (e.message_shown) {
    e.length = 0;
    return {};
  }
  w.put(SYNC_BEGIN);
  w.put("\x1b[0m\x1b[2J");
  e.staged_fg = e.staged_bg = -1;
  const int first = e.rows > MESSAGE_LINES ? (e.rows - MESSAGE_LINES) / 2 : 0;
  for (int line = 0; line < MESSAGE_LINES && first + line < e.rows; ++line) {
    char text[40];
    std::size_t len = message_line(line, e.cols, e.rows, text);
    if (len > static_cast<std::size_t>(e.cols)) len = static_cast<std::size_t>(e.cols);
    move_to(w, first + line, (e.cols - static_cast<int>(len)) / 2);
    w.put(text, len);
  }
  w.put(SYNC_END);
  e.length = w.n;
  return {e.out, e.length};
}

}  // namespace

std::string_view glyph_utf8(std::uint8_t ch) {
  const Utf8& u = UTF8.glyph[ch];
  return {u.bytes, u.length};
}

// Worked out while compiling: the nearest entries follow from the palette.
constinit const std::uint8_t PALETTE256_ENTRY[16] = {
    nearest256(PALETTE[0]),  nearest256(PALETTE[1]),  nearest256(PALETTE[2]),  nearest256(PALETTE[3]),
    nearest256(PALETTE[4]),  nearest256(PALETTE[5]),  nearest256(PALETTE[6]),  nearest256(PALETTE[7]),
    nearest256(PALETTE[8]),  nearest256(PALETTE[9]),  nearest256(PALETTE[10]), nearest256(PALETTE[11]),
    nearest256(PALETTE[12]), nearest256(PALETTE[13]), nearest256(PALETTE[14]), nearest256(PALETTE[15]),
};

const std::uint8_t ANSI_ENTRY[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};


Shown shown_cell(CharInfo cell, bool bright_background) {
  std::uint8_t ch = cell.ch;
  auto f = static_cast<std::uint8_t>(cell.attr & 15);
  auto b = static_cast<std::uint8_t>((cell.attr >> 4) & 15);
  if (ch == 219) return pack(32, NO_COLOUR, f);
  if (ch == 0 || ch == 32 || ch == 255 || f == b) return pack(32, NO_COLOUR, b);
  if (!bright_background && b >= 8) {
    const std::uint8_t inverse = inverse_glyph(ch);
    if (inverse != 0 && f < 8) {
      ch = inverse;
      const std::uint8_t t = f;
      f = b;
      b = t;
    } else {
      b = static_cast<std::uint8_t>(b & 7);
      if (f == b) return pack(32, NO_COLOUR, b);
    }
  }
  // One form of each look: an upper half block is a lower one turned over,
  // a dark shade a light one; a medium shade has its darker colour index in
  // front.
  if (ch == 223 || ch == 178 || (ch == 177 && f > b)) {
    ch = ch == 223 ? 220 : ch == 178 ? 176 : 177;
    const std::uint8_t t = f;
    f = b;
    b = t;
  }
  return pack(ch, f, b);
}

std::size_t message_line(int line, int cols, int rows, char* buf) {
  Writer w{buf, 0};
  switch (line) {
    case 0:
      w.put("Terminal too small");
      break;
    case 1:
      w.put("needs ");
      w.number(SCREEN_COLS);
      w.put(" x ");
      w.number(SCREEN_ROWS);
      break;
    default:
      w.put("has ");
      w.number(cols);
      w.put(" x ");
      w.number(rows);
      break;
  }
  return w.n;
}

void encoder_init(Encoder& e, ColourForm form, bool bright_background) {
  e.form = form;
  e.bright_background = bright_background;
  e.unbold_check = !bright_background && form == ColourForm::ansi16;
  for (int i = 0; i < 16; ++i) {
    const Rgb c = PALETTE[i];
    switch (form) {
      case ColourForm::direct: {
        // A colour that is exactly a 256-colour entry takes that entry's
        // shorter code (of the VGA colours only black and white are).
        if (xterm256_rgb(PALETTE256_ENTRY[i]) == c) {
          set_code(e.fg_code[i], "38;5;", PALETTE256_ENTRY[i]);
          set_code(e.bg_code[i], "48;5;", PALETTE256_ENTRY[i]);
        } else {
          set_code(e.fg_code[i], "38;2;", c.r, c.g, c.b);
          set_code(e.bg_code[i], "48;2;", c.r, c.g, c.b);
        }
        break;
      }
      case ColourForm::palette256:
        set_code(e.fg_code[i], "38;5;", PALETTE256_ENTRY[i]);
        set_code(e.bg_code[i], "48;5;", PALETTE256_ENTRY[i]);
        break;
      case ColourForm::ansi16: {
        const int a = ANSI_ENTRY[i];
        set_code(e.fg_code[i], "", a < 8 ? 30 + a : 90 + a - 8);
        set_code(e.bg_code[i], "", a < 8 ? 40 + a : 100 + a - 8);
        break;
      }
    }
  }
  encoder_invalidate(e);
  e.length = 0;
}

void encoder_set_size(Encoder& e, int cols, int rows) {
  if (cols <= 0 || rows <= 0) cols = SCREEN_COLS, rows = SCREEN_ROWS;
  e.cols = cols;
  e.rows = rows;
  e.fits = cols >= SCREEN_COLS && rows >= SCREEN_ROWS;
  e.cell_width = e.fits && cols >= WIDE_COLS ? 2 : 1;
  e.left = e.fits ? (cols - picture_cols(e)) / 2 : 0;
  e.top = e.fits ? (rows - SCREEN_ROWS) / 2 : 0;
  encoder_invalidate(e);
}

void encoder_invalidate(Encoder& e) {
  e.known = false;
  e.message_shown = false;
  e.fg = e.bg = -1;
}

// ---- scrolling the picture up ---------------------------------------------------

constexpr int SCROLL_MAX = 8;          // rows
constexpr int SCROLL_SAMPLE = 8;       // every 8th column is looked at first
constexpr int SCROLL_GAIN = 2 * SCREEN_COLS;  // cells it must save, for its codes

// The cells of the new picture that differ from those of the shown one k
// rows below them, in every column or every step-th.
int differing(const Shown* next, const Shown* prev, int k, int step) {
  int n = 0;
  for (int r = 0; r + k < SCREEN_ROWS; ++r) {
    const Shown* a = next + r * SCREEN_COLS;
    const Shown* b = prev + (r + k) * SCREEN_COLS;
    for (int c = 0; c < SCREEN_COLS; c += step) n += a[c] != b[c];
  }
  return n;
}

// The rows the shown picture is best scrolled up by before the new one is
// written (0: not at all): the cells to send then, the k new rows at the
// bottom among them, must be fewer by SCROLL_GAIN. A look at every
// SCROLL_SAMPLE-th column picks the candidate, a look at all decides.
int scroll_rows(const Shown* next, const Shown* prev) {
  const int sampled_rows = SCREEN_COLS / SCROLL_SAMPLE;
  const int base = differing(next, prev, 0, SCROLL_SAMPLE);
  int best = base, best_k = 0;
  for (int k = 1; k <= SCROLL_MAX; ++k) {
    const int n = k * sampled_rows + differing(next, prev, k, SCROLL_SAMPLE);
    if (n < best) best = n, best_k = k;
  }
  if (best_k == 0 || best + SCROLL_GAIN / SCROLL_SAMPLE > base) return 0;
  const int with = best_k * SCREEN_COLS + differing(next, prev, best_k, 1);
  return with + SCROLL_GAIN <= differing(next, prev, 0, 1) ? best_k : 0;
}

// Scrolls the picture's rows up by k inside a scrolling region of just those
// rows, with index (ESC D) at its bottom row, which every terminal since the
// VT100 knows. The new rows are blanked in the current background, or the
// terminal's own where the picture has a border (the colours are reset
// first), since the border must stay in the terminal's colours.
void scroll_picture(const Encoder& e, Writer& w, int k) {
  if (e.cols > picture_cols(e)) w.put("\x1b[0m");
  const bool region = e.rows > SCREEN_ROWS;
  if (region) {
    w.put("\x1b[");
    w.number(e.top + 1);
    w.put(';');
    w.number(e.top + SCREEN_ROWS);
    w.put('r');
  }
  move_to(w, e.top + SCREEN_ROWS - 1, 0);
  for (int n = 0; n < k; ++n) w.put("\x1b" "D");
  if (region) w.put("\x1b[r");
}

// What the terminal shows after the scroll, to encode the frame against: the
// rows moved up, the new rows at the bottom matching no cell.
const Shown* scrolled_view(Encoder& e, const Shown* prev, int k) {
  const int kept = (SCREEN_ROWS - k) * SCREEN_COLS;
  std::memcpy(e.scrolled, prev + k * SCREEN_COLS, static_cast<std::size_t>(kept) * sizeof(Shown));
  for (int i = kept; i < SCREEN_CELLS; ++i) e.scrolled[i] = UNSHOWN;
  return e.scrolled;
}

std::string_view encode_frame(Encoder& e, const CharInfo* cells) {
  Writer w{e.out, 0};
  if (!e.fits) return encode_message(e, w);

  const bool full = !e.known;
  const Shown* prev = e.shown[e.current];
  Shown* next = e.shown[1 - e.current];
  const std::uint32_t* prev_given = e.given[e.current];
  std::uint32_t* next_given = e.given[1 - e.current];
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    // The character and the attribute's low byte are all that is shown.
    const std::uint32_t word = cells[i].ch | static_cast<std::uint32_t>(cells[i].attr & 0xFF) << 8;
    next_given[i] = word;
    next[i] = !full && word == prev_given[i] ? prev[i] : shown_cell(cells[i], e.bright_background);
  }

  Pen pen{e.fg, e.bg};
  w.put(SYNC_BEGIN);
  const std::size_t body = w.n;
  if (full) {
    w.put("\x1b[0m");
    if (e.cols > picture_cols(e) || e.rows > SCREEN_ROWS) w.put("\x1b[2J");
    pen = {-1, -1};
  } else if (e.bright_background) {
    // Not on the Linux console: without an alternate screen, a scroll of the
    // whole screen there would push the picture's rows into its scrollback.
    const int k = scroll_rows(next, prev);
    if (k > 0) {
      scroll_picture(e, w, k);
      if (e.cols > picture_cols(e)) pen = {-1, -1};
      prev = scrolled_view(e, prev, k);
    }
  }

  // Row by row, the changed cells. Where they share their colours (a few
  // pairs of colours along the row) they go in passes, one colour code for
  // the cells of a pair and a short cursor jump between them; where nearly
  // every cell has colours of its own, passes save nothing and cost time,
  // and the cells go in order.
  Cursor cur{-1, -1};
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    const Row row{e.top + r, next + r * SCREEN_COLS, prev + r * SCREEN_COLS};
    if (!full && std::memcmp(row.line, row.before, SCREEN_COLS * sizeof(Shown)) == 0) continue;
    std::uint8_t pending[SCREEN_COLS];
    int n = 0;
    for (int c = 0; c < SCREEN_COLS; ++c) {
      pending[n] = static_cast<std::uint8_t>(c);
      n += full || row.line[c] != row.before[c];
    }
    if (n == 0) continue;
    std::uint64_t seen[4] = {};
    int pairs = 0;
    for (int i = 0; i < n; ++i) pairs += count_pair(row.line[pending[i]], seen);
    if (pairs * PASS_SHARE > n) {
      send_in_order(e, w, pen, cur, row, pending, n);
    } else {
      send_in_passes(e, w, pen, cur, row, pending, n);
    }
  }
  e.staged_known = true;
  e.staged_message = false;
  e.staged_fg = pen.fg;
  e.staged_bg = pen.bg;
  if (w.n == body) {
    e.length = 0;
    return {};
  }
  w.put(SYNC_END);
  e.length = w.n;
  return {e.out, e.length};
}

void commit_frame(Encoder& e) {
  if (!e.staged_message) e.current = 1 - e.current;
  e.known = e.staged_known;
  e.message_shown = e.staged_message;
  e.fg = e.staged_fg;
  e.bg = e.staged_bg;
}

}  // namespace platform::terminal
