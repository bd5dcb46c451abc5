// artgen: makes the pictures of data/art.
//
//   artgen FONTDIR OUTDIR
//
// FONTDIR holds the DejaVu fonts of Debian's fonts-dejavu-core (DejaVu Sans)
// and fonts-dejavu-extra (the condensed faces); OUTDIR gets
//   logo1.png   "Ostrevandine", indexed colour in the console palette
//   logo2.png   "Quorvanel", likewise
//   greets.png  the credits and greetings scroll, 8-bit greyscale 160 x 1000
// The logos' letters are DejaVu Sans Bold capitals, emboldened and fitted to
// the grid, two lines a name, white in a black outline with a blue shadow; the
// greetings are set in the DejaVu typefaces with a light ramp, a glow and
// flourishes. Changing a name, a size or a colour band means changing this file
// and running it again (cmake --build BUILD --target art), which rewrites
// data/art; the build then checks and converts the pictures with artconv.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/palette.h"

namespace {

// ---- canvases ---------------------------------------------------------------

struct Grey {
  int w = 0, h = 0;
  std::vector<float> v;  // 0..1
  Grey(int width, int height) : w(width), h(height), v(static_cast<std::size_t>(width) * height, 0.0f) {}
  float& at(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
  float get(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0.0f;
    return v[static_cast<std::size_t>(y) * w + x];
  }
};

struct Indexed {
  int w = 0, h = 0;
  std::vector<std::uint8_t> v;
  Indexed(int width, int height, std::uint8_t fill)
      : w(width), h(height), v(static_cast<std::size_t>(width) * height, fill) {}
  std::uint8_t& at(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
  std::uint8_t get(int x, int y) const { return v[static_cast<std::size_t>(y) * w + x]; }
};

// ---- typeface ---------------------------------------------------------------

struct Font {
  FT_Face face = nullptr;
};

FT_Library library;

// The Debian package that holds a DejaVu font file: the condensed faces are
// in the extra one.
const char* font_package(const char* file) {
  return std::strstr(file, "Condensed") != nullptr ? "fonts-dejavu-extra" : "fonts-dejavu-core";
}

Font open_font(const std::string& dir, const char* file) {
  Font f;
  const std::string path = dir + "/" + file;
  if (FT_New_Face(library, path.c_str(), 0, &f.face) != 0) {
    std::fprintf(stderr, "artgen: cannot open the font %s (Debian package %s)\n", path.c_str(), font_package(file));
    std::exit(1);
  }
  return f;
}

// Text set in one line: the size is the em height in pixels, squeeze narrows
// the letters (1 = as designed), tracking adds pixels between letters.
struct Style {
  const Font* font;
  double size;
  double squeeze = 1.0;
  double tracking = 0.0;
};

void set_size(const Style& s) {
  const FT_F26Dot6 h = static_cast<FT_F26Dot6>(std::lround(s.size * 64));
  const FT_F26Dot6 w = static_cast<FT_F26Dot6>(std::lround(s.size * s.squeeze * 64));
  FT_Set_Char_Size(s.font->face, w, h, 72, 72);
}

// Width in pixels of the text as draw_text sets it.
double text_width(const Style& s, const std::string& text) {
  set_size(s);
  FT_Face face = s.font->face;
  double pen = 0.0;
  FT_UInt prev = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const FT_UInt g = FT_Get_Char_Index(face, static_cast<unsigned char>(text[i]));
    if (prev && g) {
      FT_Vector k;
      FT_Get_Kerning(face, prev, g, FT_KERNING_DEFAULT, &k);
      pen += k.x / 64.0;
    }
    FT_Load_Glyph(face, g, FT_LOAD_TARGET_LIGHT);
    pen += face->glyph->advance.x / 64.0 + (i + 1 < text.size() ? s.tracking : 0.0);
    prev = g;
  }
  return pen;
}

// Draws anti-aliased coverage (the larger of old and new) with the pen
// starting at x and the baseline on row baseline.
void draw_text(Grey& cv, const Style& s, const std::string& text, double x, int baseline) {
  set_size(s);
  FT_Face face = s.font->face;
  double pen = x;
  FT_UInt prev = 0;
  for (char ch : text) {
    const FT_UInt g = FT_Get_Char_Index(face, static_cast<unsigned char>(ch));
    if (prev && g) {
      FT_Vector k;
      FT_Get_Kerning(face, prev, g, FT_KERNING_DEFAULT, &k);
      pen += k.x / 64.0;
    }
    FT_Load_Glyph(face, g, FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER);
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    const int ox = static_cast<int>(std::lround(pen)) + slot->bitmap_left;
    const int oy = baseline - slot->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r) {
      for (unsigned c = 0; c < bm.width; ++c) {
        const int px = ox + static_cast<int>(c), py = oy + static_cast<int>(r);
        if (px < 0 || py < 0 || px >= cv.w || py >= cv.h) continue;
        const float a = bm.buffer[r * bm.pitch + c] / 255.0f;
        cv.at(px, py) = std::max(cv.at(px, py), a);
      }
    }
    pen += slot->advance.x / 64.0 + s.tracking;
    prev = g;
  }
}

// Draws the text centred on column centre.
void draw_centred(Grey& cv, const Style& s, const std::string& text, double centre, int baseline) {
  draw_text(cv, s, text, centre - text_width(s, text) / 2.0, baseline);
}

// ---- PNG files --------------------------------------------------------------

bool write_png(const std::string& path, int w, int h, const std::uint8_t* pixels, bool indexed) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::fprintf(stderr, "artgen: writing %s failed\n", path.c_str());
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, indexed ? 4 : 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  if (indexed) {
    // The console palette: the index of a pixel is its console colour.
    for (int i = 0; i < 16; ++i) palette[i] = {platform::PALETTE[i].r, platform::PALETTE[i].g, platform::PALETTE[i].b};
    png_set_PLTE(png, info, palette, 16);
  }
  png_write_info(png, info);
  if (indexed) png_set_packing(png);
  for (int y = 0; y < h; ++y) png_write_row(png, pixels + static_cast<std::size_t>(y) * w);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// ---- logos ------------------------------------------------------------------

constexpr std::uint8_t BLACK = 0, BLUE = 1, BACK = 9, WHITE = 15;

struct Mask {
  int w, h;
  std::vector<std::uint8_t> m;
  Mask(int width, int height) : w(width), h(height), m(static_cast<std::size_t>(width) * height, 0) {}
  bool get(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && m[y * w + x]; }
  void set(int x, int y) {
    if (x >= 0 && y >= 0 && x < w && y < h) m[y * w + x] = 1;
  }
};

// Pixels within dx columns and dy rows of the mask. The corners are kept: a
// letter's corner that touched the background diagonally would turn cyan on
// the screen (white beside light blue) where the waves pair the two.
Mask dilate(const Mask& in, int dx, int dy) {
  Mask out(in.w, in.h);
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      if (!in.get(x, y)) continue;
      for (int j = -dy; j <= dy; ++j)
        for (int i = -dx; i <= dx; ++i) out.set(x + i, y + j);
    }
  return out;
}

