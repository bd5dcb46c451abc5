// The cells as a terminal shows them, and the PNG files of the pictures.
#include "tools/capture/render.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "tools/capture/input.h"

namespace capture {

namespace {

// The regular dot patterns of the shades, two rows repeated down the cell.
struct ShadeRows {
  // Bit 7 is the leftmost pixel, as in a font row. The two bytes are offset from each other: 0x11
  // lights columns 3 and 7, 0x44 columns 1 and 5. The patterns repeat every four or two columns
  // and every two rows, so shaded cells side by side join without a seam.
  std::uint8_t even, odd;
};
constexpr ShadeRows LIGHT_SHADE{0x11, 0x44};   // 176: one pixel in four
constexpr ShadeRows MEDIUM_SHADE{0x55, 0xAA};  // 177: a checkerboard
constexpr ShadeRows DARK_SHADE{0xDD, 0x77};    // 178: three pixels in four

// The placeholder for a character without a glyph: a box outline.
constexpr std::uint8_t BOX_ROWS[CELL_HEIGHT] = {0x00, 0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42,
                                                0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00, 0x00};

// The cell's sixteen rows of foreground bits, for the characters drawn here
// and those of the font; false when the character has no glyph at all.
bool glyph_rows(std::uint8_t ch, const Font* font, std::uint8_t rows[CELL_HEIGHT]) {
  auto fill = [&](auto row_of) {
    for (int y = 0; y < CELL_HEIGHT; ++y) rows[y] = row_of(y);
  };
  auto shade = [&](ShadeRows s) { fill([s](int y) { return (y & 1) ? s.odd : s.even; }); };
  // These characters are settled before the font is consulted, so they look the same with any font
  // or none.
  switch (ch) {
    case 0:
    case 32:
    case 255:
      fill([](int) { return 0x00; });
      return true;
    case 176:
      shade(LIGHT_SHADE);
      return true;
    case 177:
      shade(MEDIUM_SHADE);
      return true;
    case 178:
      shade(DARK_SHADE);
      return true;
    case 219:
      fill([](int) { return 0xFF; });
      return true;
    case 220:
      // Rows 8 to 15 are lit here and rows 0 to 7 for 223, so the two halves meet exactly and
      // never overlap.
      fill([](int y) { return y >= CELL_HEIGHT / 2 ? 0xFF : 0x00; });
      return true;
    case 221:
      fill([](int) { return 0xF0; });
      return true;
    case 222:
      fill([](int) { return 0x0F; });
      return true;
    case 223:
      fill([](int y) { return y < CELL_HEIGHT / 2 ? 0xFF : 0x00; });
      return true;
    default:
      break;
  }
  // A glyph counts only when has is set; the rows of a missing one are zero and would draw as a
  // blank.
  if (font != nullptr && font->has[ch]) {
    std::memcpy(rows, font->rows[ch], CELL_HEIGHT);
    return true;
  }
  // rows is left unwritten here, so the caller must supply its own pattern.
  return false;
}

// The font file, unpacked when it is gzip'd (as Debian ships them): at most
// 16 MiB unpacked, far more than any console font.
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& data, std::string& error) {
  std::vector<std::uint8_t> raw;
  if (!read_input_file(path, "the font", raw, error)) return false;
  // Without the two gzip marker bytes the file is passed on as it is, even when empty;
  // load_console_font then judges its size and header.
  if (raw.size() < 2 || raw[0] != 0x1f || raw[1] != 0x8b) {
    data = std::move(raw);
    return true;
  }
  constexpr std::size_t MAX_UNPACKED = 16u << 20;
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip wrapper and verify its checksum, instead
  // of a zlib one.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    error = "cannot unpack " + path;
    return false;
  }
  z.next_in = raw.data();
  z.avail_in = static_cast<uInt>(raw.size());
  data.clear();
  std::uint8_t buf[65536];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    // Only the part of buf that inflate filled is appended; the last round seldom fills it.
    data.insert(data.end(), buf, buf + (sizeof buf - z.avail_out));
    // Checked after every block, so data passes the limit by at most one 64 KiB buffer, however
    // far a small file would expand.
    if (data.size() > MAX_UNPACKED) {
      inflateEnd(&z);
      error = path + " is too large for a console font";
      return false;
    }
    // Status stays Z_OK on this way out, so the test after the loop reports the file as damaged.
    if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // cut short
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) {
    error = "cannot unpack " + path + " (a damaged gzip file)";
    return false;
  }
  return true;
}

