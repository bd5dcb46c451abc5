/*
 * Runs terminal output through libvterm and reduces each screen cell to a Look, a glyph with two
 * palette colours or one solid colour, so that it can be compared with a console character cell.
 * Bytes go in through feed; libvterm calls back with property changes and with the replies the
 * terminal would send, which collect until take_output. Console cells and terminal cells pass
 * through the same canonical form, so different encodings of the same picture compare equal.
 * compare_picture walks a whole picture this way and returns a report that is empty when
 * everything matches.
 */
#include "tests/terminal/vterm_screen.h"

#include <cstdio>

namespace vtest {

namespace {

// Code page 437 as the test knows it, for the glyphs a picture cell shows. The
// upper half is checked against the C library's converter in the tests; here
// only what is needed to describe the look.
char32_t cp437(std::uint8_t ch);

// Turned over with its colours swapped, an upper half block looks like a
// lower one, a dark shade like a light one, a medium shade like itself.
Look canonical(char32_t glyph, int fg, int bg) {
  // An upper half block with fg 1 on bg 2 becomes a lower half block with fg 2 on bg 1, the same
  // pixels.
  if (glyph == 0x2580) return {false, 0x2584, bg, fg};
  if (glyph == 0x2593) return {false, 0x2591, bg, fg};
  // The medium shade keeps its glyph, so the order of the colours decides: 7 on 1 becomes 1 on 7,
  // and both spellings end with the smaller colour first.
  if (glyph == 0x2592 && fg > bg) return {false, 0x2592, bg, fg};
  return {false, glyph, fg, bg};
}

}  // namespace

std::string describe(const Look& l) {
  char buf[96];
  if (l.solid) {
    std::snprintf(buf, sizeof buf, "solid %d", l.bg);
  } else {
    std::snprintf(buf, sizeof buf, "U+%04X fg %d bg %d", static_cast<unsigned>(l.glyph), l.fg, l.bg);
  }
  return buf;
}

Look console_look(platform::CharInfo cell) {
  // The low four bits are the foreground and the high four the background, so 0x1E is 14 on 1. Bit
  // 7 counts as part of the background colour, not as blinking.
  const int f = cell.attr & 15, b = (cell.attr >> 4) & 15;
  // Solid looks carry glyph 0 and the same colour twice, so a full block in one colour equals a
  // blank on a background of that colour.
  if (cell.ch == 219) return {true, 0, f, f};
  if (cell.ch == 0 || cell.ch == 32 || cell.ch == 255 || f == b) return {true, 0, b, b};
  return canonical(cp437(cell.ch), f, b);
}

// libvterm keeps the addresses of callbacks_ and of this object, so a Screen must stay where it
// was built. The callbacks are in place before the reset, so properties reported during it are
// recorded too.
Screen::Screen(int rows, int cols, Form form, bool alt_screen) : rows_(rows), cols_(cols), form_(form) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  callbacks_.settermprop = &Screen::on_termprop;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_enable_altscreen(screen_, alt_screen ? 1 : 0);
  vterm_screen_reset(screen_, 1);
  vterm_output_set_callback(vt_, &Screen::on_output, this);
}

void Screen::on_output(const char* bytes, std::size_t len, void* user) {
  static_cast<Screen*>(user)->output_.append(bytes, len);
}

std::string Screen::take_output() {
  std::string out;
  // Swapping leaves output_ empty, so each reply is handed out once.
  out.swap(output_);
  return out;
}

// The screen layer belongs to the VTerm and is freed with it.
Screen::~Screen() { vterm_free(vt_); }

