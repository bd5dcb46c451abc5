// The mix as a listener meets it: a beat that small speakers carry, an arc
// from a thin build-up to a lifted finale, crashes that ring at the part
// starts, and a note where the picture changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "tests/soundtrack/support.h"
#include "tools/modgen/modgen.h"
#include "tools/timeline/mix.h"
#include "tools/timeline/band_levels.h"
#include "tools/timeline/timeline.h"

namespace {

class Mix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    module_ = soundtrack_test::read_bytes(soundtrack_test::module_path());
    ASSERT_TRUE(modgen::parse_score(soundtrack_test::read_text(soundtrack_test::score_path()), "score", score_, error))
        << error;
    ASSERT_TRUE(timeline::trace_module(module_, 1, 30.0, trace_, error)) << error;
    show_ = timeline::simulate(trace_);
    starts_ = timeline::row_starts(trace_);
    onsets_ = timeline::note_onsets(score_, starts_);
    ASSERT_TRUE(timeline::measure_orders(module_, orders_, whole_, error)) << error;
  }
  static const modgen::Part* part(const std::string& name) {
    for (const modgen::Part& p : score_.parts)
      if (p.name == name) return &p;
    return nullptr;
  }
  static std::vector<std::uint8_t> module_;
  static modgen::Score score_;
  static timeline::MusicTrace trace_;
  static timeline::Show show_;
  static timeline::RowStarts starts_;
  static std::vector<timeline::Onset> onsets_;
  static std::vector<timeline::Level> orders_;
  static timeline::Level whole_;
};

std::vector<std::uint8_t> Mix::module_;
modgen::Score Mix::score_;
timeline::MusicTrace Mix::trace_;
timeline::Show Mix::show_;
timeline::RowStarts Mix::starts_;
std::vector<timeline::Onset> Mix::onsets_;
std::vector<timeline::Level> Mix::orders_;
timeline::Level Mix::whole_;

// A laptop's speakers give little below 200 Hz: the beat and the bass line
// must keep most of their level above it.
TEST_F(Mix, DrumsAndBassSurviveSmallSpeakers) {
  struct Case {
    const char* name;
    int channel;
  };
  for (Case c : {Case{"bass", 0}, Case{"drums", 1}}) {
    double loss = 0;
    std::string error;
    ASSERT_TRUE(timeline::highpass_loss(module_, c.channel, 200.0, loss, error)) << error;
    EXPECT_LE(loss, 6.0) << "the " << c.name << " channel alone loses " << loss << " dB through a 200 Hz high pass";
  }
}

// Build-up, the themes, the break, the finale: an arc. The build-up softer
// and sparser than theme A, the finale 3 dB louder and busier than it, the
// break 6 dB under the loudest part, and the loud parts within 6 dB of each
// other, by RMS and by weighted loudness.
TEST_F(Mix, TheFinaleLiftsThePiece) {
  const modgen::Part* build_up = part("build-up");
  const modgen::Part* theme_a = part("theme A");
  const modgen::Part* finale = part("finale");
  const modgen::Part* pause = part("break");
  ASSERT_TRUE(build_up && theme_a && finale && pause) << "the score names its build-up, theme A, break and finale";
  auto level = [](const modgen::Part* p) { return timeline::combine(orders_, p->first, p->last); };
  auto busy = [](const modgen::Part* p) { return timeline::notes_per_second(onsets_, starts_, p->first, p->last); };
  for (const soundtrack_test::LevelMeasure& m : soundtrack_test::LEVEL_MEASURES) {
    const double a = m.of(level(theme_a));
    EXPECT_GE(m.of(level(finale)), a + 3.0) << m.name << ": the finale against theme A";
    EXPECT_LE(m.of(level(build_up)), a - 1.0) << m.name << ": the build-up against theme A";
    double lo = 1e9;
    double hi = -1e9;
    for (const modgen::Part& p : score_.parts) {
      if (p.quiet) continue;
      lo = std::min(lo, m.of(level(&p)));
      hi = std::max(hi, m.of(level(&p)));
    }
    EXPECT_LE(hi - lo, 6.0) << m.name << ": the loud parts lie " << hi - lo << " dB apart";
    EXPECT_LE(m.of(level(pause)), hi - 6.0) << m.name << ": the break against the loudest part";
  }
  EXPECT_GT(busy(finale), busy(theme_a)) << "notes per second";
  EXPECT_LT(busy(build_up), busy(theme_a)) << "notes per second";
}

