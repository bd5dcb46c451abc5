// Two independent players agree on the module: libopenmpt (the program's
// player) and libxmp read the same order list and play it for the same time.
#include <gtest/gtest.h>
#include <xmp.h>

#include <libopenmpt/libopenmpt.hpp>

#include "tests/soundtrack/support.h"
#include "tools/timeline/timeline.h"

namespace {

struct XmpPlay {
  bool loaded = false;
  int orders = 0;
  double scan_s = 0;                 // libxmp's own estimate of the length
  double played_s = 0;               // time when playback wrapped to the start
  std::vector<double> order_start;   // seconds, by order
};

XmpPlay play_with_xmp(const std::string& path) {
  XmpPlay out;
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module(ctx, const_cast<char*>(path.c_str())) != 0) {
    xmp_free_context(ctx);
    return out;
  }
  out.loaded = true;
  xmp_module_info mi;
  xmp_get_module_info(ctx, &mi);
  out.orders = mi.mod->len;
  out.scan_s = mi.seq_data[0].duration / 1000.0;
  out.order_start.assign(static_cast<std::size_t>(out.orders), -1.0);
  xmp_start_player(ctx, 48000, 0);
  xmp_frame_info fi;
  double t = 0;
  for (int guard = 0; guard < 200000; ++guard) {
    if (xmp_play_frame(ctx) != 0) break;
    xmp_get_frame_info(ctx, &fi);
    if (fi.loop_count > 0) break;
    if (fi.pos >= 0 && fi.pos < out.orders && out.order_start[fi.pos] < 0) out.order_start[fi.pos] = t;
    t += fi.frame_time / 1e6;
  }
  out.played_s = t;
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return out;
}

TEST(Players, LibxmpAndLibopenmptAgree) {
  std::vector<std::uint8_t> bytes = soundtrack_test::read_bytes(soundtrack_test::module_path());
  openmpt::module mpt(bytes);
  const double mpt_s = mpt.get_duration_seconds();

  XmpPlay xmp = play_with_xmp(soundtrack_test::module_path());
  ASSERT_TRUE(xmp.loaded) << "libxmp cannot load the module";
  EXPECT_EQ(xmp.orders, mpt.get_num_orders());
  EXPECT_EQ(xmp.orders, 23);
  EXPECT_NEAR(xmp.scan_s, mpt_s, mpt_s * 0.01) << "libxmp's scanned length";
  EXPECT_NEAR(xmp.played_s, mpt_s, mpt_s * 0.01) << "libxmp's playback length";

  // And they reach every order at the same time, to within a row or 1 %.
  std::vector<timeline::Level> orders;
  timeline::Level whole;
  std::string error;
  ASSERT_TRUE(timeline::measure_orders(bytes, orders, whole, error)) << error;
  for (int o = 0; o < xmp.orders; ++o) {
    EXPECT_NEAR(xmp.order_start[o], orders[o].start_s, std::max(0.2, orders[o].start_s * 0.01))
        << "order " << o;
  }
}

}  // namespace
