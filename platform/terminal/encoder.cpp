// The frame encoder: cells in, escape sequences out. See encoder.h. This is
// the frame level; the rows are written by encoder_rows.cpp.
#include "platform/terminal/encoder.h"

#include <cstring>

#include "encoder_rows.h"  // private: beside this file, not in the include root

namespace platform::terminal {

using encoding::Cursor;
using encoding::move_to;
using encoding::pack;
using encoding::Pen;
using encoding::Row;
using encoding::send_row;
using encoding::UTF8;
using encoding::Utf8;
using encoding::Writer;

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
    case 221: return 222;  // left / right half block
    case 222: return 221;
    default: return encoding::turned_glyph(ch);
  }
}

// A value no cell as shown ever has.
constexpr Shown UNSHOWN = 0xFFFFFFFF;

constexpr char SYNC_BEGIN[] = "\x1b[?2026h";
constexpr char SYNC_END[] = "\x1b[?2026l";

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

namespace {

// How shown_cell treats each glyph on a terminal with bright backgrounds.
enum GlyphKind : std::uint8_t { PLAIN, BLANK, BLOCK, TURN, MEDIUM, GLYPH_KINDS };
constexpr GlyphKind glyph_kind(int ch) {
  switch (ch) {
    case 0:
    case 32:
    case 255: return BLANK;
    case 219: return BLOCK;
    case encoding::MEDIUM_SHADE: return MEDIUM;
    default: return encoding::second_of_pair(static_cast<std::uint8_t>(ch)) ? TURN : PLAIN;
  }
}

// shown_cell with bright backgrounds as two look-ups, since this is asked
// for every cell of every changed row: each glyph's kind (high byte) and the
// glyph of its look's one form (low byte), and for each kind and attribute
// the cell as shown, with glyph 0 where the glyph is the cell's own.
struct BrightLook {
  std::uint16_t glyph[256];
  Shown shown[GLYPH_KINDS * 256];
};
constexpr BrightLook make_bright_look() {
  BrightLook t{};
  for (int ch = 0; ch < 256; ++ch) {
    const auto glyph = static_cast<std::uint8_t>(ch);
    const int one_form = encoding::second_of_pair(glyph) ? encoding::turned_glyph(glyph) : ch;
    t.glyph[ch] = static_cast<std::uint16_t>(glyph_kind(ch) << 8 | one_form);
  }
  for (int kind = 0; kind < GLYPH_KINDS; ++kind) {
    for (int attr = 0; attr < 256; ++attr) {
      std::uint8_t f = static_cast<std::uint8_t>(attr & 15), b = static_cast<std::uint8_t>(attr >> 4);
      Shown& s = t.shown[kind << 8 | attr];
      if (kind == BLOCK) {
        s = pack(32, NO_COLOUR, f);
      } else if (kind == BLANK || f == b) {
        s = pack(32, NO_COLOUR, b);
      } else {
        if (kind == TURN || (kind == MEDIUM && f > b)) {
          const std::uint8_t x = f;
          f = b;
          b = x;
        }
        s = pack(0, f, b);
      }
    }
  }
  return t;
}
constexpr BrightLook BRIGHT_LOOK = make_bright_look();

inline Shown shown_bright(std::uint32_t ch, std::uint32_t attr) {
  const std::uint32_t g = BRIGHT_LOOK.glyph[ch];
  const Shown s = BRIGHT_LOOK.shown[(g & 0xFF00) | attr];
  return s | (g & 0xFF & (0u - ((s & 0xFF) == 0)));
}

}  // namespace