// The caller must have checked that four bytes exist at this offset. The top byte is widened to
// unsigned before its shift, since as an int it could reach the sign bit.
std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

// Decodes one UTF-8 character at d[i] (advancing i); 0xFFFFFFFF when bad.
std::uint32_t next_utf8(const std::vector<std::uint8_t>& d, std::size_t& i, std::size_t end) {
  // The caller guarantees i < end. At least this byte is consumed even when it is bad, so a loop
  // over the table always moves on.
  const std::uint8_t b = d[i++];
  int more = 0;
  std::uint32_t cp = 0;
  if (b < 0x80) return b;
  if ((b & 0xE0) == 0xC0) {
    more = 1;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    more = 2;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    more = 3;
    cp = b & 0x07;
  } else {
    return 0xFFFFFFFFu;
  }
  for (; more > 0; --more) {
    // The offending byte is not consumed: it may be the 0xFF or 0xFE marker that the caller has to
    // see. For a good character, E2 96 84 builds up as 0x2, 0x96, 0x2584.
    if (i >= end || (d[i] & 0xC0) != 0x80) return 0xFFFFFFFFu;
    cp = (cp << 6) | (d[i++] & 0x3F);
  }
  return cp;
}

}  // namespace

bool load_console_font(const std::string& path, Font& font, std::string& error) {
  std::vector<std::uint8_t> d;
  if (!read_whole_file(path, d, error)) return false;
  std::size_t glyphs_at = 0, glyph_count = 0, charsize = 0, table_at = 0;
  bool has_table = false, utf8_table = false;
  unsigned width = 8, height = 0;
  // PSF 1 has a four-byte header and no width field: glyphs are 8 pixels wide, one byte a row, so
  // the height is also the glyph's size in bytes.
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    glyph_count = (d[2] & 0x01) ? 512 : 256;
    has_table = (d[2] & 0x02) != 0;
    charsize = height = d[3];
    glyphs_at = 4;
  } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
    const std::uint32_t header = le32(d, 8);
    has_table = (le32(d, 12) & 1) != 0;
    utf8_table = true;
    glyph_count = le32(d, 16);
    charsize = le32(d, 20);
    height = le32(d, 24);
    width = le32(d, 28);
    // The glyphs start where the header says it ends, which need not be byte 32.
    glyphs_at = header;
    // Bounding both factors keeps their product, used for the table offset below, at 268435456 or
    // less.
    if (glyph_count > 65536 || charsize > 4096) {
      error = path + " has a bad PSF 2 header";
      return false;
    }
  } else {
    error = path + " is not a PSF console font";
    return false;
  }
  // Past this point a glyph is exactly 16 bytes, which the fixed-size copies into Font::rows
  // depend on.
  if (width != 8 || height != CELL_HEIGHT || charsize != CELL_HEIGHT) {
    error = path + " has glyphs of " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels, not 8 x 16";
    return false;
  }
  // For a PSF 1 font of 256 glyphs this is 4 + 256 * 16 = 4100. The size check that follows keeps
  // every glyph copy below inside the file.
  table_at = glyphs_at + glyph_count * charsize;
  if (d.size() < table_at) {
    error = path + " is cut short";
    return false;
  }

  // Code point -> glyph; the first glyph that claims a code point keeps it.
  std::map<std::uint32_t, std::size_t> by_code;
  if (has_table) {
    // The table holds one list per glyph, in glyph order, so g advances at each end mark. A table
    // that is cut short is no error: the glyphs after the cut just claim no code points.
    std::size_t i = table_at;
    for (std::size_t g = 0; g < glyph_count && i < d.size(); ++g) {
      bool in_sequence = false;
      if (utf8_table) {
        while (i < d.size() && d[i] != 0xFF) {
          // What follows 0xFE up to the end mark spells combined characters. Their parts must not
          // be entered as if the glyph stood for each of them alone.
          if (d[i] == 0xFE) {
            in_sequence = true;
            ++i;
            continue;
          }
          const std::uint32_t cp = next_utf8(d, i, d.size());
          if (!in_sequence && cp != 0xFFFFFFFFu) by_code.emplace(cp, g);
        }
        // Steps over the 0xFF end mark, or past the end of a cut table, where the outer loop
        // stops.
        ++i;
      } else {
        // PSF 1 stores 16-bit little-endian values instead of UTF-8, with 0xFFFF ending a glyph's
        // list and 0xFFFE starting a sequence.
        while (i + 1 < d.size()) {
          const std::uint32_t v = d[i] | (d[i + 1] << 8);
          i += 2;
          if (v == 0xFFFF) break;
          if (v == 0xFFFE) {
            in_sequence = true;
            continue;
          }
          if (!in_sequence) by_code.emplace(v, g);
        }
      }
    }
  }

  // Built apart and assigned only at the end, so that a failure leaves the caller's font alone.
  Font loaded;
  loaded.path = path;
  for (int c = 0; c < 256; ++c) {
    std::size_t g = 0;
    if (has_table) {
      const auto it = by_code.find(platform::CP437_UNICODE[c]);
      if (it == by_code.end()) continue;
      g = it->second;
    } else {
      // Too few glyphs for a whole code page: nothing is copied, and the covered test below turns
      // the font down.
      if (glyph_count < 256) break;
      g = static_cast<std::size_t>(c);
    }
    std::memcpy(loaded.rows[c], &d[glyphs_at + g * charsize], CELL_HEIGHT);
    loaded.has[c] = true;
    // covered must equal the number of true entries in has; the sibling fill stops by it and the
    // search ranks fonts by it.
    ++loaded.covered;
  }
  if (loaded.covered == 0) {
    error = path + " has no glyph of code page 437";
    return false;
  }
  font = loaded;
  return true;
}

