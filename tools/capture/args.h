// capture/args: the command line of quorvanel-capture.
//
//   quorvanel-capture --scene N --counters C,C2,C3,C4,S [--pixels FILE]
//                     [--cells FILE] [--png FILE] [--font FILE|none]
//   quorvanel-capture --show DIR [--module FILE] [--no-video] [--ffmpeg PROGRAM]
//                     [--quiet] [--jobs N] [--max-seconds S] [--font FILE|none]
#pragma once

#include <string>
#include <vector>

#include "tools/capture/frame.h"

namespace capture {

struct Arguments {
  enum class Mode { frame, show, help, version };
  Mode mode = Mode::help;
  // --scene
  int scene = 0;
  Counters counters;
  std::string pixels, cells, png;
  // --show
  std::string dir;
  std::string module;  // "" when not given
  bool video = true;
  std::string ffmpeg;
  bool progress = true;
  int jobs = 0;
  double max_seconds = 0;
  // both: "" to look for an installed console font, "none" for none
  std::string font;
};

// Parses the arguments after the program name. False with a message that
// names the faulty argument when they are not a valid command.
bool parse_arguments(const std::vector<std::string>& args, Arguments& out, std::string& error);

// The help text.
const char* usage();

// "quorvanel-capture VERSION", the project's version.
const char* version_line();

}  // namespace capture
