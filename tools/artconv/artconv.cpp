// artconv: turns the editable pictures of data/art into the constant tables
// that the program is built with, and stops the build with a clear message
// when a picture breaks its format.
//
//   artconv logos OUT.cpp LOGO1.png LOGO2.png   -> logopics::LOGOS
//   artconv greets OUT.cpp GREETS.png           -> greetpics::GREETS
//
// A logo is an indexed-colour PNG of 160 x 100 pixels whose palette index is
// the console colour (the palette holds the console colours at their indices);
// it uses only 0, 1, 7, 8, 9 and 15, has background 9 on its four edge lines
// and keeps its shapes inside its area (logo 1 rows 23..64, columns 3..153;
// logo 2 rows 27..64, columns 3..156). The greetings are an 8-bit greyscale
// PNG of 160 x 1000 pixels whose rows 0..101 are black and in which every
// intensity 0..255 occurs. On any fault the tool names the file and the first
// offending pixel of each kind, writes nothing and exits with status 1.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/palette.h"

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  int colour_type = 0;
  int bit_depth = 0;
  std::vector<std::uint8_t> pixels;  // one byte per pixel, row by row
  std::vector<png_color> palette;
};

constexpr const char* CONSOLE_NAME[16] = {
    "black",    "blue",        "green",      "cyan",      "red",           "magenta",
    "brown",    "light grey",  "dark grey",  "light blue", "light green",  "light cyan",
    "light red", "light magenta", "yellow",  "white",
};

std::string failures;  // every fault found, one line each

void fail(const std::string& file, const std::string& what) {
  failures += "artconv: " + file + ": " + what + "\n";
}

std::string hex_rgb(std::uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(rgb));
  return buf;
}

std::string at(int x, int y) {
  return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

struct ReadError {
  char message[256];
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* err = static_cast<ReadError*>(png_get_error_ptr(png));
  std::snprintf(err->message, sizeof err->message, "%s", message);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Reads a PNG as it is stored: palette indices stay indices, grey stays grey
// (bit depths below 8 are unpacked to one byte per pixel, not rescaled).
bool read_png(const std::string& file, Picture& pic) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) {
    fail(file, std::string("cannot be opened: ") + std::strerror(errno));
    return false;
  }
  unsigned char sig[8] = {};
  if (std::fread(sig, 1, 8, f) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
    std::fclose(f);
    fail(file, "is not a PNG file");
    return false;
  }
  ReadError err{};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    fail(file, "out of memory");
    return false;
  }
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    fail(file, std::string("is damaged: ") + err.message);
    return false;
  }
  png_init_io(png, f);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  pic.width = static_cast<int>(png_get_image_width(png, info));
  pic.height = static_cast<int>(png_get_image_height(png, info));
  pic.colour_type = png_get_color_type(png, info);
  pic.bit_depth = png_get_bit_depth(png, info);
  bool ok = pic.width > 0 && pic.height > 0 && pic.width <= 4096 && pic.height <= 4096 &&
            pic.bit_depth <= 8 &&
            (pic.colour_type == PNG_COLOR_TYPE_PALETTE || pic.colour_type == PNG_COLOR_TYPE_GRAY);
  if (ok) {
    if (pic.colour_type == PNG_COLOR_TYPE_PALETTE) {
      png_colorp entries = nullptr;
      int count = 0;
      if (png_get_PLTE(png, info, &entries, &count) == PNG_INFO_PLTE) pic.palette.assign(entries, entries + count);
    }
    if (pic.bit_depth < 8) png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    pic.pixels.assign(static_cast<std::size_t>(pic.width) * pic.height, 0);
    rows.resize(pic.height);
    for (int y = 0; y < pic.height; ++y) rows[y] = &pic.pixels[static_cast<std::size_t>(y) * pic.width];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

std::string colour_type_name(const Picture& pic) {
  switch (pic.colour_type) {
    case PNG_COLOR_TYPE_PALETTE: return "indexed colour, " + std::to_string(pic.bit_depth) + "-bit";
    case PNG_COLOR_TYPE_GRAY: return "greyscale, " + std::to_string(pic.bit_depth) + "-bit";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "greyscale with alpha";
    case PNG_COLOR_TYPE_RGB: return "RGB";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "RGBA";
    default: return "colour type " + std::to_string(pic.colour_type);
  }
}

bool check_size(const std::string& file, const Picture& pic, int width, int height, const char* what) {
  if (pic.width == width && pic.height == height) return true;
  fail(file, "is " + std::to_string(pic.width) + " x " + std::to_string(pic.height) + " pixels; " + what +
                 " must be " + std::to_string(width) + " x " + std::to_string(height));
  return false;
}

bool allowed_logo_colour(int c) {
  return c == 0 || c == 1 || c == 7 || c == 8 || c == 9 || c == 15;
}

struct Area {
  int top, bottom, left, right;
};

// Checks one logo; number is 1 or 2.
void check_logo(const std::string& file, const Picture& pic, int number) {
  if (pic.colour_type != PNG_COLOR_TYPE_PALETTE) {
    fail(file, "is " + colour_type_name(pic) + "; a logo must be an indexed-colour PNG in the console palette");
    return;
  }
  if (!check_size(file, pic, 160, 100, "a logo")) return;
  const Area area = number == 1 ? Area{23, 64, 3, 153} : Area{27, 64, 3, 156};

  int bad_colour = 0, bad_edge = 0, bad_area = 0;
  std::string first_colour, first_edge, first_area;
  bool used[256] = {};
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      const int c = pic.pixels[y * pic.width + x];
      used[c] = true;
      if (!allowed_logo_colour(c) && bad_colour++ == 0) first_colour = at(x, y) + " has colour " + std::to_string(c);
      if (c == 9) continue;
      if (x == 0 || y == 0 || x == pic.width - 1 || y == pic.height - 1) {
        if (bad_edge++ == 0) first_edge = at(x, y) + " has colour " + std::to_string(c);
      } else if (y < area.top || y > area.bottom || x < area.left || x > area.right) {
        if (bad_area++ == 0) first_area = at(x, y) + " has colour " + std::to_string(c);
      }
    }
  }
  if (bad_colour)
    fail(file, first_colour + " (" + std::to_string(bad_colour) +
                   " such pixels); a logo may use only the colours 0, 1, 7, 8, 9 and 15");
  if (bad_edge)
    fail(file, first_edge + " (" + std::to_string(bad_edge) +
                   " such pixels); the edge lines (rows 0 and 99, columns 0 and 159) must be background 9");
  if (bad_area)
    fail(file, first_area + " (" + std::to_string(bad_area) + " such pixels); the shapes of logo " +
                   std::to_string(number) + " must lie within rows " + std::to_string(area.top) + " to " +
                   std::to_string(area.bottom) + " and columns " + std::to_string(area.left) + " to " +
                   std::to_string(area.right) + ", everything outside is background 9");
  for (int c = 0; c < 16; ++c) {
    if (!used[c]) continue;
    if (c >= static_cast<int>(pic.palette.size())) {
      fail(file, "uses palette entry " + std::to_string(c) + ", which the palette does not have");
      continue;
    }
    const png_color& e = pic.palette[c];
    const std::uint32_t rgb = (std::uint32_t{e.red} << 16) | (std::uint32_t{e.green} << 8) | e.blue;
    const std::uint32_t want = platform::rgb_value(platform::PALETTE[c]);
    if (rgb != want)
      fail(file, "palette entry " + std::to_string(c) + " is " + hex_rgb(rgb) + ", not " + CONSOLE_NAME[c] + " " +
                     hex_rgb(want) + ": the index of a pixel is its console colour");
  }
}

