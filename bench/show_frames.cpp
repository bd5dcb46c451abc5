// The benchmarks' frames: each scene's, the whole show's, and the peers that
// encode them. See show_frames.h.
#include "bench/show_frames.h"

#include <caca.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "demo/frames.h"
#include "demo/newdemo.h"
#include "demo/scenes.h"
#include "demo/sines.h"
#include "harness/show.h"
#include "platform/ticks.h"
#include "textlib/textlib.h"
#include "tools/capture/music.h"

namespace bench {

namespace terminal = platform::terminal;

namespace {

// The simulated clock counts in microseconds, so MS and S are multiples of that unit and 6 * S is
// 6,000,000.
constexpr std::uint64_t MS = 1000;
constexpr std::uint64_t S = 1000 * MS;

// The cells the scene frames are converted into.
platform::CharInfo scene_cells[platform::SCREEN_CELLS];

}  // namespace

// Scene 1 is bound by 128 steps of 24 ms, 3072 ms, which gives 128 frames. Scene 10 counts
// COUNTER2 in 12 ms steps, so its bound of 900 is 10800 ms and gives 450 frames.
int scene_length(int n) {
  constexpr int FRAME_MS = static_cast<int>(platform::FRAME_MS);
  return newdemo::scene(n).ends == newdemo::SceneEnd::TIMED ? newdemo::timed_ms(n) / FRAME_MS : 250;
}

// The mask comes after the multiplication, so the faster counters wrap earlier than COUNTER: at k
// = 600 COUNTER is 600, COUNTER2 is 1200 & 1023 = 176 and COUNTER4 is 2400 & 1023 = 352.
void set_counters_for_frame(std::uint32_t k) {
  textlib::COUNTER = static_cast<std::uint16_t>(k & 1023);
  textlib::COUNTER2 = static_cast<std::uint16_t>((2 * k) & 1023);
  textlib::COUNTER3 = static_cast<std::uint16_t>((3 * k) & 1023);
  textlib::COUNTER4 = static_cast<std::uint16_t>((4 * k) & 1023);
  textlib::SYNCCOUNTER = static_cast<std::uint16_t>(k & 1023);
}

// Works on what draw_scene left in the buffer and writes through textlib::CI, so both must be in
// place before the call.
void convert_scene(int n) {
  if (newdemo::scene_uses_shades(n)) {
    textlib::convert_160();
  } else {
    textlib::convert_hires();
  }
}

// The returned reference stays valid when other scenes are made later, because a std::map does not
// move its elements on insertion. Making a scene changes textlib's global counters and CI, so
// calls must not overlap with other drawing.
const std::vector<Cells>& scene_frames(int n) {
  static std::map<int, std::vector<Cells>> made;
  auto found = made.find(n);
  if (found != made.end()) return found->second;
  newdemo::INITSINES();
  newdemo::prepare_scene(n);
  // The conversion writes wherever CI points, so it is aimed at scene_cells before the first
  // frame. It still points there after the return.
  textlib::CI = scene_cells;
  std::vector<Cells>& frames = made[n];
  frames.resize(static_cast<std::size_t>(scene_length(n)));
  for (std::size_t k = 0; k < frames.size(); ++k) {
    // The counters come first because the drawing computes its state from them. Each frame is then
    // copied out, since the next conversion reuses scene_cells.
    set_counters_for_frame(static_cast<std::uint32_t>(k));
    newdemo::draw_scene(n);
    convert_scene(n);
    std::memcpy(frames[k].data(), scene_cells, sizeof scene_cells);
  }
  return frames;
}

// With n = 4 the period is 6 and steps 0 to 6 give 0, 1, 2, 3, 2, 1, 0; step 4 is folded back as 6
// - 4 = 2. Fewer than two frames return 0 early, which also keeps the modulo away from a period of
// zero.
std::size_t ping_pong(std::uint64_t s, std::size_t n) {
  if (n < 2) return 0;
  const std::uint64_t period = 2 * (n - 1);
  const std::uint64_t p = s % period;
  return static_cast<std::size_t>(p < n ? p : period - p);
}

// Takes its own copy because nth_element reorders the values. For ten values, q = 0.5 gives
// ceil(5) = 5, then index 4, the fifth smallest. With q = 0 the rank stays 0, the smallest value,
// and a rank past the end is held to the largest.
double percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::size_t rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
  if (rank > 0) --rank;
  if (rank >= values.size()) rank = values.size() - 1;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end());
  return values[rank];
}

// ---- the whole show ---------------------------------------------------------

