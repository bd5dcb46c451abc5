// timeline/band_levels: the module's sound as a loudness meter and a spectrum
// analyser see it, over one pass through the order list at libopenmpt's
// default settings (48 kHz stereo float, as measure_orders renders it): the
// gated integrated loudness and the true peak of a broadcast meter, how much
// of the sound lies in the presence band (2-6 kHz) and in the air above
// 8 kHz, and the left and right levels in octave bands above 200 Hz.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace timeline {

struct Band {
  double low_hz = 0;
  double high_hz = 0;
  double left_db = -200;   // the band's share of the whole sound, per side
  double right_db = -200;
};

struct Spectrum {
  double integrated_lufs = -200;  // 400 ms blocks, gated at -70 LUFS and 10 LU under the mean
  double true_peak_db = -200;     // dBTP: the peak of the signal oversampled four times
  double presence_db = -200;      // 2-6 kHz, against the whole (both sides together)
  double air_db = -200;           // above 8 kHz, likewise
  std::vector<Band> bands;        // 200-400 Hz, 400-800 Hz, ... up to 24 kHz
};

// Renders the module once through and measures it. False with a message when
// libopenmpt cannot read it.
bool measure_spectrum(const std::vector<std::uint8_t>& module, Spectrum& spectrum, std::string& error);

}  // namespace timeline
