// slowlink_terminal: the terminal at the far end of the slow link (libvterm,
// which answers requests through its output callback), the numbered show's
// numbers read from its screen, and the figures. See slowlink.cpp.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "tests/e2e/slow_link/slowlink.h"
#include "tests/support/vga_colours.h"

namespace slowlink {

namespace {

// Answer bytes are counted even when answering is switched off, so answer_bytes tells what this
// terminal would have sent; only with t.answer set are they queued in answers.
void on_output(const char* s, size_t len, void* user) {
  auto* t = static_cast<Terminal*>(user);
  t->answer_bytes += len;
  if (t->answer) t->answers.append(s, len);
}

// The console colour 0..15 a one-colour cell shows, in whichever form the
// encoder wrote it (24-bit, a 256-colour entry exactly or nearest, one of
// the 16); -1 when the cell shows no one console colour.
int console_colour(const VTermScreenCell& cell) {
  const std::uint32_t ch = cell.chars[0];
  VTermColor c;
  // An empty cell, a space and a no-break space show only the background, a full block only the
  // foreground; reverse video swaps which of the two fields holds it.
  if (ch == 0 || ch == ' ' || ch == 0xA0) {
    c = cell.attrs.reverse ? cell.fg : cell.bg;
  } else if (ch == 0x2588) {
    c = cell.attrs.reverse ? cell.bg : cell.fg;
  } else {
    return -1;
  }
  // A default colour has no fixed place among the sixteen, so a cell left in the default
  // background reads as no digit.
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_RGB(&c)) {
    const std::uint32_t rgb = static_cast<std::uint32_t>(c.rgb.red) << 16 | c.rgb.green << 8 | c.rgb.blue;
    for (int i = 0; i < 16; ++i)
      if (vga::RGB[i] == rgb) return i;
    return -1;
  }
  const int idx = c.indexed.idx;
  if (idx < 16) {
    // ANSI order: bit 0 red, bit 2 blue.
    constexpr int FROM_ANSI[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // The two orders swap red and blue: index 1, red in ANSI order, gives 4, and index 3 gives 6.
    return FROM_ANSI[idx];
  }
  // An exact RGB match over all sixteen colours comes first; only then is the index looked up in
  // ENTRY256, for colours the palette can only come near.
  for (int i = 0; i < 16; ++i)
    if (static_cast<std::uint32_t>(vga::xterm256_rgb(idx)) == vga::RGB[i]) return i;
  for (int i = 0; i < 16; ++i)
    if (vga::ENTRY256[i] == idx) return i;
  return -1;
}

// The number the screen shows now (slowlink_show's top-left cells), or false
// when they hold none (not drawn, or drawn in part).
bool read_number(const Terminal& t, std::uint32_t& number) {
  std::uint32_t n = 0;
  for (int i = 0; i < 8; ++i) {
    VTermScreenCell a{}, b{};
    vterm_screen_get_cell(t.screen, VTermPos{t.top, t.left + i * t.cell_width}, &a);
    vterm_screen_get_cell(t.screen, VTermPos{t.top, t.left + (8 + i) * t.cell_width}, &b);
    const int d = console_colour(a), e = console_colour(b);
    // A digit and its complement must add up to 15. With an old 3 still on screen beside the new
    // complement 11 the sum is 14, and the whole number is refused.
    if (d < 0 || e < 0 || d + e != 15) return false;
    n = n << 4 | static_cast<std::uint32_t>(d);
  }
  // Set only once all eight pairs have passed, so the caller's value is untouched on false.
  number = n;
  return true;
}

}  // namespace

// libvterm keeps the addresses of t and t.callbacks, so t must stay where it is, neither moved nor
// destroyed, for as long as vt is in use.
void terminal_init(Terminal& t, const Options& o) {
  t.vt = vterm_new(o.rows, o.cols);
  vterm_set_utf8(t.vt, 1);
  t.screen = vterm_obtain_screen(t.vt);
  vterm_screen_set_callbacks(t.screen, &t.callbacks, &t);
  vterm_screen_enable_altscreen(t.screen, 1);
  vterm_screen_reset(t.screen, 1);
  vterm_output_set_callback(t.vt, on_output, &t);
  t.answer = o.answer;
  t.numbered = !o.record.empty();
  // Where the picture sits: centred, each cell two columns wide from 160
  // columns on.
  t.cell_width = o.cols >= 160 ? 2 : 1;
  // With 200 columns a cell is two wide and left is (200 - 160) / 2 = 20; with 132 it is one wide
  // and left is 26. A terminal smaller than the picture gets 0, the picture then starting at the
  // edge.
  t.left = o.cols >= 80 * t.cell_width ? (o.cols - 80 * t.cell_width) / 2 : 0;
  t.top = o.rows >= 50 ? (o.rows - 50) / 2 : 0;
}

// Scans each byte for the sequences of interest, but hands the bytes to libvterm in pieces cut at
// frame ends, so that read_number sees the screen exactly as that frame left it. All marks from
// one call carry the same time, now.
void terminal_feed(Terminal& t, const char* data, std::size_t size, std::int64_t now) {
  t.delivered += size;
  std::size_t fed = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (t.status.step(c)) {
      t.status_times.push_back(now);
      // The offset counts the stream's bytes up to and including this one. delivered already
      // contains this chunk: with 1000 bytes before it, size 200 and i = 49, it is 1200 - 200 + 49
      // + 1 = 1050.
      t.requests.push_back({now, t.delivered - size + i + 1, -1});
    }
    if (t.attributes.step(c)) {
      ++t.da_requests;
      t.requests.push_back({now, t.delivered - size + i + 1, -1});
    }
    if (t.sync_begin.step(c)) t.in_frame = true;
    // Only the first leaving of the alternate screen is kept; a negative giveback_t means it has
    // not happened yet.
    if (t.leave_screen.step(c) && t.giveback_t < 0) t.giveback_t = now;
    // An end without a begin before it is no frame. in_frame lives in t, so a frame may span
    // several calls.
    if (t.sync_end.step(c) && t.in_frame) {
      t.in_frame = false;
      // This must come before read_number, which otherwise would read the previous frame's
      // picture.
      vterm_input_write(t.vt, data + fed, i + 1 - fed);
      fed = i + 1;
      t.frame_ends.push_back({now, t.delivered - size + fed, -1});
      std::uint32_t n = 0;
      // A frame end that shows the same number again, or none readable, adds no arrival, and its
      // mark keeps number -1.
      if (t.numbered && read_number(t, n) && n != t.shown) {
        t.shown = n;
        t.arrivals.push_back({n, now});
        t.frame_ends.back().number = n;
      }
    }
  }
  // The rest of the chunk, often the start of the next frame, goes in now, since data is not kept
  // between calls.
  if (fed < size) vterm_input_write(t.vt, data + fed, size - fed);
}


