// textlib raster primitives: spans, flat triangles, boxes and thick lines.
//
// Every pixel lands where PUTPIXEL would put it, given the low 16 bits of its
// column and row: a negative coordinate arrives as 32768 or more and is
// dropped, and a coordinate of 65536 or more lands on its low 16 bits. The
// loops below reach the same pixels with the clipping done once per span or
// box instead of once per pixel.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "textlib/textlib.h"

namespace textlib {

namespace {

// The low 16 bits of a coordinate name a row PUTPIXEL draws on.
bool visible_row(std::int64_t y) { return static_cast<std::uint16_t>(y) < BUFF_HEIGHT; }

// Nearest integer, halfway to even, as a 32-bit value; values beyond the
// 32-bit range stick to its ends, so a far-off span end stays on its own side
// of the buffer. Adding and taking away 1.5 * 2^52 rounds in the current
// rounding mode (by default to nearest, ties to even) exactly as lrint does,
// without the library call, where doubles are evaluated as doubles.
std::int32_t rnd(double v) {
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  if constexpr (FLT_EVAL_METHOD == 0) {
    constexpr double shift = 6755399441055744.0;
    return static_cast<std::int32_t>((v + shift) - shift);
  } else {
    return static_cast<std::int32_t>(std::lrint(v));
  }
}

// Row y, columns lo..hi, both already inside 0..159 and lo <= hi. Spans are
// short, so they go out in 8-byte stores (the last one overlapping) rather
// than through a general memset.
void fill_span(std::int64_t y, std::int32_t lo, std::int32_t hi, std::uint8_t colour) {
  if (!visible_row(y)) return;
  std::uint8_t* p = SCRBUFF + static_cast<std::uint16_t>(y) * BUFF_WIDTH + lo;
  const int n = hi - lo + 1;
  if (n < 8) {
    for (int i = 0; i < n; ++i) p[i] = colour;
    return;
  }
  const std::uint64_t pattern = 0x0101010101010101ull * colour;
  for (int i = 0; i < n - 8; i += 8) std::memcpy(p + i, &pattern, 8);
  std::memcpy(p + n - 8, &pattern, 8);
}

// The columns (or rows) 0..limit-1 that the low 16 bits of first .. first +
// length - 1 reach, as at most two ranges [lo, hi]; returns how many.
int wrapped_ranges(std::int32_t first, std::int32_t length, int limit, std::int32_t lo[2],
                   std::int32_t hi[2]) {
  if (length <= 0) return 0;
  if (length >= 65536) {
    lo[0] = 0;
    hi[0] = limit - 1;
    return 1;
  }
  const std::int32_t a = static_cast<std::uint16_t>(first);
  const std::int32_t b = a + length - 1;  // below 2 * 65536
  int n = 0;
  // The part before the wrap (a < 65536 always) and the part after it.
  if (a < limit) {
    lo[n] = a;
    hi[n] = b < limit - 1 ? b : limit - 1;
    ++n;
  }
  if (b >= 65536) {
    lo[n] = 0;
    hi[n] = b - 65536 < limit - 1 ? b - 65536 : limit - 1;
    ++n;
  }
  return n;
}

// HORIZLINE, for the triangle loops to inline.
inline void span(std::int32_t x1, std::int32_t x2, std::int32_t y, std::uint8_t colour) {
  std::int32_t lo = x1 < x2 ? x1 : x2;
  std::int32_t hi = x1 < x2 ? x2 : x1;
  if (lo < 0) lo = 0;
  if (hi > BUFF_WIDTH - 1) hi = BUFF_WIDTH - 1;
  if (hi < 0 || lo >= BUFF_WIDTH) return;
  fill_span(y, lo, hi, colour);
}

}  // namespace

void HORIZLINE(std::int32_t x1, std::int32_t x2, std::int32_t y, std::int32_t colour) {
  span(x1, x2, y, static_cast<std::uint8_t>(colour));
}

// The running x values advance by repeated addition, also over the rows that
// are skipped, so a row's span is the same whether or not the rows above it
// were visible. Rows past the last one PUTPIXEL could draw end the loops early;
// rows that reach the buffer again through their low 16 bits are still walked.
void TRIFILLFLAT(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                 std::int32_t x3, std::int32_t y3, std::uint8_t colour) {
  if (y2 < y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (y3 < y1) {
    std::swap(x1, x3);
    std::swap(y1, y3);
  }
  if (y3 < y2) {
    std::swap(x2, x3);
    std::swap(y2, y3);
  }
  // Differences in 64 bits: corners far apart do not overflow.
  const auto slope = [](std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb) {
    const std::int64_t dy = static_cast<std::int64_t>(yb) - ya;
    if (dy == 0) return 0.0;
    return static_cast<double>(static_cast<std::int64_t>(xb) - xa) / static_cast<double>(dy);
  };
  const double s12 = slope(x1, y1, x2, y2);
  const double s23 = slope(x2, y2, x3, y3);
  const double s13 = slope(x3, y3, x1, y1);

  // Beyond this row nothing can be drawn: rows 100..65535 are dropped, and
  // only a triangle reaching row 65536 comes back into the buffer.
  const std::int64_t last = y3 < 65536 ? BUFF_HEIGHT - 1 : INT64_MAX;

  double xa = x1;
  double xb = x1;
  const std::int64_t upper_end = std::min(static_cast<std::int64_t>(y2), last);
  for (std::int64_t y = y1; y <= upper_end; ++y) {
    if (y >= 0) span(rnd(xa), rnd(xb), static_cast<std::int32_t>(y), colour);
    xa += s12;
    xb += s13;
  }
  if (y2 > last) return;  // the lower half lies wholly below the buffer

  xa = x2;
  const std::int64_t lower_end = std::min(static_cast<std::int64_t>(y3) - 1, last);
  for (std::int64_t y = y2; y <= lower_end; ++y) {
    if (y >= 0) span(rnd(xa), rnd(xb), static_cast<std::int32_t>(y), colour);
    xa += s23;
    xb += s13;
  }
}

void PUTBOX(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
            std::uint8_t colour) {
  std::int32_t col_lo[2], col_hi[2], row_lo[2], row_hi[2];
  const int cols = wrapped_ranges(x, width, BUFF_WIDTH, col_lo, col_hi);
  const int rows = wrapped_ranges(y, height, BUFF_HEIGHT, row_lo, row_hi);
  for (int r = 0; r < rows; ++r)
    for (std::int32_t row = row_lo[r]; row <= row_hi[r]; ++row)
      for (int c = 0; c < cols; ++c) fill_span(row, col_lo[c], col_hi[c], colour);
}

namespace {

// The three pixels that thicken the trace at (x, y) into a 2 x 2 block, after
// (x, y) itself, in the order the walk sets them.
void put_block(std::int32_t x, std::int32_t y, std::uint16_t colour) {
  const auto px = static_cast<std::uint16_t>(x);
  const auto py = static_cast<std::uint16_t>(y);
  PUTPIXEL(px, py, colour);
  PUTPIXEL(static_cast<std::uint16_t>(px + 1), static_cast<std::uint16_t>(py + 1), colour);
  PUTPIXEL(static_cast<std::uint16_t>(px + 1), py, colour);
  PUTPIXEL(px, static_cast<std::uint16_t>(py + 1), colour);
}

}  // namespace

// An integer walk along the major axis. The error terms are held in 64 bits
// so that ends far apart cannot overflow them; for every line inside the
// 32-bit range the walk is the plain one.
void DRAWLINE(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              std::int32_t colour) {
  const auto c = static_cast<std::uint16_t>(colour);
  const std::int64_t dx = std::llabs(static_cast<std::int64_t>(x1) - x2);
  const std::int64_t dy = std::llabs(static_cast<std::int64_t>(y1) - y2);
  if (dx > dy) {
    std::int64_t d = 2 * dy - dx;
    std::int32_t x, y, end, ystep;
    if (x1 > x2) {
      x = x2, y = y2, end = x1, ystep = y2 > y1 ? -1 : 1;
    } else {
      x = x1, y = y1, end = x2, ystep = y1 > y2 ? -1 : 1;
    }
    PUTPIXEL(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), c);
    while (x < end) {
      ++x;
      if (d < 0) {
        d += 2 * dy;
      } else {
        y += ystep;
        d += 2 * (dy - dx);
      }
      put_block(x, y, c);
    }
  } else {
    std::int64_t d = 2 * dx - dy;
    std::int32_t x, y, end, xstep;
    if (y1 > y2) {
      x = x2, y = y2, end = y1, xstep = x2 > x1 ? -1 : 1;
    } else {
      x = x1, y = y1, end = y2, xstep = x1 > x2 ? -1 : 1;
    }
    PUTPIXEL(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), c);
    while (y < end) {
      ++y;
      if (d < 0) {
        d += 2 * dx;
      } else {
        x += xstep;
        d += 2 * (dx - dy);
      }
      put_block(x, y, c);
    }
  }
}

}  // namespace textlib