namespace {

// The module rendered as the built-in player renders it (the capture's
// renderer), for the music's position by time; a module with fewer orders
// than the timeline waits for would never end the show.
bool open_module(capture::ModuleRender& music, const std::string& path, std::string& why) {
  if (!music.open(path, why)) return false;
  constexpr int last_order = newdemo::last_awaited_order();
  // Orders count from 0 and the latest wait is scene 20's for order 22, so at least 23 orders are
  // needed.
  if (music.num_orders() < last_order + 1) {
    why = "the module " + path + " has " + std::to_string(music.num_orders()) +
          " orders, the show waits for order " + std::to_string(last_order);
    return false;
  }
  return true;
}

// Steady music: every order 6 s, 64 rows of 93.75 ms.
fake::Position steady(std::uint64_t t) {
  // At t = 7.5 s this gives order 1 and row 1,500,000 * 64 / 6,000,000 = 16, the position the
  // first sync point waits for. Multiplying before dividing keeps the row from being truncated to
  // 0.
  const std::uint64_t order_us = 6 * S;
  return {static_cast<std::int32_t>(t / order_us), static_cast<std::int32_t>((t % order_us) * 64 / order_us)};
}

// Ends a run whose music does not reach an awaited position, which would otherwise loop on.
constexpr std::uint64_t SHOW_LIMIT_US = 900 * S;

std::string module_path() {
  std::error_code ec;
  // The error_code overloads report failure without throwing, so an unreadable link or a missing
  // file falls through to the bare name, which is looked up in the working folder.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = exe.parent_path() / newdemo::MODULE_NAME;
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
  return newdemo::MODULE_NAME;
}

void run_show(Show& show) {
  capture::ModuleRender music;
  std::string why;
  const std::string path = module_path();
  harness::ShowRun run;
  if (open_module(music, path, why)) {
    show.music = "libopenmpt render of " + path;
    // The callbacks hold references to this function's locals, so they are usable only until it
    // returns; the harness runs the show within that time.
    run.music = [&music](std::uint64_t t) {
      const capture::MusicPosition p = music.position_at(t);
      return fake::Position{p.order, p.row};
    };
  } else {
    show.music = "steady 6 s orders (" + why + ")";
    run.music = steady;
  }
  // Reserving more than the roughly 6000 frames expected avoids moving the 16 KB frames as the
  // vector grows.
  show.frames.reserve(7000);
  int scene = 0;
  std::uint64_t first_frame_us = 0;
  run.on_scene = [&scene](int s) { scene = s; };
  run.on_frame = [&](const platform::CharInfo* cells, std::uint64_t now) {
    // Must be tested before the frame is added: the first frame sets the time base and so gets
    // time 0. The three vectors then grow together, and one index serves them all.
    if (show.frames.empty()) first_frame_us = now;
    show.frames.emplace_back();
    std::memcpy(show.frames.back().data(), cells, sizeof(Cells));
    show.scene.push_back(static_cast<std::uint8_t>(scene));
    show.time_us.push_back(now - first_frame_us);
  };
  run.time_limit_us = SHOW_LIMIT_US;
  run.read_cost_us = 5;
  const harness::ShowResult result = harness::run_show(run);
  // A run that ends early keeps the frames recorded so far and sets error as well. The last test
  // fills in a message only when neither of these did.
  if (result.end == harness::ShowEnd::QUIT) show.error = "the show quit early (a key?)";
  if (result.end == harness::ShowEnd::TIME_LIMIT) show.error = "the show did not end within 900 s of simulated time";
  if (show.frames.empty() && show.error.empty()) show.error = "the show presented no frame";
}

}  // namespace

const Show& whole_show() {
  static Show show;
  static bool ran = false;
  if (!ran) {
    // Set before the run, so a run that fails or throws is not started again by a later call.
    ran = true;
    run_show(show);
  }
  return show;
}

// ---- the peers ----------------------------------------------------------------

