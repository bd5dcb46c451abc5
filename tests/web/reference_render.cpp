// The native render the page's sound is compared with: libopenmpt on this
// machine plays the module from its start, with the built-in player's
// settings (repeat for ever, no dither), in reads of the player's chunk size
// (libopenmpt's output differs by a step with the read size), and writes
// the frames as 16-bit little-endian stereo.
//
//   quorvanel-web-reference MODULE FRAMES OUT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.h>
#include <vector>

#include "platform/player/module.h"
#include "platform/sound.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quorvanel-web-reference MODULE FRAMES OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  openmpt_module* mod = openmpt_module_create_from_memory2(data.data(), data.size(), nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr);
  if (mod == nullptr) {
    std::fprintf(stderr, "quorvanel-web-reference: %s is no module libopenmpt reads\n", argv[1]);
    return 1;
  }
  openmpt_module_set_repeat_count(mod, -1);
  openmpt_module_ctl_set_integer(mod, "dither", 0);
  const std::uint64_t frames = std::strtoull(argv[2], nullptr, 10);
  std::vector<std::int16_t> pcm(2 * frames, 0);
  for (std::uint64_t done = 0; done < frames;) {
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(platform::player::CHUNK_FRAMES, frames - done));
    openmpt_module_read_interleaved_stereo(mod, platform::MIX_RATE, n, pcm.data() + 2 * done);
    done += n;
  }
  openmpt_module_destroy(mod);
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  return out ? 0 : 1;
}
