// The meters follow ITU-R BS.1770: K-weighting at 48 kHz, 400 ms blocks
// every 100 ms with the absolute and relative gates, and a true peak taken
// from a four-times oversampled signal (a windowed-sinc interpolator). The
// spectrum is the mean power of Hann-windowed 4096-sample blocks.
#include "tools/timeline/band_levels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>

#include <libopenmpt/libopenmpt.hpp>

#include "tools/timeline/kweighting.h"

namespace timeline {

namespace {

// The filter coefficients in kweighting.h hold for 48 kHz only, so this rate cannot change without
// them.
constexpr int RATE = 48000;
// The length must be a power of two for fft(); at 48 kHz one bin spans 48000 / 4096 = 11.72 Hz.
constexpr int FFT_SIZE = 4096;
constexpr double PI = 3.14159265358979323846;

// An in-place radix-2 transform for power-of-two lengths. The result is not scaled by n, which
// does no harm here because the bands are only ever used as ratios.
void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  // Puts the input in bit-reversed order, with j counting in step with i but carrying from the top
  // bit down: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    // Each pair is met twice, so swapping only when i < j keeps the second meeting from undoing
    // the first.
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * PI / static_cast<double>(len);
    const std::complex<double> w(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> v(1.0, 0.0);
      for (std::size_t k = 0; k < len / 2; ++k) {
        // Both inputs are copied first, since the next two lines overwrite their places.
        const std::complex<double> x = a[i + k], y = a[i + k + len / 2] * v;
        a[i + k] = x + y;
        a[i + k + len / 2] = x - y;
        v *= w;
      }
    }
  }
}

// Four-times oversampling: the three in-between phases of a 32-tap
// Hann-windowed sinc; phase 0 is the sample itself.
struct Oversampler {
  static constexpr int TAPS = 32;
  std::array<std::array<double, TAPS>, 3> phase{};
  std::array<double, TAPS> history{};
  int pos = 0;
  Oversampler() {
    for (int p = 1; p <= 3; ++p)
      for (int k = 0; k < TAPS; ++k) {
        // p / 4 is never whole, so t is never 0 and the sinc needs no special case. t runs from
        // -15.75 to 15.75, inside the window's zeros at -16 and 16.
        const double t = (k - TAPS / 2 + 1) - p / 4.0;  // distance from the new point
        const double sinc = std::sin(PI * t) / (PI * t);
        const double window = 0.5 + 0.5 * std::cos(PI * t / (TAPS / 2));
        phase[p - 1][k] = sinc * window;
      }
  }
  // The largest magnitude among the new sample's neighbourhood points.
  double step(double x) {
    history[pos] = x;
    // After the advance pos points at the oldest sample, so pos + k walks the ring from oldest (k
    // = 0) to newest (k = 31).
    pos = (pos + 1) % TAPS;
    // Tap 15 is where t would be 0 for phase 0: the real sample just before the three interpolated
    // points.
    double peak = std::fabs(history[(pos + TAPS / 2 - 1) % TAPS]);
    for (const auto& h : phase) {
      double v = 0;
      for (int k = 0; k < TAPS; ++k) v += h[k] * history[(pos + k) % TAPS];
      peak = std::max(peak, std::fabs(v));
    }
    return peak;
  }
};

double db(double power) { return power > 0 ? 10.0 * std::log10(power) : -200.0; }

}  // namespace

