// The rows of a frame: the ways of a cell, the pen, the cursor jumps, and the
// senders of a row in order or in passes. See encoder_rows.h.
#include "encoder_rows.h"  // private: beside this file, not in the include root

#include <bit>

namespace platform::terminal::encoding {

namespace {

// Of a count of columns, 1..65535 (a terminal's most), as sums rather than
// a loop.
int digit_count(int v) { return 1 + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000); }

// Cursor to column col of the current row, from 0.
void column_to(Writer& w, int col) {
  w.put("\x1b[");
  if (col > 0) w.number(col + 1);
  w.put('G');
}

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
// The glyph a cell as shown turns into with its colours swapped, 0 where it
// has none (shown_cell leaves only these three with a turned look).
struct TurnedGlyphs {
  std::uint8_t glyph[256];
};
constexpr TurnedGlyphs make_turned_glyphs() {
  TurnedGlyphs t{};
  for (int ch = 0; ch < 256; ++ch) {
    const auto glyph = static_cast<std::uint8_t>(ch);
    if (!second_of_pair(glyph)) t.glyph[ch] = turned_glyph(glyph);
  }
  return t;
}
constexpr TurnedGlyphs TURNED = make_turned_glyphs();

inline Ways ways_of(const Encoder& e, Shown s) {
  const std::uint8_t glyph = glyph_of(s), f = fg_of(s), b = bg_of(s);
  const bool any = e.bright_background;
  if (any) {
    // With bright backgrounds by a look-up and a selection, not a branch:
    // the glyphs along a row change at random.
    const std::uint8_t t = TURNED.glyph[glyph];
    return {{s, s ^ ((pack(t, b, f) ^ s) & (0u - (t != 0)))}};
  }
  switch (glyph) {
    case 32: {
      // A full block leaves the background of before showing at the cell's
      // edges in many terminals (lines between the cells where the glyph
      // falls short), so a blank is a space on its colour. Only on the Linux
      // console, whose glyphs fill their cells, is it also a full block in
      // the foreground, and a bright one always (no bright backgrounds).
      const Way block = pack(219, b, NO_COLOUR);
      return {{b < 8 ? s : block, block}};
    }
    case LOWER_HALF:
    case LIGHT_SHADE:
    case MEDIUM_SHADE: {
      const Way turned = pack(TURNED.glyph[glyph], b, f);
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
// (A cell is 1 or 2 columns: no loop, whose count the writes through the
// buffer would make the compiler read again.)
inline void put_glyph(const Encoder& e, Writer& w, std::uint8_t glyph) {
  const Utf8& u = UTF8.glyph[glyph];
  const bool twice = e.cell_width == 2;
  w.put_fixed(u.bytes, u.length);
  if (twice) w.put_fixed(u.bytes, u.length);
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

// The cell's pair of colours, either order, as a number below PAIR_KEYS.
// (Masks, not branches: the colours along a row change at random.)
inline int pair_key(Shown s) {
  const int b = bg_of(s), f0 = fg_of(s);
  const int f = f0 ^ ((f0 ^ b) & -(f0 == NO_COLOUR));
  const int d = f - b, below = d >> 31;  // all ones when f < b
  const int low = b + (d & below), high = f - (d & below);
  return (low & 15) * 16 + (high & 15);
}
constexpr int PAIR_KEYS = 256;  // send_row marks the slot past them as 1 << 8
static_assert(PAIR_KEYS == 1 << 8);

// Moves the cursor to picture cell c of the row the cheapest way: a short
// run of cells to the right that the pen shows as they are to be is written
// again rather than jumped over; to the left, back by a count, to the
// column, or to the line's start and on; a new row by its first column or
// a carriage return and line feed.
void jump_to(const Encoder& e, Writer& w, Pen pen, Cursor& cur, const Row& row, const bool* waiting, int c) {
  const int col = e.left + c * e.cell_width;
  if (cur.row == row.row && cur.col >= 0) {
    if (col > cur.col) {
      const int gap = col - cur.col;
      const int jump = jump_cost(gap);
      if (gap < jump) {
        // The cells in the gap, whole ones only: the cursor is on a cell's
        // first column after a write.
        // (A cell is 1 or 2 columns: a shift, not a division.)
        const int shift = e.cell_width - 1;
        const int from = (cur.col - e.left) >> shift;
        int bytes = 0;
        Way way = 0;
        bool fits = ((cur.col - e.left) & shift) == 0;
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
    // Carriage return and line feed, not CSI E (cursor to the next line's
    // start), which mosh's terminal does not know. The cursor is never on
    // the scrolling region's bottom row here, so the line feed only moves.
    w.put("\r\n");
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

// The cells of a row as bits, cell c at bit c % 64 of word c / 64.
struct RowBits {
  std::uint64_t word[2];
};
constexpr int ROW_WORDS = (SCREEN_COLS + 63) / 64;
static_assert(ROW_WORDS <= 2);

inline void set_bit(RowBits& m, int c) { m.word[c >> 6] |= std::uint64_t{1} << (c & 63); }
inline bool has_bit(const RowBits& m, int c) { return (m.word[c >> 6] >> (c & 63)) & 1; }

// For each way (first, second) and each colour, the cells whose way shows
// that colour in front (fg) or behind (bg). Slot 16 is the colour the pen does
// not know (no cell's), slot 17 a colour the way does not show (any will do).
// With bright backgrounds the second way is the first turned over, colours
// swapped, or the first again: only the first way's bits and the cells that
// turn are kept (turned, the cells show the colours the other way round).
struct ColourBits {
  RowBits fg[2][18], bg[2][18];
  RowBits turns;
  bool swapped;
};
constexpr int UNKNOWN_SLOT = 16, ANY_SLOT = 17;
static_assert(ANY_SLOT == (NO_COLOUR & 15) + 2, "way_slot adds 2 to NO_COLOUR's low bits");

inline int pen_slot(int colour) { return colour < 0 ? UNKNOWN_SLOT : colour; }
inline int way_slot(std::uint8_t colour) { return (colour & 15) + ((colour == NO_COLOUR) << 1); }

// The cells of left whose way j shows with the pen's colours.
inline RowBits fitting(const ColourBits& bits, int j, Pen pen, const RowBits& left) {
  const int f = pen_slot(pen.fg), b = pen_slot(pen.bg);
  RowBits m;
  if (j == 1 && bits.swapped) {
    for (int k = 0; k < ROW_WORDS; ++k) {
      m.word[k] = bits.bg[0][f].word[k] & bits.fg[0][b].word[k] & bits.turns.word[k] & left.word[k];
    }
    return m;
  }
  for (int k = 0; k < ROW_WORDS; ++k) {
    m.word[k] = (bits.fg[j][f].word[k] | bits.fg[j][ANY_SLOT].word[k]) &
                (bits.bg[j][b].word[k] | bits.bg[j][ANY_SLOT].word[k]) & left.word[k];
  }
  return m;
}

// The row's n cells to send in passes: each pass writes, left to right,
// every cell the pen shows without a colour code; when none is left, the
// first cell still to send sets the colours its cheaper way. Which cells fit
// the pen is found for the whole row at once, from the cells of each colour.
void send_in_passes(const Encoder& e, Writer& w, Pen& pen, Cursor& cur, const Row& row, const std::uint8_t* pending,
                    int n) {
  ColourBits bits = {};
  RowBits left = {};
  bool waiting[SCREEN_COLS] = {};
  bits.swapped = e.bright_background;
  for (int i = 0; i < n; ++i) {
    const int c = pending[i];
    if (bits.swapped) {
      const Shown s = row.line[c];
      set_bit(bits.fg[0][way_slot(fg_of(s))], c);
      set_bit(bits.bg[0][way_slot(bg_of(s))], c);
      bits.turns.word[c >> 6] |= std::uint64_t{TURNED.glyph[glyph_of(s)] != 0} << (c & 63);
    } else {
      const Ways ways = ways_of(e, row.line[c]);
      for (int j = 0; j < 2; ++j) {
        set_bit(bits.fg[j][way_slot(fg_of(ways.way[j]))], c);
        set_bit(bits.bg[j][way_slot(bg_of(ways.way[j]))], c);
      }
    }
    set_bit(left, c);
    waiting[c] = true;
  }
  // The first pass takes the colours as the last row left them; after a pass
  // nothing the pen shows is left, so every later one starts with the first
  // cell still to send, which sets the colours.
  bool force = false;
  for (;;) {
    if (force) {
      const int k = left.word[0] != 0 ? 0 : 1;
      if (k >= ROW_WORDS || left.word[k] == 0) return;
      const int c = 64 * k + std::countr_zero(left.word[k]);
      go_to(e, w, pen, cur, row, waiting, c);
      put_cell(e, w, pen, ways_of(e, row.line[c]));
      left.word[k] &= left.word[k] - 1;
      waiting[c] = false;
      step_on(e, cur, c);
    }
    const RowBits first = fitting(bits, 0, pen, left), second = fitting(bits, 1, pen, left);
    for (int k = 0; k < ROW_WORDS; ++k) {
      std::uint64_t go = first.word[k] | second.word[k];
      left.word[k] &= ~go;
      while (go != 0) {
        const int c = 64 * k + std::countr_zero(go);
        go &= go - 1;
        go_to(e, w, pen, cur, row, waiting, c);
        // The first way where it fits, chosen by a mask, not a branch.
        const Ways ways = ways_of(e, row.line[c]);
        const Way pick = ways.way[1] ^ ((ways.way[0] ^ ways.way[1]) & (0u - has_bit(first, c)));
        put_glyph(e, w, glyph_of(pick));
        waiting[c] = false;
        step_on(e, cur, c);
      }
    }
    force = true;
  }
}

}  // namespace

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

void send_row(const Encoder& e, Writer& w, Pen& pen, Cursor& cur, const Row& row, bool full) {
  // The changed cells, and a mark for each of their pairs of colours (an
  // unchanged cell marks the slot past them): stores, not additions, so that
  // cells of one pair side by side do not wait on each other.
  std::uint8_t pending[SCREEN_COLS];
  std::uint8_t seen[PAIR_KEYS + 1] = {};
  int n = 0;
  for (int c = 0; c < SCREEN_COLS; ++c) {
    const int changed = full | (row.line[c] != row.before[c]);
    pending[n] = static_cast<std::uint8_t>(c);
    n += changed;
    seen[(pair_key(row.line[c]) & -changed) | (changed ^ 1) << 8] = 1;
  }
  if (n == 0) return;
  // Where the cells share their colours (a few pairs of colours along the
  // row) they go in passes, one colour code for the cells of a pair and a
  // short cursor jump between them; where nearly every cell has colours of
  // its own, passes save nothing and cost time, and the cells go in order.
  int pairs = 0;
  for (int k = 0; k < PAIR_KEYS; ++k) pairs += seen[k];
  if (pairs * PASS_SHARE > n) {
    send_in_order(e, w, pen, cur, row, pending, n);
  } else {
    send_in_passes(e, w, pen, cur, row, pending, n);
  }
}

}  // namespace platform::terminal::encoding