namespace {

// An answer a terminal gives: CSI digits n, CSI ? ... c, CSI digits ; digits R.
bool holds_answer(const std::string& s) {
  for (std::size_t i = 0; i + 2 < s.size(); ++i) {
    if (s[i] != '\x1b' || s[i + 1] != '[') continue;
    std::size_t j = i + 2;
    if (j < s.size() && s[j] == '?') {
      while (++j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) {
      }
      if (j < s.size() && s[j] == 'c') return true;
      continue;
    }
    while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) ++j;
    // At least one digit or semicolon must stand before the final letter: CSI 0 n and CSI 12;40 R
    // count, a bare CSI R does not.
    if (j < s.size() && j > i + 2 && (s[j] == 'n' || s[j] == 'R')) return true;
  }
  return false;
}

// The result is printable ASCII without raw quotes or backslashes, so it fits between quotes on
// one line: a newline becomes \x0a, a quote \x22. Going through unsigned char keeps bytes from
// 0x80 up at two hex digits.
std::string escaped(const std::string& s) {
  std::string e;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '\x1b') {
      e += "\\e";
    } else if (u < 0x20 || u >= 0x7F || c == '\\' || c == '"') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      e += hex;
    } else {
      e += c;
    }
  }
  return e;
}


struct Figures {
  std::vector<std::string> lines;
  void add(const char* key, const std::string& value) { lines.push_back(std::string(key) + "=" + value); }
  void add(const char* key, double v, const char* format = "%.3f") {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    add(key, std::string(buf));
  }
  // Whole numbers need their own method: passed to add they would convert to double and print with
  // three decimals.
  void add_int(const char* key, long long v) { add(key, std::to_string(v)); }
  void none(const char* key) { add(key, std::string("none")); }
};

