// artgen: makes the pictures of data/art.
//
//   artgen FONTDIR OUTDIR
//
// FONTDIR holds the DejaVu fonts of Debian's fonts-dejavu-core (DejaVu Sans)
// and fonts-dejavu-extra (the condensed faces); OUTDIR gets
//   logo1.png   "Ostrevandine", indexed colour in the console palette
//   logo2.png   "Quorvanel", likewise
//   greets.png  the credits and greetings scroll, 8-bit greyscale 160 x 1000
// The logos' letters are pixel art defined here (NARROW, WIDE), with their
// outline, the block behind them, the chrome, the bevels and the glints; the
// greetings are set in the DejaVu typefaces with a light ramp, a glow and
// rules. Changing a name, a size or a colour band means changing this file
// and running it again (cmake --build BUILD --target art), which rewrites
// data/art; the build then checks and converts the pictures with artconv.
#include <ft2build.h>
#include FT_FREETYPE_H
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

constexpr std::uint8_t BLACK = 0, BLUE = 1, GREY = 7, DARK = 8, BACK = 9, WHITE = 15;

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

// The logos' letters are pixel art, drawn here cell by cell: at 5 to 7 cells
// a letter no outline font stays legible. '#' is a letter cell. Stems are two
// cells wide, counters one (narrow face) or three (wide face); every glyph row
// is repeated by the design's row heights.
struct Glyph {
  char ch;
  std::vector<const char*> rows;
};

const std::vector<Glyph> NARROW = {
    {'O', {".###.", "##.##", "##.##", "##.##", "##.##", "##.##", ".###."}},
    {'S', {".####", "##...", "##...", ".###.", "...##", "...##", "####."}},
    {'T', {"######", "..##..", "..##..", "..##..", "..##..", "..##..", "..##.."}},
    {'R', {"####.", "##.##", "##.##", "####.", "##.##", "##.##", "##.##"}},
    {'E', {"#####", "##...", "##...", "####.", "##...", "##...", "#####"}},
    {'V', {"##..##", "##..##", "##..##", "##..##", ".####.", ".####.", "..##.."}},
    {'A', {".###.", "##.##", "##.##", "#####", "##.##", "##.##", "##.##"}},
    {'N', {"##..##", "###.##", "######", "##.###", "##..##", "##..##", "##..##"}},
    {'D', {"####.", "##.##", "##.##", "##.##", "##.##", "##.##", "####."}},
    {'I', {"##", "##", "##", "##", "##", "##", "##"}},
};

const std::vector<Glyph> WIDE = {
    {'Q', {".#####.", "##...##", "##...##", "##...##", "##...##", "##.####", ".######", "....###"}},
    {'U', {"##...##", "##...##", "##...##", "##...##", "##...##", "##...##", ".#####."}},
    {'O', {".#####.", "##...##", "##...##", "##...##", "##...##", "##...##", ".#####."}},
    {'R', {"######.", "##...##", "##...##", "######.", "##.##..", "##..##.", "##...##"}},
    {'V', {"##...##", "##...##", "##...##", "##...##", ".##.##.", "..###..", "...#..."}},
    {'A', {"..###..", ".##.##.", "##...##", "##...##", "#######", "##...##", "##...##"}},
    {'N', {"##...##", "###..##", "####.##", "##.####", "##..###", "##...##", "##...##"}},
    {'E', {"######", "##....", "##....", "#####.", "##....", "##....", "######"}},
    {'L', {"##....", "##....", "##....", "##....", "##....", "##....", "######"}},
};

struct LogoDesign {
  const char* text;
  const std::vector<Glyph>* face;
  std::vector<int> row_heights;  // rows per glyph row; the first seven make the capitals
  int depth, depth_right;        // rows and cells the block reaches behind the face
  int left, right;               // the shape area, in picture columns
  int area_top, area_bottom;     // and rows
  std::vector<std::pair<int, int>> sparkles;  // hand-placed glints: (glyph column, row) in cells
};

// The chrome of the letters, by the height t (0 top, 1 bottom) within the
// capitals: a grey rim, bright sky down to a dark horizon just under the
// middle bars (on them it would cut the E, R and A in two), then grey ground
// that turns dark at the foot.
std::uint8_t chrome(double t) {
  if (t < 0.08) return GREY;
  if (t < 0.60) return WHITE;
  if (t < 0.66) return DARK;
  if (t < 0.88) return GREY;
  return DARK;
}