bool measure_spectrum(const std::vector<std::uint8_t>& module, Spectrum& s, std::string& error) {
  std::unique_ptr<openmpt::module> mod;
  try {
    mod = std::make_unique<openmpt::module>(module);
  } catch (const std::exception& e) {
    error = std::string("libopenmpt cannot read the module: ") + e.what();
    return false;
  }
  // One pass: rendering stops when the reported order falls back (the wrap).
  std::vector<float> left, right;
  std::vector<float> buffer(RATE / 100 * 2);
  int latest = 0;
  for (;;) {
    const int order = mod->get_current_order();
    // The order is read before each 10 ms chunk, so a jump back to an earlier order ends the pass
    // just as the wrap does.
    if (order < latest) break;
    latest = order;
    const std::size_t n = mod->read_interleaved_stereo(RATE, buffer.size() / 2, buffer.data());
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) {
      left.push_back(buffer[2 * i]);
      right.push_back(buffer[2 * i + 1]);
    }
  }
  const std::size_t total = left.size();

  // Loudness: K-weighted mean squares of 100 ms steps, four to a block.
  std::array<KWeighting, 2> weighting;
  std::vector<double> steps;
  const std::size_t step = RATE / 10;
  // A last step shorter than 100 ms is dropped. The filters keep their state from step to step, so
  // samples must reach them in order and once.
  for (std::size_t i = 0; i + step <= total; i += step) {
    double sum = 0;
    for (std::size_t j = i; j < i + step; ++j) {
      const double l = weighting[0].step(left[j]), r = weighting[1].step(right[j]);
      sum += l * l + r * r;
    }
    steps.push_back(sum / static_cast<double>(step));
  }
  std::vector<double> blocks;
  // Blocks overlap by three steps: 10 steps give 7 blocks, and fewer than 4 give none, which reads
  // as -200.
  for (std::size_t i = 0; i + 4 <= steps.size(); ++i)
    blocks.push_back((steps[i] + steps[i + 1] + steps[i + 2] + steps[i + 3]) / 4.0);
  auto loudness = [](double ms) { return ms > 0 ? -0.691 + 10.0 * std::log10(ms) : -200.0; };
  // Averages the mean squares, not their decibels, over the blocks louder than the gate; 0 when
  // none passes.
  auto gated_mean = [&](double gate) {
    double sum = 0;
    int n = 0;
    for (double b : blocks)
      if (loudness(b) > gate) {
        sum += b;
        ++n;
      }
    return n > 0 ? sum / n : 0.0;
  };
  // The first pass sets the gate for the second: a mean of -14 LUFS after the absolute gate puts
  // the relative gate at -24.
  const double relative_gate = loudness(gated_mean(-70.0)) - 10.0;
  s.integrated_lufs = loudness(gated_mean(relative_gate));

  // One per side, because each keeps the history of its own channel.
  std::array<Oversampler, 2> over;
  double peak = 0;
  for (std::size_t i = 0; i < total; ++i)
    peak = std::max({peak, over[0].step(left[i]), over[1].step(right[i])});
  // The peak is an amplitude, hence 20 rather than the 10 used for powers.
  s.true_peak_db = peak > 0 ? 20.0 * std::log10(peak) : -200.0;

  // Mean power per FFT bin, per side.
  std::vector<double> power_l(FFT_SIZE / 2 + 1, 0.0), power_r(FFT_SIZE / 2 + 1, 0.0);
  std::vector<double> window(FFT_SIZE);
  // Dividing by FFT_SIZE, not FFT_SIZE - 1, makes windows half a block apart add up to exactly 1.
  for (int i = 0; i < FFT_SIZE; ++i) window[i] = 0.5 - 0.5 * std::cos(2.0 * PI * i / FFT_SIZE);
  std::vector<std::complex<double>> a(FFT_SIZE), b(FFT_SIZE);
  for (std::size_t start = 0; start + FFT_SIZE <= total; start += FFT_SIZE / 2) {
    for (int i = 0; i < FFT_SIZE; ++i) {
      a[i] = {left[start + i] * window[i], 0.0};
      b[i] = {right[start + i] * window[i], 0.0};
    }
    fft(a);
    fft(b);
    // The input is real, so the bins above the middle mirror those below and are left out.
    for (int k = 0; k <= FFT_SIZE / 2; ++k) {
      power_l[k] += std::norm(a[k]);
      power_r[k] += std::norm(b[k]);
    }
  }
  const double bin_hz = static_cast<double>(RATE) / FFT_SIZE;
  auto band_power = [&](const std::vector<double>& p, double lo, double hi) {
    double sum = 0;
    // Starts past bin 0 to leave out any constant offset. The upper limit is exclusive, so
    // neighbouring bands share no bin: 200-400 Hz takes bins 18 to 34.
    for (int k = 1; k <= FFT_SIZE / 2; ++k)
      if (k * bin_hz >= lo && k * bin_hz < hi) sum += p[k];
    return sum;
  };
  const double whole = band_power(power_l, 20, RATE) + band_power(power_r, 20, RATE);
  // Silence, or a pass shorter than one FFT block, has no power to divide by; the loudness and
  // peak are already set, and the shares stay as the caller passed them.
  if (whole <= 0) return true;
  s.presence_db = db((band_power(power_l, 2000, 6000) + band_power(power_r, 2000, 6000)) / whole);
  s.air_db = db((band_power(power_l, 8000, RATE) + band_power(power_r, 8000, RATE)) / whole);
  s.bands.clear();
  // Seven bands, starting at 200, 400, 800, 1600, 3200, 6400 and 12800 Hz; the last is cut at
  // 24000 instead of 25600.
  for (double lo = 200; lo < RATE / 2; lo *= 2) {
    Band band;
    band.low_hz = lo;
    band.high_hz = std::min(lo * 2, RATE / 2.0);
    // The factor 2 measures each side against half the whole, so sound spread equally over both
    // sides and lying wholly in one band reads 0 dB on each.
    band.left_db = db(band_power(power_l, band.low_hz, band.high_hz) * 2 / whole);
    band.right_db = db(band_power(power_r, band.low_hz, band.high_hz) * 2 / whole);
    s.bands.push_back(band);
  }
  return true;
}

}  // namespace timeline