Shown shown_cell(CharInfo cell, bool bright_background) {
  if (bright_background) return shown_bright(cell.ch, cell.attr & 0xFF);
  std::uint8_t ch = cell.ch;
  auto f = static_cast<std::uint8_t>(cell.attr & 15);
  auto b = static_cast<std::uint8_t>((cell.attr >> 4) & 15);
  if (ch == 219) return pack(32, NO_COLOUR, f);
  if (ch == 0 || ch == 32 || ch == 255 || f == b) return pack(32, NO_COLOUR, b);
  if (b >= 8) {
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
  if (encoding::second_of_pair(ch) || (ch == encoding::MEDIUM_SHADE && f > b)) {
    ch = encoding::turned_glyph(ch);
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

// The picture's rows above this one stay where they are when it scrolls: a
// scrolling region that starts at the terminal's top row sends the rows
// scrolled out into the scrollback in some terminals (urxvt, with its
// default secondaryScroll, even from the alternate screen), so the region
// never starts there; a picture at the top keeps its first row out of it.
constexpr int fixed_rows(const Encoder& e) { return e.top == 0 ? 1 : 0; }

// The cells of the new picture that differ from those of the shown one k
// rows below them (the first `fixed` rows: from those of the same row), in
// every column or every step-th; the count stops at limit once it gets there
// (no more is asked). The step is fixed while compiling, so a row's look is
// unrolled.
template <int STEP>
int differing(const Shown* next, const Shown* prev, int k, int fixed, int limit = SCREEN_CELLS) {
  int n = 0;
  for (int r = 0; r < SCREEN_ROWS && n < limit; ++r) {
    const int from = r < fixed ? r : r + k;
    if (from >= SCREEN_ROWS) break;
    const Shown* a = next + r * SCREEN_COLS;
    const Shown* b = prev + from * SCREEN_COLS;
    for (int c = 0; c < SCREEN_COLS; c += STEP) n += a[c] != b[c];
  }
  return n;
}

// The rows the shown picture is best scrolled up by before the new one is
// written (0: not at all): the cells to send then, the k new rows at the
// bottom among them, must be fewer by SCROLL_GAIN. A look at every
// SCROLL_SAMPLE-th column picks the candidate, a look at all decides.
int scroll_rows(const Shown* next, const Shown* prev, int fixed) {
  const int sampled_rows = SCREEN_COLS / SCROLL_SAMPLE;
  const int base = differing<SCROLL_SAMPLE>(next, prev, 0, 0);
  // Even a scroll by one row that left nothing else to send would not save
  // enough.
  if (sampled_rows + SCROLL_GAIN / SCROLL_SAMPLE > base) return 0;
  int best = base, best_k = 0;
  for (int k = 1; k <= SCROLL_MAX; ++k) {
    const int n = k * sampled_rows + differing<SCROLL_SAMPLE>(next, prev, k, fixed, best - k * sampled_rows);
    if (n < best) best = n, best_k = k;
  }
  if (best_k == 0 || best + SCROLL_GAIN / SCROLL_SAMPLE > base) return 0;
  const int with = best_k * SCREEN_COLS + differing<1>(next, prev, best_k, fixed);
  return with + SCROLL_GAIN <= differing<1>(next, prev, 0, 0) ? best_k : 0;
}

// Scrolls the picture's rows below the fixed ones up by k inside a
// scrolling region of just those rows, with index (ESC D) at its bottom row,
// which every terminal since the VT100 knows. The new rows are blanked in
// the current background, or the terminal's own where the picture has a
// border (the colours are reset first), since the border must stay in the
// terminal's colours.
void scroll_picture(const Encoder& e, Writer& w, int k) {
  if (e.cols > picture_cols(e)) w.put("\x1b[0m");
  w.put("\x1b[");
  w.number(e.top + fixed_rows(e) + 1);
  w.put(';');
  w.number(e.top + SCREEN_ROWS);
  w.put('r');
  move_to(w, e.top + SCREEN_ROWS - 1, 0);
  for (int n = 0; n < k; ++n) w.put("\x1b" "D");
  w.put("\x1b[r");
}

// What the terminal shows after the scroll, to encode the frame against: the
// fixed rows as they were, the others moved up, the new rows at the bottom
// matching no cell.
const Shown* scrolled_view(Encoder& e, const Shown* prev, int k) {
  const int fixed = fixed_rows(e) * SCREEN_COLS;
  const int kept = (SCREEN_ROWS - k) * SCREEN_COLS;
  std::memcpy(e.scrolled, prev, static_cast<std::size_t>(fixed) * sizeof(Shown));
  std::memcpy(e.scrolled + fixed, prev + fixed + k * SCREEN_COLS,
              static_cast<std::size_t>(kept - fixed) * sizeof(Shown));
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
  // Row by row: a row given as before is shown as before; the cells of any
  // other are looked up anew, which costs less than a branch on each.
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    const int first = r * SCREEN_COLS;
    for (int i = first; i < first + SCREEN_COLS; ++i) {
      // The character and the attribute's low byte are all that is shown.
      next_given[i] = cells[i].ch | static_cast<std::uint32_t>(cells[i].attr & 0xFF) << 8;
    }
    if (!full && std::memcmp(next_given + first, prev_given + first, SCREEN_COLS * sizeof(std::uint32_t)) == 0) {
      std::memcpy(next + first, prev + first, SCREEN_COLS * sizeof(Shown));
    } else if (e.bright_background) {
      for (int i = first; i < first + SCREEN_COLS; ++i) next[i] = shown_bright(next_given[i] & 0xFF, next_given[i] >> 8);
    } else {
      for (int i = first; i < first + SCREEN_COLS; ++i) {
        next[i] = !full && next_given[i] == prev_given[i] ? prev[i] : shown_cell(cells[i], false);
      }
    }
  }

  Pen pen{e.fg, e.bg};
  w.put(SYNC_BEGIN);
  const std::size_t body = w.n;
  if (full) {
    w.put("\x1b[0m");
    if (e.cols > picture_cols(e) || e.rows > SCREEN_ROWS) w.put("\x1b[2J");
    pen = {-1, -1};
  } else if (e.bright_background) {
    // Not on the Linux console (it has no alternate screen, and its
    // scrolling is left as it was measured).
    const int k = scroll_rows(next, prev, fixed_rows(e));
    if (k > 0) {
      scroll_picture(e, w, k);
      if (e.cols > picture_cols(e)) pen = {-1, -1};
      prev = scrolled_view(e, prev, k);
    }
  }

  // Row by row, the changed cells.
  Cursor cur{-1, -1};
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    const Row row{e.top + r, next + r * SCREEN_COLS, prev + r * SCREEN_COLS};
    if (!full && std::memcmp(row.line, row.before, SCREEN_COLS * sizeof(Shown)) == 0) continue;
    send_row(e, w, pen, cur, row, full);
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

std::string_view encoder_append(Encoder& e, std::string_view bytes) {
  if (bytes.size() <= sizeof e.out - e.length) {
    std::memcpy(e.out + e.length, bytes.data(), bytes.size());
    e.length += bytes.size();
  }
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
