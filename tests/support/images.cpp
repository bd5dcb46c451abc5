/*
 * Compares the program's pixel buffer and its character cells with stored files, and leaves
 * evidence on disk when they differ. Both checks take the same path: build the expected file's
 * name, write that file and succeed at once when updating, otherwise read it and compare. The
 * state compared is global, SCRBUFF for pixels and CI for cells, so a test must have filled it
 * before the call. Expected files live in the source tree, while actual and difference files go to
 * the build tree.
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

// Only the first character counts: "1" turns updating on, while "0", "yes" or an empty value leave
// it off. The environment is read again at each check.
bool updating() {
  const char* v = std::getenv("QUORVANEL_UPDATE_IMAGES");
  return v != nullptr && v[0] == '1';
}

std::filesystem::path expected_path(const std::string& file) {
  return std::filesystem::path(QUORVANEL_SOURCE_DIR) / "tests" / "expected" / file;
}

// Creates the directory on each call, which does nothing if it is already there, so callers can
// open the path directly.
std::filesystem::path output_path(const std::string& file) {
  const auto dir = std::filesystem::path(QUORVANEL_BINARY_DIR) / "test-output";
  std::filesystem::create_directories(dir);
  return dir / file;
}

// The pixels must hold BUFF_SIZE bytes, which has to equal the 160 x 100 promised by the fixed
// header.
void write_pgm(const std::filesystem::path& path, const std::uint8_t* pixels) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n160 100\n255\n";
  out.write(reinterpret_cast<const char*>(pixels), textlib::BUFF_SIZE);
}

// Returns false for a file that is missing, has another format or size, or ends before BUFF_SIZE
// pixel bytes. The maximum value is read to get past it, but not compared.
bool read_pgm(const std::filesystem::path& path, std::vector<std::uint8_t>& pixels) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  if (!(in >> magic >> w >> h >> maxval) || magic != "P5" || w != 160 || h != 100) return false;
  // Exactly one whitespace byte ends the header. Skipping whitespace in general would also swallow
  // leading pixels whose value is 9, 10, 13 or 32.
  in.get();
  pixels.resize(textlib::BUFF_SIZE);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(pixels.data()), textlib::BUFF_SIZE));
}

std::string cells_text() {
  std::ostringstream s;
  char buf[8];
  for (int r = 0; r < platform::SCREEN_ROWS; ++r) {
    for (int c = 0; c < platform::SCREEN_COLS; ++c) {
      const auto& cell = textlib::CI[r * platform::SCREEN_COLS + c];
      // Only the low byte of the attribute is written, so a difference in higher bits does not
      // show in the text.
      std::snprintf(buf, sizeof buf, "%s%02X%02X", c ? " " : "", cell.ch, cell.attr & 0xFF);
      s << buf;
    }
    s << '\n';
  }
  return s.str();
}

}  // namespace

::testing::AssertionResult pixels_match(const std::string& name) {
  const auto expected_file = expected_path(name + ".pgm");
  if (updating()) {
    std::filesystem::create_directories(expected_file.parent_path());
    write_pgm(expected_file, textlib::SCRBUFF);
    return ::testing::AssertionSuccess() << "updated " << expected_file;
  }
  std::vector<std::uint8_t> expected;
  // A missing file and a malformed one are treated alike. The actual picture is still written, so
  // it can be looked at before it becomes the expected one.
  if (!read_pgm(expected_file, expected)) {
    write_pgm(output_path(name + ".actual.pgm"), textlib::SCRBUFF);
    return ::testing::AssertionFailure()
           << "no expected picture " << expected_file
           << " (run make update-images after checking the actual one in test-output/)";
  }
  std::vector<std::uint8_t> diff(textlib::BUFF_SIZE, 0);
  int differing = 0, first = -1;
  for (int i = 0; i < textlib::BUFF_SIZE; ++i) {
    if (expected[i] != textlib::SCRBUFF[i]) {
      diff[i] = 255;
      // Keeps the lowest differing index, which the message turns into x and y: index 485 is (485
      // % 160, 485 / 160) = (5, 3).
      if (first < 0) first = i;
      ++differing;
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  write_pgm(output_path(name + ".actual.pgm"), textlib::SCRBUFF);
  write_pgm(output_path(name + ".diff.pgm"), diff.data());
  return ::testing::AssertionFailure()
         << name << ": " << differing << " pixels differ, first at (" << first % 160 << ", "
         << first / 160 << "): expected " << int(expected[first]) << ", got "
         << int(textlib::SCRBUFF[first]) << "; see " << output_path(name + ".diff.pgm");
}

::testing::AssertionResult cells_match(const std::string& name) {
  const auto expected_file = expected_path(name + ".cells");
  const std::string actual = cells_text();
  if (updating()) {
    std::filesystem::create_directories(expected_file.parent_path());
    std::ofstream(expected_file) << actual;
    return ::testing::AssertionSuccess() << "updated " << expected_file;
  }
  // A missing file reads as empty text, which never equals the 50 rows of cells, so it is reported
  // as a difference in row 0.
  std::ifstream in(expected_file);
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return ::testing::AssertionSuccess();
  std::ofstream(output_path(name + ".actual.cells")) << actual;
  // Counts newlines up to the first difference. It starts at 1 and the message subtracts 1, so the
  // row named counts from 0 like the rows of CI.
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