// Needs font.path as load_console_font sets it, to find the folder and leave the font itself out.
// A folder that cannot be read adds nothing.
void fill_from_vga_siblings(Font& font) {
  namespace fs = std::filesystem;
  std::vector<std::string> siblings;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(font.path).parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find("VGA16.psf") != std::string::npos && it->path().string() != font.path) {
      siblings.push_back(it->path().string());
    }
  }
  // Directory order is unspecified and the first sibling with a glyph supplies it, so sorting
  // keeps the result the same from run to run.
  std::sort(siblings.begin(), siblings.end());
  std::string error;
  for (const std::string& path : siblings) {
    if (font.covered == 256) break;
    Font other;
    if (!load_console_font(path, other, error)) continue;
    for (int c = 0; c < 256; ++c) {
      // Glyphs the font already has are never replaced.
      if (font.has[c] || !other.has[c]) continue;
      std::memcpy(font.rows[c], other.rows[c], CELL_HEIGHT);
      font.has[c] = true;
      ++font.covered;
    }
  }
}

bool find_console_font(Font& font) {
  namespace fs = std::filesystem;
  const char* const dirs[] = {"/usr/share/consolefonts", "/usr/share/kbd/consolefonts",
                              "/usr/lib/kbd/consolefonts", "/lib/kbd/consolefonts"};
  // The VGA fonts first: their glyphs are those of the classic console. Of
  // Debian's, the Full ones cover the most of code page 437 and keep the
  // double box lines apart from the single ones.
  const char* const preferred[] = {"FullGreek-VGA16.psf.gz", "FullCyrSlav-VGA16.psf.gz", "Uni2-VGA16.psf.gz",
                                   "Uni1-VGA16.psf.gz", "default8x16.psfu.gz", "default8x16.psf.gz",
                                   "Lat15-VGA16.psf.gz", "cp437.psfu.gz"};
  std::string error;
  // The folder is the outer loop: any preferred name in an earlier folder wins over a better name
  // in a later one.
  for (const char* dir : dirs) {
    for (const char* name : preferred) {
      const fs::path p = fs::path(dir) / name;
      std::error_code ec;
      // A file that exists but does not load leaves font unchanged, and the search goes on.
      if (fs::is_regular_file(p, ec) && load_console_font(p.string(), font, error)) {
        if (p.filename().string().find("VGA16") != std::string::npos) fill_from_vga_siblings(font);
        return true;
      }
    }
  }
  // Otherwise the font that covers the most characters (by name on a tie).
  std::vector<std::string> candidates;
  for (const char* dir : dirs) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.find(".psf") != std::string::npos) candidates.push_back(it->path().string());
    }
  }
  std::sort(candidates.begin(), candidates.end());
  bool found = false;
  for (const std::string& path : candidates) {
    Font f;
    if (!load_console_font(path, f, error)) continue;
    // Strictly more, so on a tie the earlier path in sorted order stays.
    if (!found || f.covered > font.covered) {
      font = f;
      found = true;
    }
  }
  // At least half of the 256 characters must be covered. On false, font may still hold the best
  // candidate, so callers must go by the result.
  return found && font.covered >= 128;
}

