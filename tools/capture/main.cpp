// quorvanel-capture: what the show draws, as files, without a terminal or a
// sound device. One frame of a scene from given time counters, or the whole
// show on a simulated clock with the module rendered offline.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "textlib/textlib.h"
#include "tools/capture/args.h"
#include "tools/capture/frame.h"
#include "tools/capture/render.h"
#include "tools/capture/show.h"

namespace {

namespace fs = std::filesystem;

// Returns the exit status for a failed run, so callers can write "return fail(...)". Wrong
// commands do not come through here: main reports those with status 2.
int fail(const std::string& message) {
  std::fprintf(stderr, "quorvanel-capture: %s\n", message.c_str());
  return 1;
}

// The font for the characters that are not drawn by hand: the one named, an
// installed one, or none (a box outline).
bool choose_font(const std::string& name, capture::Font& font, const capture::Font*& chosen,
                 std::string& error) {
  // A null chosen stands for the box outline. Otherwise it points at the caller's font, which must
  // live as long as chosen is used.
  chosen = nullptr;
  if (name == "none") return true;
  if (!name.empty()) {
    // A font asked for by name must load, or the run fails. Finding no installed font further down
    // is no error, and chosen just stays null.
    if (!capture::load_console_font(name, font, error)) return false;
    chosen = &font;
    return true;
  }
  if (capture::find_console_font(font)) chosen = &font;
  return true;
}

// quorvanel.mod in the working folder, else beside the program.
std::string find_module() {
  const std::string name = "quorvanel.mod";
  std::error_code ec;
  // The error_code forms are used so that a missing file or an unreadable link moves the search on
  // instead of throwing.
  if (fs::is_regular_file(name, ec)) return name;
  // On Linux this link leads to the running program, wherever it was started from.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path beside = exe.parent_path() / name;
    if (fs::is_regular_file(beside, ec)) return beside.string();
  }
  // The empty string means not found; run_show turns it into a message.
  return "";
}

int run_frame(const capture::Arguments& args) {
  // Static, because textlib::CI still points at these cells after capture_frame and so after this
  // function returns.
  static platform::CharInfo cells[platform::SCREEN_CELLS];
  capture::capture_frame(args.scene, args.counters, cells);
  std::string error;
  // The pixels come straight from the buffer that capture_frame has just drawn into, so this has
  // to follow that call. The files are written one after another, and a failure leaves the earlier
  // ones in place.
  if (!args.pixels.empty() &&
      !capture::write_file(args.pixels, textlib::SCRBUFF, textlib::BUFF_SIZE, error)) {
    return fail(error);
  }
  if (!args.cells.empty()) {
    // Two bytes for each cell, character first: cell 3 goes to bytes 6 and 7.
    std::vector<std::uint8_t> pairs(2 * platform::SCREEN_CELLS);
    for (int i = 0; i < platform::SCREEN_CELLS; ++i) {
      pairs[2 * i] = cells[i].ch;
      pairs[2 * i + 1] = static_cast<std::uint8_t>(cells[i].attr);
    }
    if (!capture::write_file(args.cells, pairs.data(), pairs.size(), error)) return fail(error);
  }
  if (!args.png.empty()) {
    static capture::Font font;
    const capture::Font* chosen = nullptr;
    // The font is looked for only when a picture is wanted, so a bad --font does not stop --pixels
    // or --cells.
    if (!choose_font(args.font, font, chosen, error)) return fail(error);
    std::vector<std::uint8_t> picture(capture::PICTURE_SIZE);
    capture::render_cells(cells, chosen, picture.data());
    if (!capture::write_png(args.png, picture.data(), capture::PICTURE_WIDTH,
                            capture::PICTURE_HEIGHT, error)) {
      return fail(error);
    }
  }
  return 0;
}

int run_show(const capture::Arguments& args) {
  capture::ShowOptions options;
  options.dir = args.dir;
  // A module given by name is used as it is, with no search elsewhere.
  options.module = args.module.empty() ? find_module() : args.module;
  if (options.module.empty()) {
    return fail("cannot find quorvanel.mod in the working folder or beside the program; "
                "give --module FILE");
  }
  options.video = args.video;
  options.ffmpeg = args.ffmpeg;
  options.progress = args.progress;
  options.jobs = args.jobs;
  options.max_seconds = args.max_seconds;
  static capture::Font font;
  std::string error;
  // Sets options.font directly. It may point at the static font above, so this must come before
  // capture_show reads the options.
  if (!choose_font(args.font, font, options.font, error)) return fail(error);
  capture::ShowSummary summary;
  if (!capture::capture_show(options, summary, error)) return fail(error);
  // --quiet clears progress, which silences this summary as well as the bar; errors are still
  // printed.
  if (args.progress) {
    std::fprintf(stderr, "capture: %llu frames, %.3f s, in %s%s%s\n",
                 static_cast<unsigned long long>(summary.frames),
                 static_cast<double>(summary.length_us) / 1e6, args.dir.c_str(),
                 summary.video_written ? ", with show.mp4" : "",
                 summary.video_note.empty() ? "" : ("; " + summary.video_note).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Leaves out the program's name, as parse_arguments expects.
  const std::vector<std::string> list(argv + 1, argv + argc);
  capture::Arguments args;
  std::string error;
  // On false args may be half filled, so it is not used and the run ends with the status for a
  // wrong command.
  if (!capture::parse_arguments(list, args, error)) {
    std::fprintf(stderr, "quorvanel-capture: %s\n(quorvanel-capture --help shows the usage)\n",
                 error.c_str());
    return 2;
  }
  try {
    // Each mode returns from its own case. A new mode without one would fall through to the last
    // line and exit with 0, having done nothing.
    switch (args.mode) {
      case capture::Arguments::Mode::help:
        std::fputs(capture::usage(), stdout);
        return 0;
      case capture::Arguments::Mode::version:
        std::fputs(capture::version_line(), stdout);
        return 0;
      case capture::Arguments::Mode::frame:
        return run_frame(args);
      case capture::Arguments::Mode::show:
        return run_show(args);
    }
  } catch (const std::exception& e) {
    // Out of memory or threads, or a file system failure: said, not a crash.
    return fail(e.what());
  }
  return 0;
}
