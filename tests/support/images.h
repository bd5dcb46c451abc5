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
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace support {

::testing::AssertionResult pixels_match(const std::string& name);
::testing::AssertionResult cells_match(const std::string& name);

}  // namespace support