// The logo distorter moves every row of a logo sideways and every column up
// or down by up to 16 pixels, in waves of 128 rows and columns: on the
// screen, where a cell is two columns wide and a row high, a letter leans by
// up to 21 degrees and its bars tilt by up to 57 degrees. What stays readable
// through that is a few big letters with thick strokes, so each logo sets its
// name in two lines of heavy capitals, in a black outline of a cell and a
// row with a blue shadow. The letters keep to picture columns 18..141: a
// column x is shown at x - 16 to x + 16, so they never touch the screen's
// edge whatever the phase.
struct LogoDesign {
  std::vector<std::string> lines;  // the name, one string a line
  std::vector<int> tops;           // the first row of each line's capitals
  int height;                      // rows of capitals
  int left, right;                 // the letters' cells (two picture columns each), outline
                                   // included; the shadow takes the cell after right
  double embolden;                 // extra stroke weight, in em
  double tracking;                 // extra room between letters, in em
};

constexpr int LOGO_W = 80, LOGO_H = 100;

// One line of capitals set in the typeface at a large size, then fitted by
// its ink into the box of cells left..right and rows top..top + height - 1:
// every cell gets the share of its area that the letters cover.
Grey fitted_line(const Font& font, const std::string& text, double embolden, double tracking, int left, int right,
                 int top, int height) {
  constexpr int EM = 400;
  FT_Face face = font.face;
  FT_Set_Pixel_Sizes(face, EM, EM);
  const int big_w = EM * 2 * static_cast<int>(text.size() + 1), big_h = EM * 2;
  Grey big(big_w, big_h);
  double pen = EM / 4.0;
  const int baseline = EM * 3 / 2;
  const FT_Pos strength = static_cast<FT_Pos>(embolden * EM * 64);
  FT_UInt prev = 0;
  for (char ch : text) {
    const FT_UInt g = FT_Get_Char_Index(face, static_cast<unsigned char>(ch));
    if (prev && g) {
      FT_Vector k;
      FT_Get_Kerning(face, prev, g, FT_KERNING_DEFAULT, &k);
      pen += k.x / 64.0;
    }
    FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING);
    FT_Outline_EmboldenXY(&face->glyph->outline, strength, strength);
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    const int ox = static_cast<int>(std::lround(pen)) + slot->bitmap_left;
    const int oy = baseline - slot->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c) {
        const int px = ox + static_cast<int>(c), py = oy + static_cast<int>(r);
        if (px < 0 || py < 0 || px >= big.w || py >= big.h) continue;
        big.at(px, py) = std::max(big.at(px, py), bm.buffer[r * bm.pitch + c] / 255.0f);
      }
    pen += slot->advance.x / 64.0 + strength / 64.0 + tracking * EM;
    prev = g;
  }
  int x0 = big.w, x1 = -1, y0 = big.h;
  for (int y = 0; y < big.h; ++y)
    for (int x = 0; x < big.w; ++x)
      if (big.get(x, y) > 0.5f) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
      }
  // The box is fitted to the capitals, from the line's top to the baseline
  // (the emboldened baseline, half the added weight below it); Q's tail
  // reaches below.
  const int y1 = baseline + static_cast<int>(strength / 128) - 1;
  Grey cells(LOGO_W, LOGO_H);
  const double sx = static_cast<double>(x1 - x0 + 1) / (right - left + 1);
  const double sy = static_cast<double>(y1 - y0 + 1) / height;
  for (int cy = std::max(0, top - 2); cy < std::min(LOGO_H, top + height + 4); ++cy)
    for (int cx = left; cx <= right; ++cx) {
      const int bx0 = x0 + static_cast<int>(std::lround((cx - left) * sx));
      const int bx1 = x0 + static_cast<int>(std::lround((cx - left + 1) * sx));
      const int by0 = y0 + static_cast<int>(std::lround((cy - top) * sy));
      const int by1 = y0 + static_cast<int>(std::lround((cy - top + 1) * sy));
      double sum = 0;
      int n = 0;
      for (int y = by0; y < by1; ++y)
        for (int x = bx0; x < bx1; ++x, ++n) sum += big.get(x, y);
      if (n > 0) cells.at(cx, cy) = static_cast<float>(sum / n);
    }
  return cells;
}