void render_cell(const platform::CharInfo& cell, const Font* font, std::uint8_t* picture, int x0,
                 int y0, int stride) {
  const std::uint8_t fg = cell.attr & 0x0F;
  // All four upper bits are colour, with no blink bit: attribute 0x9E gives foreground 14 on
  // background 9.
  const std::uint8_t bg = (cell.attr >> 4) & 0x0F;
  std::uint8_t rows[CELL_HEIGHT];
  if (!glyph_rows(cell.ch, font, rows)) std::memcpy(rows, BOX_ROWS, CELL_HEIGHT);
  for (int y = 0; y < CELL_HEIGHT; ++y) {
    // Nothing is clipped: the whole 8 x 16 cell must lie within the picture.
    std::uint8_t* out = picture + static_cast<std::size_t>(y0 + y) * stride + x0;
    for (int x = 0; x < CELL_WIDTH; ++x) out[x] = (rows[y] & (0x80 >> x)) ? fg : bg;
  }
}

void render_cells(const platform::CharInfo* cells, const Font* font, std::uint8_t* picture) {
  for (int r = 0; r < platform::SCREEN_ROWS; ++r) {
    for (int c = 0; c < platform::SCREEN_COLS; ++c) {
      // Cell 82 is row 1, column 2, and lands at pixel (16, 16). The cells tile the picture
      // completely, so it needs no clearing between frames.
      render_cell(cells[r * platform::SCREEN_COLS + c], font, picture, c * CELL_WIDTH,
                  r * CELL_HEIGHT, PICTURE_WIDTH);
    }
  }
}

void picture_to_rgb(const std::uint8_t* picture, std::uint8_t* rgb) {
  for (std::size_t i = 0; i < PICTURE_SIZE; ++i) {
    // The mask keeps the index within the 16 palette entries.
    const platform::Rgb& c = platform::PALETTE[picture[i] & 15];
    rgb[3 * i] = c.r;
    rgb[3 * i + 1] = c.g;
    rgb[3 * i + 2] = c.b;
  }
}

bool encode_png(const std::uint8_t* picture, int width, int height, std::vector<std::uint8_t>& png,
                std::string& error) {
  png_image image;
  // libpng requires the structure zeroed, apart from the version, before its first use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  image.flags = PNG_IMAGE_FLAG_FAST;
  std::uint8_t colormap[16 * 3];
  for (int i = 0; i < 16; ++i) {
    colormap[3 * i] = platform::PALETTE[i].r;
    colormap[3 * i + 1] = platform::PALETTE[i].g;
    colormap[3 * i + 2] = platform::PALETTE[i].b;
  }
  // An upper bound for the encoded size, so a single write is enough; the call then sets size to
  // the bytes really used and png is trimmed to that.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  png.resize(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, picture, width, colormap)) {
    error = std::string("PNG encoding failed: ") + image.message;
    png_image_free(&image);
    return false;
  }
  png.resize(size);
  return true;
}

bool write_file(const std::string& path, const void* data, std::size_t size, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closed here rather than by the destructor, because buffered bytes may only fail to reach the
  // disk now, and the test below must see that.
  if (out) out.close();
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool write_png(const std::string& path, const std::uint8_t* picture, int width, int height,
               std::string& error) {
  std::vector<std::uint8_t> png;
  // Encoding comes first, so a picture that cannot be encoded leaves an existing file untouched.
  return encode_png(picture, width, height, png, error) &&
         write_file(path, png.data(), png.size(), error);
}

bool read_png(const std::string& path, std::vector<std::uint8_t>& picture, int& width, int& height,
              std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = "cannot read " + path + ": " + image.message;
    return false;
  }
  // Asking for RGB makes libpng expand palette images too, so one colour lookup serves both kinds.
  // It must be set before PNG_IMAGE_SIZE, which depends on it.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    error = "cannot read " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  picture.assign(static_cast<std::size_t>(width) * height, 0);
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const platform::Rgb c{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    // The file's own palette order is lost in RGB, so the index is found again by exact colour;
    // the lowest matching entry wins.
    int k = 0;
    while (k < 16 && !(platform::PALETTE[k] == c)) ++k;
    if (k == 16) {
      error = path + " has a colour outside the console palette";
      return false;
    }
    picture[i] = static_cast<std::uint8_t>(k);
  }
  return true;
}

}  // namespace capture
