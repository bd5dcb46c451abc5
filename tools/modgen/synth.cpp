// The instruments. Every sample is computed here from its kind and parameters:
// drums from noise and swept sines, tones additively from band-limited
// harmonics. The arithmetic is plain IEEE double with our own sine and
// exponential, so the bytes do not hang on the C library's last digits.
//
// Drums are made for playing at C-3 (16574 Hz on a PAL Amiga clock), tones
// for C-2 (8287 Hz): one cycle of a tone is 32 samples (64 for "bass"), so a
// note sounds at the pitch its name says relative to every other tone; the
// whole piece shares the same small offset from concert pitch.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "tools/modgen/modgen.h"

namespace modgen {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DRUM_RATE = 7093789.2 / (2.0 * 214.0);  // C-3
constexpr double TONE_RATE = 7093789.2 / (2.0 * 428.0);  // C-2

// sin(2 pi turns), Taylor series on the reduced quarter wave.
double sine(double turns) {
  double x = turns - static_cast<double>(static_cast<long long>(turns));
  if (x >= 0.5) x -= 1.0;
  if (x < -0.5) x += 1.0;
  double t = 2.0 * PI * x;
  if (t > PI / 2) t = PI - t;
  if (t < -PI / 2) t = -PI - t;
  double t2 = t * t;
  double term = t;
  double sum = t;
  for (int k = 1; k <= 7; ++k) {
    term *= -t2 / static_cast<double>((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

// e^x: a short series on x / 1024, squared ten times.
double expo(double x) {
  if (x < -60.0) return 0.0;
  double y = x / 1024.0;
  double r = 1.0 + y * (1.0 + y * (0.5 + y * (1.0 / 6.0 + y / 24.0)));
  for (int i = 0; i < 10; ++i) r *= r;
  return r;
}

double soft_clip(double x, double drive) {
  if (drive <= 0.0) return x;
  auto th = [](double v) {
    double e = expo(2.0 * v);
    return (e - 1.0) / (e + 1.0);
  };
  return th(drive * x) / th(drive);
}

// A fixed xorshift stream: the noise of each slot is the same on every run.
struct Noise {
  std::uint32_t state;
  double next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// The parameters of one kind: defaults, ranges, and the score's values on top.
class Params {
 public:
  struct Entry {
    double value;
    double lo;
    double hi;
  };
  Params(std::map<std::string, Entry> entries, std::map<std::string, std::vector<std::string>> words)
      : numbers_(std::move(entries)), words_(std::move(words)) {
    for (auto& [k, v] : words_) chosen_[k] = v.front();
  }
  bool apply(const SampleDecl& decl, std::string& error) {
    for (const auto& [key, text] : decl.params) {
      if (auto w = words_.find(key); w != words_.end()) {
        bool ok = false;
        for (const std::string& c : w->second) ok = ok || c == text;
        if (!ok) return bad(decl, key + " is one of " + join(w->second), error);
        chosen_[key] = text;
        continue;
      }
      auto n = numbers_.find(key);
      if (n == numbers_.end()) return bad(decl, "kind " + decl.kind + " has no parameter \"" + key + "\"", error);
      char* end = nullptr;
      double v = std::strtod(text.c_str(), &end);
      if (end == text.c_str() || *end != '\0' || v < n->second.lo || v > n->second.hi)
        return bad(decl, key + "=" + text + " is not a number in " + num(n->second.lo) + ".." +
                             num(n->second.hi), error);
      n->second.value = v;
    }
    return true;
  }
  double operator[](const std::string& key) const { return numbers_.at(key).value; }
  const std::string& word(const std::string& key) const { return chosen_.at(key); }

 private:
  static std::string num(double v) {
    std::string s = std::to_string(v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  static std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& w : v) s += (s.empty() ? "" : "|") + w;
    return s;
  }
  static bool bad(const SampleDecl& decl, const std::string& what, std::string& error) {
    error = "sample " + std::to_string(decl.slot) + " (line " + std::to_string(decl.line) + "): " + what;
    return false;
  }
  std::map<std::string, Entry> numbers_;
  std::map<std::string, std::vector<std::string>> words_;
  std::map<std::string, std::string> chosen_;
};

int ms_to_samples(double ms, double rate) { return static_cast<int>(ms * rate / 1000.0); }

// ---- drums -------------------------------------------------------------------

// A sine swept from `pitch` down to `end` Hz, with a click of noise on top.
std::vector<double> swept_drum(const Params& p, Noise& noise) {
  int n = ms_to_samples(p["decay"] * 4.6, DRUM_RATE);
  std::vector<double> out(static_cast<std::size_t>(n));
  double phase = 0.0;
  double hp_prev = 0.0;
  for (int i = 0; i < n; ++i) {
    double t = i / DRUM_RATE * 1000.0;  // ms
    double f = p["end"] + (p["pitch"] - p["end"]) * expo(-t / p["sweep"]);
    phase += f / DRUM_RATE;
    double amp = expo(-t / p["decay"]);
    double body = sine(phase) * amp;
    double nz = noise.next();
    double click = (nz - hp_prev) * 0.5 * p["click"] * expo(-t / 2.5);
    hp_prev = nz;
    out[i] = soft_clip(body + click, p["drive"]);
  }
  return out;
}

// Filtered noise over a short tone: the snare.
std::vector<double> snare(const Params& p, Noise& noise) {
  int n = ms_to_samples(p["decay"] * 4.6, DRUM_RATE);
  std::vector<double> out(static_cast<std::size_t>(n));
  double phase = 0.0;
  double lp = 0.0;
  double prev = 0.0;
  for (int i = 0; i < n; ++i) {
    double t = i / DRUM_RATE * 1000.0;
    double f = p["tone"] * (1.0 + 0.5 * expo(-t / 8.0));
    phase += f / DRUM_RATE;
    double tone = sine(phase) * expo(-t / (p["decay"] * 0.35));
    double nz = noise.next();
    lp += (nz - lp) * 0.6;  // tame the top a little
    double hp = lp - prev * 0.3;
    prev = lp;
    double body = hp * expo(-t / p["decay"]) * p["noise"] + tone * (1.0 - p["noise"]);
    out[i] = soft_clip(body * 1.4, 1.2);
  }
  return out;
}

// Six detuned square oscillators and noise through a high pass: hats, crash.
// `length` > 0 trims the sample to that many ms, its last 60 ms fading out,
// for a cymbal that is never heard to its natural end.
std::vector<double> metal(const Params& p, Noise& noise) {
  constexpr std::array<double, 6> freqs = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  int n = ms_to_samples(p["length"] > 0.0 ? p["length"] : p["decay"] * 4.6, DRUM_RATE);
  std::vector<double> out(static_cast<std::size_t>(n));
  double x1 = 0.0;
  double x2 = 0.0;
  for (int i = 0; i < n; ++i) {
    double t = i / DRUM_RATE * 1000.0;
    double sq = 0.0;
    for (double f : freqs) sq += sine(f * 1.6 * i / DRUM_RATE) >= 0.0 ? 1.0 : -1.0;
    double x = sq / 6.0 * (1.0 - p["noise"]) + noise.next() * p["noise"];
    double hp = x - 2.0 * x1 + x2;  // second difference: a steep high pass
    x2 = x1;
    x1 = x;
    out[i] = hp * expo(-t / p["decay"]) * (t < 1.0 ? t : 1.0);
  }
  // `thump` lays a kick under the cymbal, so a crash on the downbeat keeps it.
  if (p["thump"] > 0.0) {
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
      double t = i / DRUM_RATE * 1000.0;
      phase += (48.0 + 110.0 * expo(-t / 22.0)) / DRUM_RATE;
      out[i] = out[i] * (1.0 - 0.5 * p["thump"]) + soft_clip(sine(phase) * expo(-t / 160.0), 2.0) * p["thump"];
    }
  }
  if (p["length"] > 0.0) {
    const int fade = std::min(n, ms_to_samples(60.0, DRUM_RATE));
    for (int i = 0; i < fade; ++i) out[n - 1 - i] *= static_cast<double>(i) / fade;
  }
  return out;
}

// ---- tones -------------------------------------------------------------------

struct Ratio {
  int num;
  int den;
};

std::vector<Ratio> chord_ratios(const std::string& chord) {
  if (chord == "major") return {{1, 1}, {5, 4}, {3, 2}};
  if (chord == "minor") return {{1, 1}, {6, 5}, {3, 2}};
  if (chord == "sus4") return {{1, 1}, {4, 3}, {3, 2}};
  if (chord == "fifth") return {{1, 1}, {3, 2}, {2, 1}};
  if (chord == "octave") return {{1, 1}, {2, 1}};
  return {{1, 1}};
}

double harmonic_amp(const std::string& wave, int h, double width) {
  if (wave == "sine") return h == 1 ? 1.0 : 0.0;
  if (wave == "saw") return 1.0 / h;
  if (wave == "square") return h % 2 == 1 ? 1.0 / h : 0.0;
  if (wave == "triangle") return h % 2 == 1 ? ((h / 2) % 2 == 0 ? 1.0 : -1.0) / (h * h) : 0.0;
  return sine(h * width * 0.5) / h;  // pulse: sin(pi h d) / h
}

// Tones: the sum of the chord's notes (one note unless `chord` says more),
// each a band-limited wave whose harmonics above `harmonics` fade out. The
// first part of the sample opens with `bright` harmonics falling over `sweep`
// ms and fades in over `attack` ms; from then on every component repeats
// whole cycles within the loop, so the loop is seamless. `chorus` adds a copy
// one cycle per loop sharper; `decay` > 0 makes an unlooped, dying note.
bool tone(const Params& p, Noise& noise, std::vector<double>& out, int& loop_start, int& loop_length) {
  const int cycle = static_cast<int>(p["cycle"]);
  const std::vector<Ratio> ratios = chord_ratios(p.word("chord"));
  int den = 1;
  for (const Ratio& r : ratios) {
    int a = den;
    int b = r.den;
    while (b != 0) {
      int t = a % b;
      a = b;
      b = t;
    }
    den = den / a * r.den;
  }
  int loop = cycle * den;
  if (p["chorus"] > 0.0) loop *= (4096 + loop - 1) / loop;
  const int root_cycles = loop / cycle;

  struct Component {
    double cycles;  // per loop
    double weight;
    double phase;
  };
  std::vector<Component> comps;
  for (const Ratio& r : ratios) {
    double c = static_cast<double>(root_cycles * r.num / r.den);
    comps.push_back({c, 1.0, 0.0});
    if (p["chorus"] > 0.0) {
      comps.push_back({c + 1.0, p["chorus"], (noise.next() + 1.0) * 0.5});
      comps.push_back({c - 1.0, p["chorus"] * 0.7, (noise.next() + 1.0) * 0.5});
    }
  }

  const double decay = p["decay"];
  const int sweep = ms_to_samples(p["sweep"], TONE_RATE);
  const int attack = ms_to_samples(p["attack"], TONE_RATE);
  int head = std::max(sweep, attack);
  head += head % 2;
  int total = decay > 0.0 ? ms_to_samples(p["length"], TONE_RATE) : head + loop;
  total += total % 2;
  if (total > MAX_SAMPLE_BYTES) return false;
  out.assign(static_cast<std::size_t>(total), 0.0);

  const std::string& wave = p.word("wave");
  const double width = p["width"];
  for (int i = 0; i < total; ++i) {
    double g = sweep > 0 && i < sweep ? (1.0 - static_cast<double>(i) / sweep) : 0.0;
    double cutoff = p["harmonics"] + (p["bright"] - p["harmonics"]) * g * g * g;
    if (decay > 0.0) cutoff = p["harmonics"] + (p["bright"] - p["harmonics"]) * expo(-i / (p["sweep"] * TONE_RATE / 1000.0 + 1.0));
    double v = 0.0;
    for (const Component& c : comps) {
      double f = c.cycles / loop;  // cycles per sample
      for (int h = 1; h * f < 0.45; ++h) {
        double a = harmonic_amp(wave, h, width);
        if (a == 0.0) continue;
        double q = h / cutoff;
        double w = 1.0 / (1.0 + q * q * q * q);
        v += c.weight * a * w * sine(h * (f * i + c.phase));
      }
    }
    double amp = attack > 0 && i < attack ? static_cast<double>(i) / attack : 1.0;
    if (decay > 0.0) amp *= expo(-(i / TONE_RATE * 1000.0) / decay);
    out[i] = v * amp;
  }
  if (decay > 0.0) {
    loop_start = 0;
    loop_length = 0;
  } else {
    loop_start = head;
    loop_length = loop;
  }
  return true;
}

std::vector<std::int8_t> quantise(const std::vector<double>& v, double level) {
  double peak = 1e-9;
  for (double x : v) peak = std::max(peak, x < 0 ? -x : x);
  std::vector<std::int8_t> out(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    double s = v[i] / peak * 127.0 * level;
    double r = s >= 0 ? static_cast<double>(static_cast<long long>(s + 0.5))
                      : -static_cast<double>(static_cast<long long>(-s + 0.5));
    out[i] = static_cast<std::int8_t>(std::max(-127.0, std::min(127.0, r)));
  }
  return out;
}

}  // namespace

bool synthesise(const SampleDecl& decl, SampleData& sample, std::string& error) {
  using E = Params::Entry;
  std::map<std::string, E> common = {{"volume", {64, 0, 64}}, {"finetune", {0, -8, 7}},
                                     {"level", {1.0, 0.05, 1.0}}};
  auto with = [&](std::map<std::string, E> own) {
    own.insert(common.begin(), common.end());
    return own;
  };
  const std::string& k = decl.kind;
  Noise noise{0x9E3779B9u ^ (static_cast<std::uint32_t>(decl.slot) * 0x85EBCA6Bu)};
  std::vector<double> wave;
  int loop_start = 0;
  int loop_length = 0;
  Params* used = nullptr;

  Params drum(with({{"pitch", {150, 30, 2000}}, {"end", {45, 20, 1000}}, {"sweep", {25, 1, 500}},
                    {"decay", {180, 5, 2000}}, {"click", {0.3, 0, 1}}, {"drive", {1.5, 0, 8}}}),
              {});
  Params snr(with({{"tone", {190, 50, 1000}}, {"decay", {150, 5, 1000}}, {"noise", {0.75, 0, 1}}}), {});
  Params hat(with({{"decay", {45, 5, 3000}}, {"noise", {0.6, 0, 1}}, {"thump", {0, 0, 1}}, {"length", {0, 0, 8000}}}),
             {});
  Params ton(with({{"cycle", {32, 16, 128}}, {"harmonics", {8, 1, 64}}, {"bright", {16, 1, 64}},
                   {"sweep", {120, 0, 4000}}, {"attack", {4, 0, 4000}}, {"chorus", {0, 0, 1}},
                   {"width", {0.5, 0.05, 0.95}}, {"decay", {0, 0, 8000}}, {"length", {1500, 50, 15000}}}),
             {{"wave", {"saw", "square", "pulse", "triangle", "sine"}},
              {"chord", {"none", "major", "minor", "sus4", "fifth", "octave"}}});

  if (k == "kick" || k == "tom") {
    used = &drum;
    if (!drum.apply(decl, error)) return false;
    wave = swept_drum(drum, noise);
  } else if (k == "snare") {
    used = &snr;
    if (!snr.apply(decl, error)) return false;
    wave = snare(snr, noise);
  } else if (k == "hat" || k == "cymbal") {
    used = &hat;
    if (!hat.apply(decl, error)) return false;
    wave = metal(hat, noise);
  } else if (k == "tone") {
    used = &ton;
    if (!ton.apply(decl, error)) return false;
    if (ton["cycle"] != 16 && ton["cycle"] != 32 && ton["cycle"] != 64 && ton["cycle"] != 128) {
      error = "sample " + std::to_string(decl.slot) + ": cycle is 16, 32, 64 or 128";
      return false;
    }
    if (!tone(ton, noise, wave, loop_start, loop_length)) {
      error = "sample " + std::to_string(decl.slot) + ": longer than a module sample can be";
      return false;
    }
  } else {
    error = "sample " + std::to_string(decl.slot) + " (line " + std::to_string(decl.line) +
            "): unknown kind \"" + k + "\" (kick, tom, snare, hat, cymbal, tone)";
    return false;
  }
  if (wave.size() > static_cast<std::size_t>(MAX_SAMPLE_BYTES)) {
    error = "sample " + std::to_string(decl.slot) + ": longer than a module sample can be";
    return false;
  }
  if (wave.size() % 2 != 0) wave.push_back(0.0);

  sample.name = decl.name;
  sample.data = quantise(wave, (*used)["level"]);
  sample.loop_start = loop_start;
  sample.loop_length = loop_length;
  sample.volume = static_cast<int>((*used)["volume"]);
  sample.finetune = static_cast<int>((*used)["finetune"]);
  if (loop_length == 0 && sample.data.size() >= 2) {
    // ProTracker parks a finished one-shot sample on its first word.
    sample.data[0] = 0;
    sample.data[1] = 0;
  }
  return true;
}

}  // namespace modgen