// The screen shows a cell's two columns as one colour, so a logo is drawn on
// a grid of 80 columns by 100 rows (square on the screen) and every column is
// doubled into the picture.
Indexed make_logo(const Font& font, const LogoDesign& d) {
  Mask letters(LOGO_W, LOGO_H);
  // The longest line fills the width inside the outline; the others are set
  // at the same size, centred.
  std::vector<double> widths;
  for (const std::string& text : d.lines)
    widths.push_back(text_width({&font, 100.0, 1.0, 100.0 * (d.embolden + d.tracking)}, text));
  const double widest = *std::max_element(widths.begin(), widths.end());
  for (std::size_t n = 0; n < d.lines.size(); ++n) {
    const int room = d.right - d.left - 1;
    const int cells = static_cast<int>(std::lround(room * widths[n] / widest));
    const int left = d.left + 1 + (room - cells) / 2;
    const Grey cover =
        fitted_line(font, d.lines[n], d.embolden, d.tracking, left, left + cells - 1, d.tops[n], d.height);
    for (int y = 0; y < LOGO_H; ++y)
      for (int x = 0; x < LOGO_W; ++x)
        if (cover.get(x, y) >= 0.5f) letters.set(x, y);
  }
  const Mask outline = dilate(letters, 1, 1);
  Indexed cells(LOGO_W, LOGO_H, BACK);
  for (int y = 0; y < LOGO_H; ++y)
    for (int x = 0; x < LOGO_W; ++x) {
      if (letters.get(x, y)) {
        // The face is white throughout: a band of grey across it would turn
        // into slanted stripes where the bend tilts the letters.
        cells.at(x, y) = WHITE;
      } else if (outline.get(x, y)) {
        cells.at(x, y) = BLACK;
      } else if (outline.get(x - 1, y - 1)) {
        // The shadow the outlined letters cast a cell right and a row down.
        cells.at(x, y) = BLUE;
      }
    }
  Indexed pic(160, 100, BACK);
  for (int y = 1; y < LOGO_H - 1; ++y)
    for (int x = 1; x < 159; ++x) pic.at(x, y) = cells.get(x / 2, y);
  return pic;
}