void check_greets(const std::string& file, const Picture& pic) {
  if (pic.colour_type != PNG_COLOR_TYPE_GRAY || pic.bit_depth != 8) {
    fail(file, "is " + colour_type_name(pic) + "; the greetings must be an 8-bit greyscale PNG");
    return;
  }
  if (!check_size(file, pic, 160, 1000, "the greetings")) return;
  int lit = 0;
  std::string first_lit;
  bool used[256] = {};
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      const int v = pic.pixels[y * pic.width + x];
      used[v] = true;
      if (y <= 101 && v != 0 && lit++ == 0) first_lit = at(x, y) + " is " + std::to_string(v);
    }
  }
  if (lit)
    fail(file, first_lit + " (" + std::to_string(lit) +
                   " such pixels); rows 0 to 101 must be black (0), the scroll starts on an empty screen");
  std::string missing;
  int count = 0;
  for (int v = 0; v < 256; ++v) {
    if (used[v]) continue;
    if (count++ < 16) missing += (missing.empty() ? "" : ", ") + std::to_string(v);
  }
  if (count)
    fail(file, std::to_string(count) + " intensities never occur (" + missing + (count > 16 ? ", ..." : "") +
                   "); every value 0 to 255 must occur");
}

// Writes the table as a constexpr definition of the extern declaration in the
// header; through a temporary file, so a failed write leaves no half table.
bool write_table(const std::string& out, const char* header, const char* space, const char* name,
                 const char* size, const std::vector<std::string>& sources, const std::vector<std::uint8_t>& bytes) {
  const std::string tmp = out + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "artconv: %s: cannot be written: %s\n", tmp.c_str(), std::strerror(errno));
    return false;
  }
  std::fprintf(f, "// Made by artconv from");
  for (const auto& s : sources) std::fprintf(f, " %s", s.substr(s.find_last_of('/') + 1).c_str());
  std::fprintf(f, ".\n// Do not edit: change the picture and rebuild.\n");
  std::fprintf(f, "#include \"%s\"\n\nnamespace %s {\n\nconstexpr std::uint8_t %s[%s] = {\n", header, space, name, size);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::fprintf(f, "%s%u,", i % 32 == 0 ? "    " : "", unsigned{bytes[i]});
    if (i % 32 == 31 || i + 1 == bytes.size()) std::fputc('\n', f);
  }
  std::fprintf(f, "};\n\n}  // namespace %s\n", space);
  const bool ok = std::ferror(f) == 0;
  if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "artconv: %s: cannot be written\n", out.c_str());
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: artconv logos OUT.cpp LOGO1.png LOGO2.png\n"
               "       artconv greets OUT.cpp GREETS.png\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  std::vector<std::string> inputs(argv + std::min(argc, 3), argv + argc);
  if (!((mode == "logos" && argc == 5) || (mode == "greets" && argc == 4))) return usage();
  const std::string out = argv[2];

  std::vector<std::uint8_t> bytes;
  for (std::size_t n = 0; n < inputs.size(); ++n) {
    Picture pic;
    if (!read_png(inputs[n], pic)) continue;
    if (mode == "logos")
      check_logo(inputs[n], pic, static_cast<int>(n) + 1);
    else
      check_greets(inputs[n], pic);
    bytes.insert(bytes.end(), pic.pixels.begin(), pic.pixels.end());
  }
  if (!failures.empty()) {
    std::fputs(failures.c_str(), stderr);
    std::remove(out.c_str());
    return 1;
  }
  const bool ok = mode == "logos"
                      ? write_table(out, "data/logopics.h", "logopics", "LOGOS", "2 * LOGO_SIZE", inputs, bytes)
                      : write_table(out, "data/greetpics.h", "greetpics", "GREETS", "GREETS_WIDTH * GREETS_HEIGHT",
                                    inputs, bytes);
  return ok ? 0 : 1;
}