// As a broadcast meter reads the whole piece: gated loudness in a moderate
// range and the true peak (between the samples) a decibel under full scale.
TEST_F(Mix, LoudnessAndTruePeakAsAMeterReadsThem) {
  timeline::Spectrum spectrum;
  std::string error;
  ASSERT_TRUE(timeline::measure_spectrum(module_, spectrum, error)) << error;
  EXPECT_GE(spectrum.integrated_lufs, -16.0) << "LUFS";
  EXPECT_LE(spectrum.integrated_lufs, -12.0) << "LUFS";
  EXPECT_LE(spectrum.true_peak_db, -1.0) << "dBTP";
  // Within what 4-channel game modules of Debian have: 2-6 kHz between
  // -21.8 and -12.8 dB of the whole, the air above 8 kHz between -49.5 and
  // -22.8 dB.
  EXPECT_GE(spectrum.presence_db, -21.8);
  EXPECT_LE(spectrum.presence_db, -12.8);
  EXPECT_GE(spectrum.air_db, -49.5);
  EXPECT_LE(spectrum.air_db, -22.8);
  // The players pan channels 1 and 4 left, 2 and 3 right: the parts are laid
  // out so that neither side leads in any octave band above 200 Hz.
  ASSERT_EQ(spectrum.bands.size(), 7u);
  for (const timeline::Band& b : spectrum.bands)
    EXPECT_NEAR(b.left_db, b.right_db, 3.0) << b.low_hz << "-" << b.high_hz << " Hz, left against right";
}

// Every crash rings for at least a second before its channel moves on, and
// no crash sample holds a tail that is never heard.
TEST_F(Mix, CrashesRingAndAreNoLongerThanHeard) {
  int crashes = 0;
  for (const modgen::SampleDecl& decl : score_.samples) {
    if (decl.kind != "cymbal") continue;
    std::vector<timeline::Ring> rings;
    std::string error;
    ASSERT_TRUE(timeline::rings_of(score_, starts_, decl.slot, rings, error)) << error;
    double longest = 0;
    double length = 0;
    for (const timeline::Ring& r : rings) {
      longest = std::max(longest, r.heard_s);
      length = std::max(length, r.sample_s);
      EXPECT_GE(r.heard_s, 1.0) << decl.name << " at order " << r.onset.order << " row " << r.onset.row
                                << " is cut after " << r.heard_s << " s";
      for (const modgen::Part& p : score_.parts) {
        if (r.onset.order != p.first || r.onset.row != 0) continue;
        ++crashes;
        EXPECT_GE(r.heard_s, 1.0) << decl.name << " at the start of " << p.name << " is cut after " << r.heard_s
                                  << " s";
      }
    }
    if (rings.empty()) continue;
    EXPECT_GE(longest, 0.9 * length) << decl.name << ": " << length << " s of sample, at most " << longest
                                     << " s heard";
  }
  EXPECT_GE(crashes, 4) << "the parts open with a crash";
}

// Where the picture changes, the music marks it: a note from 45 ms before
// the scene starts to 125 ms after, at 20 of the 23 starts at least and at
// the five that had none.
TEST_F(Mix, SceneStartsHaveANote) {
  ASSERT_TRUE(show_.complete);
  const std::vector<timeline::SceneAccent> accents = timeline::scene_accents(show_, onsets_, 0.045, 0.125);
  ASSERT_EQ(accents.size(), 23u);
  int marked = 0;
  for (const timeline::SceneAccent& a : accents) marked += a.marked ? 1 : 0;
  EXPECT_GE(marked, 20);
  for (int scene : {7, 10, 13, 15, 22})
    EXPECT_TRUE(accents[scene - 1].marked)
        << "scene " << scene << " at " << accents[scene - 1].start_s << " s: the nearest note is "
        << (accents[scene - 1].nearest.time_s - accents[scene - 1].start_s) * 1000.0 << " ms away";
}