// ---- greetings --------------------------------------------------------------

// Box blur of radius r, used for the glow around the letters.
Grey blur(const Grey& in, int r) {
  Grey tmp(in.w, in.h), out(in.w, in.h);
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      float s = 0;
      for (int i = -r; i <= r; ++i) s += in.get(x + i, y);
      tmp.at(x, y) = s / (2 * r + 1);
    }
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      float s = 0;
      for (int j = -r; j <= r; ++j) s += tmp.get(x, y + j);
      out.at(x, y) = s / (2 * r + 1);
    }
  return out;
}

struct Line {
  const Style* style;
  std::string text;
  int baseline;  // picture row
  float top_light, bottom_light;
};

// A flourish between the parts: a short bright rule with a diamond in its
// middle, three rows tall, where no line of text could be read whole.
struct Flourish {
  int row;
  int half_width;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: artgen FONTDIR OUTDIR\n");
    return 2;
  }
  const std::string fonts = argv[1], out = argv[2];
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "artgen: FreeType does not start\n");
    return 1;
  }
  const Font cond_bold = open_font(fonts, "DejaVuSansCondensed-Bold.ttf");
  const Font cond_oblique = open_font(fonts, "DejaVuSansCondensed-BoldOblique.ttf");

  bool ok = true;

  // Logo 1, the group (shapes within rows 23..64), and logo 2, the demo
  // (rows 27..64); both within columns 18..141.
  const Font sans_heavy = open_font(fonts, "DejaVuSans-Bold.ttf");
  const LogoDesign logo1{{"OSTREV", "ANDINE"}, {24, 46}, 17, 9, 69, 0.02, 0.06};
  const LogoDesign logo2{{"QUOR", "VANEL"}, {28, 48}, 15, 9, 69, 0.02, 0.06};
  for (auto [design, file] : {std::pair{&logo1, "logo1.png"}, std::pair{&logo2, "logo2.png"}}) {
    const Indexed pic = make_logo(sans_heavy, *design);
    ok = write_png(out + "/" + file, pic.w, pic.h, pic.v.data(), true) && ok;
  }

  // The greetings: rows 0..101 stay black, the scroll rises from row 102.
  // The scene scrolls one row per 12 ms while its zoom swings from 1 to
  // 383 / 256 and back every 4.9 s, and a line can be read only while it is
  // whole on the screen: its top below the window's top and its bottom above
  // its bottom, both edges moving in with the zoom. Lines whose tops lie in
  // rows 251..451 and 659..859 (for a line 14 rows tall) stay whole for 0.84 s or more; elsewhere the
  // zoom is large as they pass and they would be whole for less than 0.8 s,
  // so those rows hold flourishes only. The last line stands where the
  // window's centre is in the scene's last frame (row 947.5 at zoom 123).
  const Style name{&cond_bold, 19, 1.0, 0.4};
  const Style big{&cond_bold, 21, 1.0, 0.3};
  const Style label{&cond_oblique, 14, 1.0, 0.5};
  const std::vector<Line> lines = {
      {&big, "Ostrevandine", 277, 1.0f, 0.55f},
      {&label, "presents", 293, 0.85f, 0.55f},
      {&big, "Quorvanel", 320, 1.0f, 0.55f},
      {&label, "code & graphics", 346, 0.85f, 0.55f},
      {&name, "Dravimore", 369, 1.0f, 0.6f},
      {&label, "music", 394, 0.85f, 0.55f},
      {&name, "Tuvo / Kalpe", 417, 1.0f, 0.6f},
      {&label, "greetings to", 444, 0.85f, 0.55f},
      {&name, "Brassmoth", 679, 1.0f, 0.55f},
      {&name, "Kelvenar", 700, 1.0f, 0.55f},
      {&name, "Umbrisk", 720, 1.0f, 0.55f},
      {&name, "Vellicant", 741, 1.0f, 0.55f},
      {&name, "Nocturnwire", 762, 1.0f, 0.55f},
      {&name, "Orrelith", 782, 1.0f, 0.55f},
      {&name, "Pixelfjord", 803, 1.0f, 0.55f},
      {&name, "Glimmerhaus", 824, 1.0f, 0.55f},
      {&name, "Marrowtide", 844, 1.0f, 0.55f},
      {&name, "Tesselune", 865, 1.0f, 0.55f},
      {&label, "and you, watching", 952, 0.85f, 0.55f},
  };
  const std::vector<Flourish> flourishes = {{170, 46}, {226, 30}, {520, 46}, {600, 30}, {905, 30}};
  Grey glyphs(160, 1000), shaded(160, 1000);
  for (const Line& l : lines) {
    Grey one(160, 1000);
    // Narrowed to 100 columns at most: at the largest zoom, 383 / 256, the
    // window shows the middle 108 columns (26..133).
    Style st = *l.style;
    while (text_width(st, l.text) > 100.0) st.squeeze -= 0.01;
    draw_centred(one, st, l.text, 80.0, l.baseline);
    // Light from above: the letters run from top_light at the top of the
    // capitals to bottom_light at the baseline.
    const double cap = l.style->size * 0.73;
    for (int y = std::max(0, l.baseline - 40); y < std::min(1000, l.baseline + 12); ++y) {
      const double t = std::clamp((y - (l.baseline - cap)) / cap, 0.0, 1.0);
      const float light = static_cast<float>(l.top_light + (l.bottom_light - l.top_light) * t);
      for (int x = 0; x < 160; ++x) {
        const float a = one.get(x, y);
        glyphs.at(x, y) = std::max(glyphs.at(x, y), a);
        shaded.at(x, y) = std::max(shaded.at(x, y), a * light);
      }
    }
  }
  // A soft blue glow around the letters, under them.
  const Grey glow = blur(glyphs, 3);
  Grey final_pic(160, 1000);
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 160; ++x)
      final_pic.at(x, y) = std::max(shaded.get(x, y), std::min(1.0f, glow.get(x, y) * 0.55f));
  // The flourishes: a rule fading out to both sides, with a diamond.
  for (const Flourish& f : flourishes) {
    for (int x = 0; x < 160; ++x) {
      const double d = std::abs(x - 79.5) / f.half_width;
      if (d >= 1.0) continue;
      const double core = std::pow(1.0 - d, 1.6);
      final_pic.at(x, f.row) = std::max(final_pic.at(x, f.row), static_cast<float>(core));
      const double diamond = std::max(0.0, 1.0 - std::abs(x - 79.5) / 4.0);
      for (int dy : {-1, 1})
        final_pic.at(x, f.row + dy) =
            std::max(final_pic.at(x, f.row + dy), static_cast<float>(std::max(core * 0.35, diamond)));
    }
  }
  std::vector<std::uint8_t> bytes(160 * 1000, 0);
  for (int y = 102; y < 1000; ++y)
    for (int x = 0; x < 160; ++x)
      bytes[y * 160 + x] =
          static_cast<std::uint8_t>(std::lround(std::clamp(final_pic.get(x, y), 0.0f, 1.0f) * 255.0f));
  // Every intensity 0..255 is to occur (the presenter's whole ramp is used):
  // a value the shading missed is given to a pixel of a neighbouring value
  // that occurs often, a change of a step or two that no one can see.
  std::vector<int> count(256, 0);
  for (std::uint8_t b : bytes) ++count[b];
  for (int v = 1; v < 256; ++v) {
    for (int step = 1; count[v] == 0 && step < 8; ++step) {
      for (int n : {v - step, v + step}) {
        if (n < 1 || n > 255 || count[n] < 4) continue;
        for (std::size_t i = 102 * 160; i < bytes.size(); ++i)
          if (bytes[i] == n) {
            bytes[i] = static_cast<std::uint8_t>(v);
            --count[n];
            ++count[v];
            break;
          }
        break;
      }
    }
    if (count[v] == 0) std::fprintf(stderr, "artgen: greets.png: intensity %d does not occur\n", v);
  }
  ok = write_png(out + "/greets.png", 160, 1000, bytes.data(), false) && ok;

  FT_Done_FreeType(library);
  return ok ? 0 : 1;
}
