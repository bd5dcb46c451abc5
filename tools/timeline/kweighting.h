// The ear's weighting of loudness meters at 48 kHz (ITU-R BS.1770): a high
// shelf for the head, then a high pass that discounts the deep bass.
#pragma once

namespace timeline {

struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double step(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

struct KWeighting {
  Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
  Biquad high_pass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
  double step(double x) { return high_pass.step(shelf.step(x)); }
};

}  // namespace timeline
