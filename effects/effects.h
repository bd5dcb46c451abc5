// effects: the drawing routines of the scenes, each drawing one frame into
// textlib::SCRBUFF from its arguments. Preparation routines load the shared
// point arrays of lib3d.
#pragma once

#include <cstdint>

namespace effects {

// ---- star fader (fader.cpp) -------------------------------------------------
// Loads the star's six points into lib3d::MX, MY, MZ.
void PREPFADER();
// Draws the star at that distance in one colour, turned by COUNTER4.
void FADER(std::int32_t distance, std::uint8_t colour);

// ---- glenz object (glenz.cpp) -----------------------------------------------
// Loads the 14 points and sets FACES[0..11] to 0, 3, ..., 33.
void PREPGLENZ();
// Draws the object with its shadow, faces sorted far to near.
void ROTATEGLENZ(std::int32_t xangle, std::int32_t yangle, std::int32_t zangle,
                 std::int32_t centrex, std::int32_t centrey, std::int32_t distance);

// ---- logo distorter (logo.cpp) ----------------------------------------------
// Writes all 16000 pixels: the logo at picofs (0 or 16000), bent by two waves.
void PUTLOGO(std::uint16_t xphase, std::uint16_t yphase, std::uint16_t picofs);

// ---- greetings zoom scroller (greets.cpp) ------------------------------------
// Writes all 16000 pixels (intensities): rows scroll.. of GREETS, magnified
// about the screen centre by (zoom + 256) / 256. scroll is at most 900.
void PUTGREETS(std::uint16_t scroll, std::uint16_t zoom);
// XTAB and YTAB of a zoom: the picture column of each output column and the
// window row of each output row (PUTGREETS builds them at every call).
void zoom_tables(std::uint16_t zoom, std::uint16_t xtab[160], std::uint16_t ytab[100]);

// ---- plasma (plasma.cpp) -----------------------------------------------------
extern const std::uint8_t DITH[16];
extern const std::uint8_t SHADE[16];
// Fills sample columns col0..col1 (two pixels each) of rows row0..row1.
void DRAWPLASMA(std::uint16_t phase1, std::uint16_t phase2, std::uint16_t phase3,
                std::uint16_t col0, std::uint16_t row0, std::uint16_t col1, std::uint16_t row1);

// ---- wave curtain (wave.cpp) -------------------------------------------------
// Spans from column 0 to edgepos + wave on every row; reads COUNTER4, COUNTER2.
void PUTWAVE(std::int32_t edgepos, std::uint8_t colour);

// ---- lemon dots (lemon.cpp) --------------------------------------------------
// 48 rings of 32 white dots around (59, 49).
void LEMONDOTS(std::int32_t radphase, std::int32_t angphase);

}  // namespace effects