// Picks the nearest rank, without interpolating, from a sorted copy. Of ten values, q = 0.5 gives
// index 5 (4.5 + 0.5) and q = 0.95 index 9 (8.55 + 0.5, cut down).
double quantile(std::vector<double> v, double q) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

std::vector<std::int64_t> read_record(const std::string& path) {
  std::vector<std::int64_t> made;
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return made;
  long n = 0;
  long long t = 0;
  while (std::fscanf(f, "%ld %lld", &n, &t) == 2) {
    // The vector is indexed by frame number; numbers skipped in the file stay -1, which figures
    // takes as not made. A file that cannot be opened gives an empty vector.
    if (n >= 0 && static_cast<std::size_t>(n) >= made.size()) made.resize(static_cast<std::size_t>(n) + 1, -1);
    if (n >= 0) made[static_cast<std::size_t>(n)] = t;
  }
  std::fclose(f);
  return made;
}

// The range is half open, so adjoining ranges count a time on their border once.
int count_in(const std::vector<std::int64_t>& times, std::int64_t from, std::int64_t to) {
  int n = 0;
  for (const std::int64_t t : times) n += t >= from && t < to;
  return n;
}

void figures(const Options& o, const Terminal& t, const Run& r) {
  const std::int64_t start = r.start, end_of_show = r.end_of_show;
  Figures f;
  f.add("link", o.relay ? "relay" : "pty");
  if (o.rate > 0) {
    f.add("rate_kib", o.rate / 1024, "%g");
  } else {
    f.add("rate_kib", "unlimited");
  }
  if (o.relay) {
    f.add_int("window_bytes", static_cast<long long>(o.window));
    f.add("latency_ms", o.latency_s * 1000, "%g");
  }
  f.add_int("answer", o.answer);
  if (o.answer && o.answer_delay_s > 0) f.add("answer_delay_ms", o.answer_delay_s * 1000, "%g");
  // The rates, ages and frame counts below cover only from up to end_of_show; from_s leaves out
  // the beginning. An empty window gives span 0, and the rates then print as 0 instead of dividing
  // by it.
  const std::int64_t from = start + seconds_ns(o.from_s);
  const double span = std::max(0.0, static_cast<double>(end_of_show - from) / 1e9);
  f.add("window_s", span);
  std::vector<std::int64_t> ends;
  std::uint64_t frame_bytes = 0;
  for (std::size_t i = 0; i < t.frame_ends.size(); ++i) {
    ends.push_back(t.frame_ends[i].t);
    // A frame's size is the distance between two frame ends, so the first one, having no
    // predecessor, adds no bytes. Ends at 5000 and 11000 make 6000.
    if (i > 0 && t.frame_ends[i].t >= from && t.frame_ends[i].t < end_of_show)
      frame_bytes += t.frame_ends[i].offset - t.frame_ends[i - 1].offset;
  }
  const int frames = count_in(ends, from, end_of_show);
  f.add_int("frames", frames);
  f.add("frames_per_s", span > 0 ? frames / span : 0, "%.2f");
  f.add("frame_bytes_mean", frames > 0 ? static_cast<double>(frame_bytes) / frames : 0, "%.0f");
  // This total covers the whole run, as da_requests does; status_per_s counts only the window.
  f.add_int("status_requests", static_cast<long long>(t.status_times.size()));
  f.add("status_per_s", span > 0 ? count_in(t.status_times, from, end_of_show) / span : 0, "%.2f");
  f.add_int("da_requests", t.da_requests);
  if (t.numbered) {
    const std::vector<std::int64_t> made = read_record(o.record);
    std::vector<double> ages;
    std::vector<bool> seen(made.size(), false);
    int pictures = 0;
    for (const Arrival& a : t.arrivals) {
      if (a.number >= made.size() || made[a.number] < 0) continue;
      // Marked before the window test, so a frame made inside the window that arrives after its
      // end is not counted as dropped.
      seen[a.number] = true;
      if (a.t < from || a.t >= end_of_show) continue;
      ++pictures;
      ages.push_back(static_cast<double>(a.t - made[a.number]) / 1e9);
    }
    int made_in = 0, dropped = 0;
    for (std::size_t n = 0; n < made.size(); ++n) {
      if (made[n] < from || made[n] >= end_of_show) continue;
      ++made_in;
      dropped += !seen[n];
    }
    f.add_int("pictures", pictures);
    f.add("pictures_per_s", span > 0 ? pictures / span : 0, "%.2f");
    if (ages.empty()) {
      f.none("age_median_s");
      f.none("age_p95_s");
      f.none("age_max_s");
    } else {
      f.add("age_median_s", quantile(ages, 0.5));
      f.add("age_p95_s", quantile(ages, 0.95));
      f.add("age_max_s", quantile(ages, 1.0));
    }
    f.add_int("frames_made", made_in);
    f.add_int("frames_dropped", dropped);
  }
  if (r.key_reached >= 0 && r.exited >= 0) {
    f.add("key_to_exit_s", static_cast<double>(r.exited - r.key_reached) / 1e9);
  } else {
    f.none("key_to_exit_s");
  }
  // Negative when the leave sequence was delivered before the exit.
  if (t.giveback_t >= 0 && r.exited >= 0) {
    f.add("exit_to_giveback_s", static_cast<double>(t.giveback_t - r.exited) / 1e9);
  } else {
    f.none("exit_to_giveback_s");
  }
  f.add_int("shell_bytes", static_cast<long long>(r.shell.size()));
  f.add("shell_input", "\"" + escaped(r.shell) + "\"");
  f.add_int("shell_answer", holds_answer(r.shell));
  f.add_int("bytes_delivered", static_cast<long long>(t.delivered));
  f.add_int("answer_bytes", static_cast<long long>(t.answer_bytes));
  f.add_int("exit_code", r.exit_code);
  f.add_int("timed_out", r.timed_out);
  if (o.series) {
    std::string s;
    const std::int64_t last = ends.empty() ? start : ends.back();
    // One count for each second from start, whatever from_s says, through the second holding the
    // last frame end: ends at 0.2, 0.9 and 2.1 s give 2,0,1.
    for (std::int64_t a = start; a <= last; a += SECOND) {
      if (!s.empty()) s += ',';
      s += std::to_string(count_in(ends, a, a + SECOND));
    }
    f.add("series", s);
  }
  std::string text;
  for (std::size_t i = 0; i < f.lines.size(); ++i) text += f.lines[i] + (o.one_line && i + 1 < f.lines.size() ? " " : "\n");
  if (o.one_line) text += "\n";
  std::fputs(text.c_str(), stdout);
  if (!o.out.empty()) {
    // Appends, so the figures of several runs gather in one file; the trace file is overwritten
    // instead.
    if (FILE* out = std::fopen(o.out.c_str(), "a")) {
      std::fputs(text.c_str(), out);
      std::fclose(out);
    }
  }
}

