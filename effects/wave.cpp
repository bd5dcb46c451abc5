// The wave curtain: a span of one colour from column 0 on every row, its right
// edge moved by two sine waves that travel with COUNTER4 and COUNTER2.
#include <cstdint>
#include <cstring>

#include "effects/effects.h"
#include "lib3d/lib3d.h"
#include "textlib/textlib.h"

namespace effects {

// The counters are read here, as they stand: the caller only slides the base
// position. A row whose edge is negative keeps what the buffer held; spans
// past column 159 are cut there, as PUTPIXEL would clip them.
void PUTWAVE(std::int32_t edgepos, std::uint8_t colour) {
  const std::int32_t phase1 = textlib::COUNTER4;
  const std::int32_t phase2 = textlib::COUNTER2;
  for (std::int32_t i = 0; i < textlib::BUFF_HEIGHT; ++i) {
    // Both sines lie in -512..512, so the sum plus 1024 is never negative and
    // w lies in 0..64.
    const std::int32_t w = (lib3d::SN[(16 * i + phase1) & 1023] + lib3d::SN[(8 * (phase2 + i)) & 1023] + 1024) / 32;
    // 64 bits, so an edge position near the top of the range cannot wrap.
    const std::int64_t e = static_cast<std::int64_t>(edgepos) + w;
    if (e < 0) continue;
    const std::size_t count = e < textlib::BUFF_WIDTH ? static_cast<std::size_t>(e) + 1 : textlib::BUFF_WIDTH;
    std::memset(&textlib::SCRBUFF[i * textlib::BUFF_WIDTH], colour, count);
  }
}

}  // namespace effects
