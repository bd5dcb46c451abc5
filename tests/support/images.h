// Pictures checked against expected files under tests/expected/.
//
// pixels_match("name") compares SCRBUFF with tests/expected/name.pgm (160 x
// 100, one raw byte per pixel, as SCRBUFF holds it); cells_match("name")
// compares CI with tests/expected/name.cells (50 text lines of 80 cells, each
// "CCAA" in hex: character, attribute). On a difference the test fails and
// writes the actual picture and a difference picture (255 where pixels
// differ) to <build>/test-output/. With QUORVANEL_UPDATE_IMAGES=1 in the
// environment (make update-images) the expected files are written instead.
// Use: EXPECT_TRUE(support::pixels_match("fader_c0_d18"));
//
// picture_matches is the comparison itself, for a picture of one byte per
// pixel in any file format (the capture's tests keep theirs as PNG).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace support {

::testing::AssertionResult pixels_match(const std::string& name);
::testing::AssertionResult cells_match(const std::string& name);

// A file format for pictures of one byte per pixel.
struct PictureFormat {
  const char* extension;  // ".pgm"
  // False when the file cannot be written, or read.
  bool (*write)(const std::string& path, const std::uint8_t* pixels, int width, int height);
  bool (*read)(const std::string& path, std::vector<std::uint8_t>& pixels, int& width, int& height);
  std::uint8_t marked;  // the difference picture's value where pixels differ (0 elsewhere)
};

// Compares the picture with tests/expected/NAME.EXT; on a difference writes
// NAME.actual.EXT and NAME.diff.EXT to <build>/test-output/ and names the
// first differing pixel. With QUORVANEL_UPDATE_IMAGES=1 the expected file is
// written instead.
::testing::AssertionResult picture_matches(const std::string& name, const std::uint8_t* pixels, int width,
                                           int height, const PictureFormat& format);

}  // namespace support