// The screen shows a cell's two columns as one colour, so a logo is drawn on
// a grid of 80 columns by 100 rows (square on the screen) and every column is
// doubled into the picture.
Indexed make_logo(const LogoDesign& d) {
  constexpr int W = 80, H = 100;
  const int left = (d.left + 1) / 2, right = (d.right - 1) / 2;  // whole cells inside the area
  std::vector<const Glyph*> glyphs;
  int width = 0;
  for (const char* p = d.text; *p; ++p) {
    for (const Glyph& g : *d.face)
      if (g.ch == *p) glyphs.push_back(&g);
    width += static_cast<int>(std::strlen(glyphs.back()->rows[0])) + (p[1] ? 1 : 0);
  }
  int cap = 0;
  for (int i = 0; i < 7; ++i) cap += d.row_heights[i];
  int tall = 0;
  for (int h : d.row_heights) tall += h;
  // Letters, their outline (one cell around) and the block behind them are
  // centred in the area.
  const int x0 = left + (right - left + 1 - (width + 2 + d.depth_right)) / 2 + 1;
  const int top = d.area_top + (d.area_bottom - d.area_top + 1 - (tall + 2 + d.depth)) / 2 + 1;
  Mask letters(W, H);
  int x = x0;
  for (const Glyph* g : glyphs) {
    int y = top;
    for (std::size_t r = 0; r < g->rows.size(); ++r) {
      for (int k = 0; k < d.row_heights[r]; ++k, ++y)
        for (int c = 0; g->rows[r][c]; ++c)
          if (g->rows[r][c] == '#') letters.set(x + c, y);
    }
    x += static_cast<int>(std::strlen(g->rows[0])) + 1;
  }
  const int bottom = top + cap - 1;

  // The face: the letters and their outline. Behind it the block the letters
  // are cut from, extruded down and to the right, dark grey near the face and
  // blue further back, outlined in black like the face.
  const Mask outer = dilate(letters, 1, 1);
  std::vector<int> depth(W * H, 0);
  for (int k = d.depth; k >= 1; --k) {
    const int dx = k * d.depth_right / d.depth;
    for (int y = 0; y < H; ++y)
      for (int x2 = 0; x2 < W; ++x2)
        if (outer.get(x2 - dx, y - k) && !outer.get(x2, y)) depth[y * W + x2] = k;
  }
  auto solid = [&](int x2, int y) {
    return x2 >= 0 && y >= 0 && x2 < W && y < H && (outer.get(x2, y) || depth[y * W + x2] > 0);
  };

  Indexed cells(W, H, BACK);
  const double span = bottom - top + 1;
  for (int y = 0; y < H; ++y) {
    for (int x2 = 0; x2 < W; ++x2) {
      if (letters.get(x2, y)) {
        const double t = std::min(1.0, (y - top + 0.5) / span);
        std::uint8_t c = chrome(t);
        // Bevel: light falls from above onto the upper rim inside the
        // outline; the lower rim is in shade.
        if (!letters.get(x2, y - 1)) c = t < 0.6 ? WHITE : GREY;
        if (!letters.get(x2, y + 1)) c = t < 0.6 ? GREY : DARK;
        cells.at(x2, y) = c;
      } else if (outer.get(x2, y)) {
        cells.at(x2, y) = BLACK;
      } else if (const int k = depth[y * W + x2]; k > 0) {
        const bool edge = !solid(x2 + 1, y) || !solid(x2, y + 1) || !solid(x2 - 1, y);
        cells.at(x2, y) = edge ? BLACK : (k <= d.depth / 2 ? DARK : BLUE);
      }
    }
  }
  // Glints: a small white star where the chrome catches the light.
  for (auto [gx, gy] : d.sparkles) {
    const int sx = x0 + gx, sy = top + gy;
    cells.at(sx, sy) = WHITE;
    cells.at(sx - 1, sy) = GREY;
    cells.at(sx + 1, sy) = GREY;
    cells.at(sx, sy - 1) = WHITE;
    cells.at(sx, sy + 1) = WHITE;
    cells.at(sx, sy - 2) = GREY;
    cells.at(sx, sy + 2) = GREY;
  }
  Indexed pic(160, 100, BACK);
  for (int y = d.area_top; y <= d.area_bottom; ++y)
    for (int x2 = d.left; x2 <= d.right; ++x2) pic.at(x2, y) = cells.get(x2 / 2, y);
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
  int advance;  // rows from this baseline to the next
  float top_light, bottom_light;
  int rule = 0;  // rows below the baseline of a rule that ends a part, 0 for none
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
  const Font sans_bold = open_font(fonts, "DejaVuSans-Bold.ttf");
  const Font cond_bold = open_font(fonts, "DejaVuSansCondensed-Bold.ttf");
  const Font cond_oblique = open_font(fonts, "DejaVuSansCondensed-BoldOblique.ttf");

  bool ok = true;

  // Logo 1, the group: shapes within rows 23..64 and columns 3..153.
  const LogoDesign logo1{"OSTREVANDINE", &NARROW, {3, 3, 3, 3, 3, 3, 3}, 5, 1, 3, 153, 23, 64, {{1, 1}, {52, 2}}};
  // Logo 2, the demo: shapes within rows 27..64 and columns 3..156.
  const LogoDesign logo2{"QUORVANEL", &WIDE, {3, 3, 2, 3, 2, 3, 3, 3}, 5, 2, 3, 156, 27, 64, {{2, 1}, {41, 7}}};
  for (auto [design, file] : {std::pair{&logo1, "logo1.png"}, std::pair{&logo2, "logo2.png"}}) {
    const Indexed pic = make_logo(*design);
    ok = write_png(out + "/" + file, pic.w, pic.h, pic.v.data(), true) && ok;
  }

  // The greetings: rows 0..101 stay black, the scroll rises from row 102.
  const Style name{&sans_bold, 22, 0.92, 0.2};
  const Style big{&cond_bold, 26, 0.9, 0.0};
  const Style label{&cond_oblique, 15, 1.0, 0.5};
  const Style group{&cond_bold, 21, 1.0, 0.4};
  const std::vector<Line> lines = {
      {&big, "Ostrevandine", 26, 1.0f, 0.55f},
      {&label, "presents", 30, 0.85f, 0.55f},
      {&big, "Quorvanel", 64, 1.0f, 0.55f, 30},
      {&label, "code & graphics", 26, 0.85f, 0.55f},
      {&name, "Dravimore", 58, 1.0f, 0.6f},
      {&label, "music", 26, 0.85f, 0.55f},
      {&name, "Tuvo / Kalpe", 70, 1.0f, 0.6f, 32},
      {&label, "greetings to", 40, 0.85f, 0.55f},
      {&group, "Brassmoth", 38, 1.0f, 0.55f},
      {&group, "Kelvenar", 38, 1.0f, 0.55f},
      {&group, "Umbrisk", 38, 1.0f, 0.55f},
      {&group, "Vellicant", 38, 1.0f, 0.55f},
      {&group, "Nocturnwire", 38, 1.0f, 0.55f},
      {&group, "Sulfane Hex", 38, 1.0f, 0.55f},
      {&group, "Orrelith", 38, 1.0f, 0.55f},
      {&group, "Pixelfjord", 38, 1.0f, 0.55f},
      {&group, "Zantrope", 38, 1.0f, 0.55f},
      {&group, "Glimmerhaus", 38, 1.0f, 0.55f},
      {&group, "Quillbrook", 38, 1.0f, 0.55f},
      {&group, "Marrowtide", 38, 1.0f, 0.55f},
      {&group, "Tesselune", 48, 1.0f, 0.55f},
      {&label, "and you, watching", 0, 0.85f, 0.55f},
  };
  Grey glyphs(160, 1000), shaded(160, 1000);
  int baseline = 140;
  std::vector<int> rule_rows;
  for (const Line& l : lines) {
    Grey one(160, 1000);
    // Narrowed to 112 columns at most: the scene zooms up to 383 / 256, which
    // shows the middle 107 columns, so a line stays whole but for a sliver.
    Style st = *l.style;
    while (text_width(st, l.text) > 112.0) st.squeeze -= 0.01;
    draw_centred(one, st, l.text, 80.0, baseline);
    // Light from above: the letters run from top_light at the top of the
    // capitals to bottom_light at the baseline.
    const double cap = l.style->size * 0.73;
    for (int y = std::max(0, baseline - 40); y < std::min(1000, baseline + 12); ++y) {
      const double t = std::clamp((y - (baseline - cap)) / cap, 0.0, 1.0);
      const float light = static_cast<float>(l.top_light + (l.bottom_light - l.top_light) * t);
      for (int x = 0; x < 160; ++x) {
        const float a = one.get(x, y);
        glyphs.at(x, y) = std::max(glyphs.at(x, y), a);
        shaded.at(x, y) = std::max(shaded.at(x, y), a * light);
      }
    }
    if (l.rule) rule_rows.push_back(baseline + l.rule);
    baseline += l.advance;
  }
  // A soft blue glow around the letters, under them.
  const Grey glow = blur(glyphs, 3);
  Grey final_pic(160, 1000);
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 160; ++x)
      final_pic.at(x, y) = std::max(shaded.get(x, y), std::min(1.0f, glow.get(x, y) * 0.55f));
  // Rules between the parts: a bright line fading out to both sides.
  for (int row : rule_rows) {
    for (int x = 0; x < 160; ++x) {
      const double d = std::abs(x - 79.5) / 79.5;
      const double core = std::pow(1.0 - d, 1.6);
      final_pic.at(x, row) = std::max(final_pic.at(x, row), static_cast<float>(core));
      final_pic.at(x, row - 1) = std::max(final_pic.at(x, row - 1), static_cast<float>(core * 0.45));
      final_pic.at(x, row + 1) = std::max(final_pic.at(x, row + 1), static_cast<float>(core * 0.3));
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