void Screen::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void Screen::resize(int rows, int cols) {
  rows_ = rows;
  // row_text takes its width from cols_, so it must change together with the size libvterm holds.
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

int Screen::on_termprop(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<Screen*>(user);
  switch (prop) {
    case VTERM_PROP_ALTSCREEN:
      self->alt_screen_ = val->boolean != 0;
      break;
    case VTERM_PROP_CURSORVISIBLE:
      self->cursor_visible_ = val->boolean != 0;
      break;
    case VTERM_PROP_TITLE:
      self->title_ = val->string != nullptr ? val->string : "";
      break;
    default:
      break;
  }
  return 1;
}

// Gives a palette index from 0 to 15, or DEFAULT_COLOUR or UNKNOWN_COLOUR. Defaults are tested
// first because libvterm marks them with flags on top of an ordinary indexed or RGB colour, which
// would otherwise be matched by value.
int Screen::colour(const VTermColor& c) const {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return DEFAULT_COLOUR;
  if (VTERM_COLOR_IS_RGB(&c)) {
    // An RGB colour counts only in the direct form; in the others it is reported as unknown even
    // if its value is in the palette.
    if (form_ != Form::direct) return UNKNOWN_COLOUR;
    const std::uint32_t rgb = static_cast<std::uint32_t>(c.rgb.red) << 16 | c.rgb.green << 8 | c.rgb.blue;
    for (int i = 0; i < 16; ++i)
      if (PALETTE[i] == rgb) return i;
    return UNKNOWN_COLOUR;
  }
  const int idx = c.indexed.idx;
  if (form_ == Form::direct) {
    // A 24-bit terminal takes the shorter 256-colour code for a colour that
    // is exactly one of its entries.
    const int rgb = xterm256_rgb(idx);
    // A negative rgb must be ruled out before the cast, which would turn it into a large unsigned
    // number.
    for (int i = 0; i < 16; ++i)
      if (rgb >= 0 && static_cast<std::uint32_t>(rgb) == PALETTE[i]) return i;
    return UNKNOWN_COLOUR;
  }
  for (int i = 0; i < 16; ++i) {
    if (form_ == Form::palette256 && ENTRY256[i] == idx) return i;
    if (form_ == Form::ansi16 && ENTRY16[i] == idx) return i;
  }
  return UNKNOWN_COLOUR;
}

char32_t Screen::glyph(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  return cell.chars[0];
}

Look Screen::look(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  int fg = colour(cell.fg), bg = colour(cell.bg);
  // Reverse video is resolved before the glyph is judged, so a reversed blank shows its original
  // foreground.
  if (cell.attrs.reverse) std::swap(fg, bg);
  const char32_t ch = cell.chars[0];
  // U+00A0 is what code page 437 has at 255, which console_look treats as blank as well.
  if (ch == 0 || ch == U' ' || ch == 0xA0) return {true, 0, bg, bg};
  if (ch == 0x2588) return {true, 0, fg, fg};
  if (fg == bg) return {true, 0, bg, bg};
  return canonical(ch, fg, bg);
}

// Reports the colour as the terminal received it, without mapping it to the palette. Returns
// false, leaving out untouched, for a cell that shows a partial glyph or a default colour.
bool Screen::solid_colour(int row, int col, Solid& out) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
  const char32_t ch = cell.chars[0];
  VTermColor c;
  if (ch == 0 || ch == U' ' || ch == 0xA0) {
    c = cell.attrs.reverse ? cell.fg : cell.bg;
  } else if (ch == 0x2588) {
    c = cell.attrs.reverse ? cell.bg : cell.fg;
  } else {
    return false;
  }
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return false;
  // The index must be read before the conversion below, which overwrites c with its RGB form; -1
  // means the colour was sent as RGB.
  out.index = VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1;
  vterm_screen_convert_color_to_rgb(screen_, &c);
  out.rgb = static_cast<std::uint32_t>(c.rgb.red) << 16 | c.rgb.green << 8 | c.rgb.blue;
  return true;
}

std::string Screen::row_text(int row) const {
  char buf[1024];
  // The end row and end column are exclusive, so this covers exactly one row.
  const size_t n = vterm_screen_get_text(screen_, buf, sizeof buf, VTermRect{row, row + 1, 0, cols_});
  std::string s(buf, n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string compare_picture(const Screen& s, const platform::CharInfo* cells, int top, int left, int cell_width) {
  std::string report;
  int bad = 0;
  for (int r = 0; r < platform::SCREEN_ROWS; ++r) {
    for (int c = 0; c < platform::SCREEN_COLS; ++c) {
      const Look want = console_look(cells[r * platform::SCREEN_COLS + c]);
      for (int k = 0; k < cell_width; ++k) {
        // Each console cell covers cell_width screen columns, and every one must show the same
        // look: with left 10 and width 2, cell 3 is checked at columns 16 and 17.
        const Look got = s.look(top + r, left + c * cell_width + k);
        if (want == got) continue;
        // Only the first five differences are spelled out, but counting goes on for the total
        // below.
        if (++bad <= 5) {
          char where[48];
          std::snprintf(where, sizeof where, "cell %d,%d column %d: ", c, r, k);
          report += where + describe(want) + " shown as " + describe(got) + "\n";
        }
      }
    }
  }
  if (bad > 5) report += std::to_string(bad) + " cells differ\n";
  return report;
}

namespace {

char32_t cp437(std::uint8_t ch) {
  static constexpr char32_t LOW[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                       0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                       0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                       0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  static constexpr char32_t HIGH[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
      0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
      0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
      0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
      0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
      0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
      0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
      0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
      0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  if (ch < 32) return LOW[ch];
  // 127 has a glyph of its own in this code page, so it must be caught before the ASCII range
  // returns it unchanged.
  if (ch == 127) return 0x2302;
  if (ch < 128) return ch;
  // HIGH starts at 128: 177 reads entry 49, the medium shade U+2592.
  return HIGH[ch - 128];
}

}  // namespace

}  // namespace vtest