// --trace: every frame end, with the numbered show's frame shown there.
void write_trace(const Options& o, const Terminal& t, std::int64_t start) {
  FILE* f = std::fopen(o.trace.c_str(), "w");
  if (f == nullptr) return;
  const std::vector<std::int64_t> made = t.numbered ? read_record(o.record) : std::vector<std::int64_t>{};
  // All requests come before all frames, so the trace as a whole is not in time order. Times are
  // seconds since start.
  for (const Mark& e : t.requests)
    std::fprintf(f, "request %.4f %llu\n", static_cast<double>(e.t - start) / 1e9, static_cast<unsigned long long>(e.offset));
  for (const Mark& e : t.frame_ends) {
    const bool known = e.number >= 0 && static_cast<std::size_t>(e.number) < made.size();
    std::fprintf(f, "frame %.4f %llu %lld %.4f\n", static_cast<double>(e.t - start) / 1e9,
                 static_cast<unsigned long long>(e.offset), e.number,
                 known ? static_cast<double>(made[static_cast<std::size_t>(e.number)] - start) / 1e9 : -1.0);
  }
  std::fclose(f);
}

}  // namespace

// Call it only once the show has written its record: both figures and write_trace read that file.
void report(const Options& o, const Terminal& t, const Run& r) {
  figures(o, t, r);
  if (!o.trace.empty()) write_trace(o, t, r.start);
}

}  // namespace slowlink
