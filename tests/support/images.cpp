/*
 * Compares a picture or the screen's text cells with a file in the source tree, or writes that
 * file in update mode. A picture goes through picture_matches, which touches files only by the
 * function pointers of its PictureFormat; the cells are first turned into text and compared as one
 * string. Both paths ask updating() before they read anything, so an update run compares nothing.
 * The cells are read through textlib::CI, which must point to a full screen of them by then.
 */
#include "tests/support/images.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "textlib/textlib.h"

namespace support {
namespace {

// Only the first character counts: "1" and "10" turn updating on, while "0", an empty value or an
// unset variable leave it off.
bool updating() {
  const char* v = std::getenv("QUORVANEL_UPDATE_IMAGES");
  return v != nullptr && v[0] == '1';
}

std::filesystem::path expected_path(const std::string& file) {
  return std::filesystem::path(QUORVANEL_SOURCE_DIR) / "tests" / "expected" / file;
}

// The folder is made on each call because an ofstream creates a file but not the folders above it.
std::filesystem::path output_path(const std::string& file) {
  const auto dir = std::filesystem::path(QUORVANEL_BINARY_DIR) / "test-output";
  std::filesystem::create_directories(dir);
  return dir / file;
}

bool write_pgm(const std::string& path, const std::uint8_t* pixels, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << width << ' ' << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(pixels), static_cast<std::streamsize>(width) * height);
  return static_cast<bool>(out);
}

bool read_pgm(const std::string& path, std::vector<std::uint8_t>& pixels, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> width >> height >> maxval) || magic != "P5" || width <= 0 || height <= 0) return false;
  // Exactly one whitespace byte parts the 255 from the pixels. Skipping whitespace as >> does
  // would also swallow leading pixels whose value is 10 or 32.
  in.get();
  pixels.resize(static_cast<std::size_t>(width) * height);
  // Too few pixel bytes make the read fail, so the caller treats a cut file like a missing one.
  return static_cast<bool>(in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size())));
}

constexpr PictureFormat PGM = {".pgm", &write_pgm, &read_pgm, 255};

std::string cells_text() {
  std::ostringstream s;
  char buf[8];
  for (int r = 0; r < platform::SCREEN_ROWS; ++r) {
    for (int c = 0; c < platform::SCREEN_COLS; ++c) {
      const auto& cell = textlib::CI[r * platform::SCREEN_COLS + c];
      // Character 0x41 with attribute 0x1F becomes "411F". The mask holds the attribute to its low
      // byte, and the space comes only before columns after the first, so no row ends in one.
      std::snprintf(buf, sizeof buf, "%s%02X%02X", c ? " " : "", cell.ch, cell.attr & 0xFF);
      s << buf;
    }
    s << '\n';
  }
  return s.str();
}

}  // namespace

::testing::AssertionResult picture_matches(const std::string& name, const std::uint8_t* pixels, int width,
                                           int height, const PictureFormat& format) {
  const std::string expected_file = expected_path(name + format.extension).string();
  if (updating()) {
    std::filesystem::create_directories(std::filesystem::path(expected_file).parent_path());
    if (!format.write(expected_file, pixels, width, height))
      return ::testing::AssertionFailure() << "cannot write " << expected_file;
    return ::testing::AssertionSuccess() << "updated " << expected_file;
  }
  const std::string actual = output_path(name + ".actual" + format.extension).string();
  std::vector<std::uint8_t> expected;
  int w = 0, h = 0;
  if (!format.read(expected_file, expected, w, h)) {
    format.write(actual, pixels, width, height);
    return ::testing::AssertionFailure() << "no expected picture " << expected_file << "; the actual one is " << actual
                                         << " (make update-images writes it after a check)";
  }
  // This must come before the loop below, which indexes the expected pixels by the size of the
  // actual picture.
  if (w != width || h != height) {
    return ::testing::AssertionFailure() << expected_file << " is " << w << " x " << h << ", not " << width << " x "
                                         << height;
  }
  const std::size_t size = static_cast<std::size_t>(width) * height;
  std::vector<std::uint8_t> diff(size, 0);
  std::size_t differing = 0, first = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (expected[i] != pixels[i]) {
      // Only the first difference sets the index; the count goes on. In a picture 160 wide, index
      // 1285 is reported as (5, 8): 1285 % 160 is 5 and 1285 / 160 is 8.
      if (differing++ == 0) first = i;
      diff[i] = format.marked;
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  const std::string diff_file = output_path(name + ".diff" + format.extension).string();
  format.write(actual, pixels, width, height);
  format.write(diff_file, diff.data(), width, height);
  return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ from " << expected_file
                                       << ", the first at (" << first % width << ", " << first / width
                                       << "): expected " << int(expected[first]) << ", got " << int(pixels[first])
                                       << "; see " << actual << " and " << diff_file;
}

::testing::AssertionResult pixels_match(const std::string& name) {
  return picture_matches(name, textlib::SCRBUFF, 160, 100, PGM);
}

::testing::AssertionResult cells_match(const std::string& name) {
  const auto expected_file = expected_path(name + ".cells");
  const std::string actual = cells_text();
  if (updating()) {
    std::filesystem::create_directories(expected_file.parent_path());
    std::ofstream(expected_file) << actual;
    return ::testing::AssertionSuccess() << "updated " << expected_file;
  }
  // A missing file leaves the expected text empty. That cannot equal the actual cells, so it is
  // reported as a difference in row 0.
  std::ifstream in(expected_file);
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return ::testing::AssertionSuccess();
  std::ofstream(output_path(name + ".actual.cells")) << actual;
  // Counts the newlines in the part both texts share. If three whole rows agree, line reaches 4
  // and the message, taking 1 off, names row 3: rows count from 0.
  int line = 1;
  for (std::size_t i = 0; i < actual.size() && i < expected.str().size(); ++i) {
    if (actual[i] != expected.str()[i]) break;
    if (actual[i] == '\n') ++line;
  }
  return ::testing::AssertionFailure()
         << name << ": cells differ from " << expected_file << " first in row " << line - 1
         << "; actual in " << output_path(name + ".actual.cells");
}

}  // namespace support
