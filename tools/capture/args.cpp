// The command line: every value is checked before anything is drawn.
#include "tools/capture/args.h"

#include <cstdint>

namespace capture {

namespace {

// A decimal number without sign, at most max; false for anything else.
bool parse_number(const std::string& s, std::uint32_t max, std::uint32_t& value) {
  // Nine digits give at most 999999999, which fits in 32 bits, so the sum below cannot overflow.
  // Leading zeros count towards the length: "007" is 7, but "0000000007" is refused.
  if (s.empty() || s.size() > 9) return false;
  std::uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  // The result is stored only past this check, so a refused string leaves the caller's value as it
  // was.
  if (v > max) return false;
  value = v;
  return true;
}

// Splits at the commas in one pass and needs exactly five parts. The fields are filled as the
// parts are read, so on false the first ones may already hold new values.
bool parse_counters(const std::string& s, Counters& counters) {
  std::uint16_t* const fields[5] = {&counters.counter, &counters.counter2, &counters.counter3,
                                    &counters.counter4, &counters.sync};
  std::size_t start = 0;
  for (int i = 0; i < 5; ++i) {
    const std::size_t comma = s.find(',', start);
    const bool last = i == 4;
    // Parts 0 to 3 must have a comma after them and part 4 must not. "1,2,3,4" fails at i = 3,
    // where no comma is left, and "1,2,3,4,5,6" at i = 4, where one still is.
    if (last != (comma == std::string::npos)) return false;
    const std::string part = s.substr(start, last ? std::string::npos : comma - start);
    std::uint32_t v = 0;
    // An empty part, as in "1,,3,4,5", or a blank after a comma fails here. The bound of 1023 also
    // keeps the cast to 16 bits from losing anything.
    if (!parse_number(part, 1023, v)) return false;
    *fields[i] = static_cast<std::uint16_t>(v);
    // After the last part comma is npos and this wraps to 0, but the loop ends there and start is
    // not read again.
    start = comma + 1;
  }
  return true;
}

}  // namespace

// The limits in this text are typed by hand and repeat those that parse_counters and
// parse_arguments check, such as 1023 and 22, so a changed limit has to be changed in both.
const char* usage() {
  return "usage: quorvanel-capture --scene N --counters C,C2,C3,C4,S [--pixels FILE] [--cells FILE]\n"
         "                         [--png FILE] [--font FILE|none]\n"
         "       quorvanel-capture --show DIR [--module FILE] [--no-video] [--ffmpeg PROGRAM]\n"
         "                         [--quiet] [--jobs N] [--max-seconds S] [--font FILE|none]\n"
         "       quorvanel-capture --help | --version\n"
         "\n"
         "--scene N          one frame of scene N (1 to 22), drawn with the time counters,\n"
         "                   into at least one of the three files below\n"
         "--counters ...     COUNTER,COUNTER2,COUNTER3,COUNTER4,SYNCCOUNTER, each 0 to 1023\n"
         "--pixels FILE      the pixel buffer, 16000 bytes (160 x 100, row by row)\n"
         "--cells FILE       the 80 x 50 cells, 4000 pairs of bytes (character, attribute)\n"
         "--png FILE         the picture as a terminal shows it (640 x 800)\n"
         "--show DIR         the whole show: every frame as a PNG, sound.wav, scenes.txt,\n"
         "                   frames.txt and, when ffmpeg is installed, show.mp4\n"
         "--module FILE      the music (default quorvanel.mod in the working folder, or\n"
         "                   beside this program)\n"
         "--no-video         no show.mp4, even with ffmpeg\n"
         "--ffmpeg PROGRAM   the ffmpeg to use (default: the one in PATH)\n"
         "--quiet            no progress bar\n"
         "--jobs N           threads writing PNG files (default: one per core, at most 8)\n"
         "--max-seconds S    give up when the show runs longer (default: from the module)\n"
         "--font FILE|none   the console font for characters other than blocks and shades\n"
         "                   (default: an installed 8 x 16 console font; none: a box outline)\n"
         "--help, -h         this text;  --version  the version\n"
         "\n"
         "The counters are the show's clocks: the milliseconds since the scene's start\n"
         "divided by 24 (COUNTER), 12 (COUNTER2), 8 (COUNTER3) and 6 (COUNTER4), and since\n"
         "the latest sync by 24 (SYNCCOUNTER), each kept to its low 10 bits, so 0 to 1023\n"
         "and wrapping. T ms into a scene that starts them all they read T/24, T/12, T/8,\n"
         "T/6, T/24: one second in, 41,83,125,166,41. Any values draw a frame; the show\n"
         "itself reaches these, its timed scenes ending when the counter gets past them:\n"
         "  SYNCCOUNTER 0-127 in scenes 1 and 12, 0-63 in 5 and 9, 0-59 in 6 and 8,\n"
         "  0-124 in 14, 0-103 in 16, 0-159 in 18, 0-99 in 19, 0-100 in 21;\n"
         "  COUNTER2 0-899 in scene 10;  COUNTER 0-63 in scene 22.\n"
         "Scenes 2-4, 7, 11, 13, 15, 17 and 20 last until the music reaches an order; the\n"
         "counters run on into them from the scene before (COUNTER to COUNTER4 run on\n"
         "from scene 14 through 18, and from 19 through 21).\n"
         "\n"
         "Exit status: 0 done, 1 a file could not be read or written, 2 a wrong command.\n";
}

// QUORVANEL_VERSION has to be a string literal, since it is joined to its neighbours at compile
// time.
const char* version_line() { return "quorvanel-capture " QUORVANEL_VERSION "\n"; }

// The loop checks each option by itself and notes which kinds were given; the tests after it
// decide whether they make a command together. A bad value is therefore reported before a bad
// combination. An option given twice keeps its last value.
bool parse_arguments(const std::vector<std::string>& args, Arguments& out, std::string& error) {
  // Starting from the defaults drops whatever out held before, so a field still at its default
  // tells the caller that the option was not given.
  out = Arguments{};
  bool have_scene = false, have_counters = false, have_show = false;
  bool frame_only = false, show_only = false;
  std::string frame_option, show_option;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help and version end the parsing at once: what follows them is not checked, but a mistake
    // before them is still reported.
    if (a == "--help" || a == "-h") {
      out.mode = Arguments::Mode::help;
      return true;
    }
    if (a == "--version") {
      out.mode = Arguments::Mode::version;
      return true;
    }
    // An option whose branch below reads value has to be listed here. Left out, it would see an
    // empty value, and its argument would be taken for the next option.
    const bool takes_value = a == "--scene" || a == "--counters" || a == "--pixels" ||
                             a == "--cells" || a == "--png" || a == "--show" || a == "--module" ||
                             a == "--ffmpeg" || a == "--jobs" || a == "--max-seconds" ||
                             a == "--font";
    std::string value;
    if (takes_value) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like, so "--png --quiet" names a file
      // "--quiet". Moving i on keeps the loop from reading the value as an option.
      value = args[++i];
      // In Arguments an empty string means "not given", so an empty value would pass for a missing
      // option.
      if (value.empty()) {
        error = a + " needs a value, not an empty one";
        return false;
      }
    }
    std::uint32_t n = 0;
    if (a == "--scene") {
      // The range test sets the real limit: "0" parses and is stopped by n < 1, "23" by n > 22,
      // while "x" fails in parse_number. capture_frame relies on this range.
      if (!parse_number(value, 1000000, n) || n < 1 || n > 22) {
        error = "--scene needs a scene number from 1 to 22, not \"" + value + "\"";
        return false;
      }
      out.scene = static_cast<int>(n);
      have_scene = true;
    } else if (a == "--counters") {
      if (!parse_counters(value, out.counters)) {
        error = "--counters needs five numbers from 0 to 1023 separated by commas "
                "(COUNTER,COUNTER2,COUNTER3,COUNTER4,SYNCCOUNTER), not \"" + value + "\"";
        return false;
      }
      have_counters = true;
    } else if (a == "--pixels" || a == "--cells" || a == "--png") {
      (a == "--pixels" ? out.pixels : a == "--cells" ? out.cells : out.png) = value;
      frame_only = true;
      // With several file options the last one is remembered, and that is the one a message about
      // a wrong combination names.
      frame_option = a;
    } else if (a == "--show") {
      out.dir = value;
      have_show = true;
    } else if (a == "--module") {
      out.module = value;
      show_only = true;
      show_option = a;
    } else if (a == "--ffmpeg") {
      out.ffmpeg = value;
      show_only = true;
      show_option = a;
    } else if (a == "--jobs") {
      // Zero is refused, so 0 in out.jobs can only mean that the option was not given.
      if (!parse_number(value, 256, n) || n < 1) {
        error = "--jobs needs a number from 1 to 256, not \"" + value + "\"";
        return false;
      }
      out.jobs = static_cast<int>(n);
      show_only = true;
      show_option = a;
    } else if (a == "--max-seconds") {
      if (!parse_number(value, 86400, n) || n < 1) {
        error = "--max-seconds needs a whole number of seconds from 1 to 86400, not \"" + value + "\"";
        return false;
      }
      out.max_seconds = n;
      show_only = true;
      show_option = a;
    } else if (a == "--no-video" || a == "--quiet") {
      (a == "--no-video" ? out.video : out.progress) = false;
      show_only = true;
      show_option = a;
    } else if (a == "--font") {
      // The font serves both commands, so neither frame_only nor show_only is set. Given alone, it
      // ends at the last message below.
      out.font = value;
    } else {
      error = "unknown argument \"" + a + "\"";
      return false;
    }
  }
  if (have_scene && have_show) {
    error = "--scene and --show cannot be used together";
    return false;
  }
  // The options of a single frame are refused here rather than ignored, so that a mixed command
  // does not start a whole show.
  if (have_show) {
    if (frame_only) {
      error = frame_option + " goes with --scene, not with --show";
      return false;
    }
    if (have_counters) {
      error = "--counters goes with --scene, not with --show";
      return false;
    }
    out.mode = Arguments::Mode::show;
    return true;
  }
  // Any one option of the frame command leads here, so "--png a.png" alone is told that --scene is
  // missing, not that there is nothing to do.
  if (have_scene || have_counters || frame_only) {
    if (show_only) {
      error = show_option + " goes with --show, not with --scene";
      return false;
    }
    if (!have_scene) {
      error = "--scene N is missing (the scene to draw, 1 to 22)";
      return false;
    }
    if (!have_counters) {
      error = "--counters C,C2,C3,C4,S is missing (the five time counters, 0 to 1023)";
      return false;
    }
    // Without an output file the frame would be drawn and then lost.
    if (!frame_only) {
      error = "nothing to write: give --png FILE, --pixels FILE or --cells FILE";
      return false;
    }
    out.mode = Arguments::Mode::frame;
    return true;
  }
  // Reached when options of the show were given, but neither --show nor anything of the frame
  // command.
  if (show_only) {
    error = show_option + " goes with --show DIR";
    return false;
  }
  error = "nothing to do: give --scene N --counters ... or --show DIR";
  return false;
}

}  // namespace capture