namespace {

struct Code {
  char text[24];
  std::uint8_t length;
};

// The SGR code setting both colours, for every attribute, and the UTF-8 of
// every glyph: the naive repaint spends its time writing, not formatting.
struct NaiveTables {
  Code colours[256];
  Code glyph[256];
};

// Digits come out lowest first and are then reversed: 205 is collected as 5, 0, 2. The do loop
// writes one digit for zero. v must be 0 to 9999, and no terminator is written.
std::size_t put_number(char* out, int v) {
  char digits[4];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  for (int i = 0; i < k; ++i) out[i] = digits[k - 1 - i];
  return static_cast<std::size_t>(k);
}

NaiveTables make_naive_tables(terminal::ColourForm form) {
  NaiveTables t{};
  for (int attr = 0; attr < 256; ++attr) {
    Code& c = t.colours[attr];
    std::size_t n = 0;
    auto put = [&](const char* s) {
      const std::size_t len = std::strlen(s);
      std::memcpy(c.text + n, s, len);
      n += len;
    };
    auto colour = [&](const char* prefix, int index) {
      put(prefix);
      if (form == terminal::ColourForm::palette256) {
        put("5;");
        n += put_number(c.text + n, terminal::PALETTE256_ENTRY[index]);
      } else {
        const platform::Rgb rgb = platform::PALETTE[index];
        put("2;");
        n += put_number(c.text + n, rgb.r);
        put(";");
        n += put_number(c.text + n, rgb.g);
        put(";");
        n += put_number(c.text + n, rgb.b);
      }
    };
    put("\x1b[");
    // The low four bits are the foreground and the high four the background: attribute 0x1E takes
    // entries 14 and 1.
    colour("38;", attr & 15);
    put(";");
    colour("48;", attr >> 4);
    put("m");
    c.length = static_cast<std::uint8_t>(n);
  }
  for (int ch = 0; ch < 256; ++ch) {
    const std::string_view utf8 = terminal::glyph_utf8(static_cast<std::uint8_t>(ch));
    Code& g = t.glyph[ch];
    std::memcpy(g.text, utf8.data(), utf8.size());
    g.length = static_cast<std::uint8_t>(utf8.size());
  }
  return t;
}

// Made on first use: the encoder's tables they are built from live in another
// file, whose static initialisation need not have run before this one's.
const NaiveTables& naive_tables(terminal::ColourForm form) {
  // Both tables are built on the first call whichever form is asked for, so that call is the slow
  // one. A form other than palette256 gets the direct table.
  static const NaiveTables direct = make_naive_tables(terminal::ColourForm::direct);
  static const NaiveTables palette256 = make_naive_tables(terminal::ColourForm::palette256);
  return form == terminal::ColourForm::palette256 ? palette256 : direct;
}

// caca's colour constants for the console colours, by name; caca counts them
// in the console's own order (bit 0 blue) and turns them into ANSI numbers
// itself when it exports.
constexpr std::uint8_t CACA_COLOUR[16] = {
    CACA_BLACK,    CACA_BLUE,      CACA_GREEN,     CACA_CYAN,
    CACA_RED,      CACA_MAGENTA,   CACA_BROWN,     CACA_LIGHTGRAY,
    CACA_DARKGRAY, CACA_LIGHTBLUE, CACA_LIGHTGREEN, CACA_LIGHTCYAN,
    CACA_LIGHTRED, CACA_LIGHTMAGENTA, CACA_YELLOW, CACA_WHITE,
};

}  // namespace

// Keeps no memory of the previous frame, so equal cells cost the same bytes again. Writes are not
// checked against the end of out; the caller provides NAIVE_CAPACITY bytes.
std::size_t naive_repaint(const platform::CharInfo* cells, terminal::ColourForm form, char* out) {
  const NaiveTables& t = naive_tables(form);
  std::size_t n = 0;
  for (int r = 0; r < platform::SCREEN_ROWS; ++r) {
    // Terminal rows and columns count from 1, so row 0 is addressed as 1;1. Placing the cursor for
    // each row avoids relying on the terminal to wrap.
    out[n++] = '\x1b';
    out[n++] = '[';
    n += put_number(out + n, r + 1);
    out[n++] = ';';
    out[n++] = '1';
    out[n++] = 'H';
    const platform::CharInfo* row = cells + r * platform::SCREEN_COLS;
    for (int c = 0; c < platform::SCREEN_COLS; ++c) {
      // The mask keeps the index within the 256 entries whatever higher bits attr holds.
      const Code& colours = t.colours[row[c].attr & 0xFF];
      std::memcpy(out + n, colours.text, colours.length);
      n += colours.length;
      const Code& glyph = t.glyph[row[c].ch];
      std::memcpy(out + n, glyph.text, glyph.length);
      n += glyph.length;
    }
  }
  return n;
}

// Creation may fail and leave a null canvas; fill then does nothing and export_utf8 returns 0.
CacaPeer::CacaPeer() : canvas_(caca_create_canvas(platform::SCREEN_COLS, platform::SCREEN_ROWS)) {}

CacaPeer::~CacaPeer() {
  if (canvas_ != nullptr) caca_free_canvas(canvas_);
}

void CacaPeer::fill(const platform::CharInfo* cells) {
  if (canvas_ == nullptr) return;
  for (int r = 0; r < platform::SCREEN_ROWS; ++r) {
    for (int c = 0; c < platform::SCREEN_COLS; ++c) {
      const platform::CharInfo cell = cells[r * platform::SCREEN_COLS + c];
      // Must precede caca_put_char, which stores the canvas's current colours with the character.
      caca_set_color_ansi(canvas_, CACA_COLOUR[cell.attr & 15], CACA_COLOUR[(cell.attr >> 4) & 15]);
      caca_put_char(canvas_, c, r, platform::CP437_UNICODE[cell.ch]);
    }
  }
}

std::size_t CacaPeer::export_utf8() {
  if (canvas_ == nullptr) return 0;
  std::size_t bytes = 0;
  void* data = caca_export_canvas_to_memory(canvas_, "utf8", &bytes);
  if (data == nullptr) return 0;
  // libcaca allocates the export and hands it to the caller, so it is freed here; only its size is
  // kept.
  std::free(data);
  return bytes;
}

}  // namespace bench