// The measurements themselves, on a made-up score: row times from a trace,
// the notes placed on them, a ring cut by the channel's next note.
TEST(MixMeasures, NotesRingsAndAccentsOnAKnownTrace) {
  const char* const text =
      "sample 01 \"hit\" cymbal decay=100\n"
      "order 0 0\n"
      "pattern 0\n"
      "00 | ... .. ... | C-3 01 ... | ... .. ... | ... .. ...\n"
      "02 | C-2 01 ... | ... .. ... | ... .. ... | ... .. ...\n"
      "03 | ... .. ... | C-3 01 ... | ... .. ... | ... .. ...\n"
      "04 | ... .. C00 | ... .. ... | ... .. ... | ... .. D00\n";
  modgen::Score score;
  std::string error;
  ASSERT_TRUE(modgen::parse_score(text, "mini", score, error)) << error;
  // Five rows of 100 ms in each of two orders, then the wrap to the start.
  timeline::MusicTrace trace;
  trace.orders = 2;
  for (int ms = 0; ms < 1200; ++ms) {
    const int o = ms < 1000 ? ms / 500 : 0;
    trace.order.push_back(static_cast<std::int16_t>(o));
    trace.row.push_back(static_cast<std::int16_t>(ms < 1000 ? (ms % 500) / 100 : 0));
  }
  const timeline::RowStarts starts = timeline::row_starts(trace);
  EXPECT_DOUBLE_EQ(starts[1][2], 0.7);
  EXPECT_LT(starts[0][5], 0) << "rows after the break are never played";
  const std::vector<timeline::Onset> onsets = timeline::note_onsets(score, starts);
  ASSERT_EQ(onsets.size(), 6u);
  EXPECT_EQ(onsets[1].channel, 0);
  EXPECT_DOUBLE_EQ(onsets[1].time_s, 0.2);
  EXPECT_DOUBLE_EQ(timeline::notes_per_second(onsets, starts, 0, 1), 6.0);

  std::vector<timeline::Ring> rings;
  ASSERT_TRUE(timeline::rings_of(score, starts, 1, rings, error)) << error;
  ASSERT_EQ(rings.size(), 6u);
  EXPECT_NEAR(rings[0].heard_s, 0.3, 1e-9) << "the drum's next note at row 3";
  EXPECT_NEAR(rings[1].heard_s, 0.2, 1e-9) << "the volume 0 at row 4";
  // The last ring of the pass ends at the song's end, 0.1 s after row 4.
  EXPECT_NEAR(rings[5].heard_s, 0.2, 1e-9);
  EXPECT_NEAR(rings[5].sample_s, 0.46, 0.001) << "100 ms decay, 4.6 decays long, at C-3";

  timeline::Show show;
  for (int i = 0; i < 22; ++i) {
    timeline::SceneTime s;
    s.scene = i + 1;
    s.start_s = 0.1 * i;
    s.seen_s = 0.1 * i;
    s.end_s = 0.1 * (i + 1);
    show.scenes.push_back(s);
  }
  const std::vector<timeline::SceneAccent> accents = timeline::scene_accents(show, onsets, 0.045, 0.125);
  ASSERT_EQ(accents.size(), 23u);
  EXPECT_TRUE(accents[0].marked);  // the note at 0
  EXPECT_TRUE(accents[1].marked);  // 0.1: the note at 0.2 comes 100 ms later
  EXPECT_TRUE(accents[6].marked);  // 0.6: 100 ms after the note at 0.5, 100 ms before the one at 0.7
  EXPECT_FALSE(accents[9].marked) << "0.9: the last note, at 0.8, is 100 ms before";
  EXPECT_DOUBLE_EQ(accents[9].nearest.time_s, 0.8);
  EXPECT_EQ(accents[22].scene, 23);
  EXPECT_DOUBLE_EQ(accents[22].start_s, 2.2) << "the final black frames start where scene 22 ends";
}

// The meter and the analyser on a made-up module: one sine on channel 1,
// which the players pan left, then the same on channel 2, panned right.
TEST(MixMeasures, SpectrumFindsTheSideAndTheBandOfATone) {
  struct Case {
    const char* channel_cells;
    bool left;
  };
  for (Case c : {Case{"A-3 01 C40 | ... .. ... ", true}, Case{"... .. ... | A-3 01 C40 ", false}}) {
    std::string text =
        "sample 01 \"sine\" tone wave=sine\n"
        "order 0\n"
        "pattern 0\n"
        "00 | ";
    text += c.channel_cells;
    text += "| ... .. ... | ... .. ...\n63 | ... .. C00 | ... .. C00 | ... .. ... | ... .. ...\n";
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(modgen::build_module(text, "sine", bytes, error)) << error;
    timeline::Spectrum spectrum;
    ASSERT_TRUE(timeline::measure_spectrum(bytes, spectrum, error)) << error;
    // A-3 is about 880 Hz: the 800-1600 Hz band holds nearly all of it.
    ASSERT_EQ(spectrum.bands.size(), 7u);
    const timeline::Band& band = spectrum.bands[2];
    EXPECT_EQ(band.low_hz, 800.0);
    const double near = c.left ? band.left_db : band.right_db;
    const double far = c.left ? band.right_db : band.left_db;
    EXPECT_GT(near, -1.5) << "the tone's side holds the band";
    EXPECT_GT(near - far, 6.0) << "the other side has the tone only faintly";
    EXPECT_LT(spectrum.air_db, -30.0) << "a sine has no air";
    EXPECT_GT(spectrum.integrated_lufs, -40.0);
    EXPECT_LT(spectrum.integrated_lufs, 0.0);
    EXPECT_LT(spectrum.true_peak_db, 0.5);
    EXPECT_GT(spectrum.true_peak_db, -20.0);
  }
}

}  // namespace
