// platform/terminal/capabilities: the terminfo search and the colour form. See
// capabilities.h.
#include "platform/terminal/capabilities.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform::terminal {

namespace {

// The whole of a small file under /proc into buf (at most size - 1 bytes,
// zero-ended); false when it cannot be read.
bool read_small_file(const char* path, char* buf, std::size_t size) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, buf, size - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = '\0';
  return true;
}

// The command name of the program that started the terminal's session: the
// parent of the session's leader (the shell a terminal window starts).
// Empty when /proc does not tell.
void session_starter(char* name, std::size_t size) {
  name[0] = '\0';
  const pid_t leader = ::getsid(0);
  if (leader <= 0) return;
  char path[64], stat[512];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(leader));
  if (!read_small_file(path, stat, sizeof stat)) return;
  // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
  const char* close = std::strrchr(stat, ')');
  int parent = 0;
  if (close == nullptr || std::sscanf(close + 1, " %*c %d", &parent) != 1 || parent <= 1) return;
  std::snprintf(path, sizeof path, "/proc/%d/comm", parent);
  if (!read_small_file(path, name, size)) return;
  name[std::strcspn(name, "\n")] = '\0';
}

}  // namespace

Capabilities read_capabilities() {
  static char program[64];
  session_starter(program, sizeof program);
  const Environment env{::getenv("TERM"),         ::getenv("COLORTERM"),           ::getenv("XTERM_VERSION"),
                        ::getenv("VTE_VERSION"),  ::getenv("KITTY_WINDOW_ID"),     ::getenv("ALACRITTY_WINDOW_ID"),
                        ::getenv("MLTERM"),       ::getenv("TMUX"),                ::getenv("STY"),
                        program[0] != '\0' ? program : nullptr};
  return capabilities_of(env, find_terminfo_colours(env.term));
}

namespace {

bool given(const char* value) { return value != nullptr && *value != '\0'; }

bool starts_with(const char* s, const char* prefix) {
  return s != nullptr && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// The patch number of XTERM_VERSION ("XTerm(379)"); 0 when it has none.
int xterm_patch(const char* version) {
  if (!starts_with(version, "XTerm(")) return 0;
  int patch = 0;
  for (const char* p = version + 6; *p >= '0' && *p <= '9' && patch < 100000; ++p) patch = patch * 10 + (*p - '0');
  return patch;
}

// xterm shows direct colour exactly from patch 331 on.
constexpr int XTERM_DIRECT_PATCH = 331;

}  // namespace

Capabilities capabilities_of(const Environment& env, int terminfo_colours) {
  const char* colorterm = env.colorterm;
  // GNU screen (before 5.0) shows no 24-bit colour but passes on the
  // COLORTERM of the terminal it runs in; tmux converts what it cannot show.
  if (env.sty != nullptr && env.tmux == nullptr) colorterm = nullptr;
  Capabilities caps{choose_colour_form(env.term, colorterm, terminfo_colours), has_bright_background(env.term),
                    false};
  // The variables of the terminal the program runs in, not of one outside a
  // multiplexer.
  const bool outermost = env.tmux == nullptr && env.sty == nullptr;
  if (caps.form != ColourForm::direct && !given(colorterm) && outermost) {
    const bool xterm = starts_with(env.term, "xterm") && xterm_patch(env.xterm_version) >= XTERM_DIRECT_PATCH;
    const bool st = env.term != nullptr && (std::strcmp(env.term, "st") == 0 || starts_with(env.term, "st-"));
    const bool mlterm = given(env.mlterm) && starts_with(env.term, "mlterm");
    if (xterm || st || mlterm) caps.form = ColourForm::direct;
  }
  // Measured: xterm, the VTE terminals, kitty, alacritty and mlterm give the
  // title back from their stack, and so does tmux; st and urxvt have no
  // stack (the show's title would stay), konsole shows no title set. Of the
  // VTE terminals sakura is left with an empty title: VTE gives back the one
  // the shell last set, and sakura's own it never knew.
  const bool sakura = outermost && env.program != nullptr && std::strcmp(env.program, "sakura") == 0;
  if (caps.bright_background && !sakura) {
    caps.title_stack = env.tmux != nullptr ||
                       (outermost && (given(env.xterm_version) || given(env.vte_version) || given(env.kitty_window) ||
                                      given(env.alacritty_window) || given(env.mlterm)));
  }
  return caps;
}

int find_terminfo_colours(const char* term) {
  if (term == nullptr || *term == '\0' || std::strchr(term, '/') != nullptr) return -2;
  char dirs[8][512];
  int count = 0;
  auto add = [&](const char* dir, const char* suffix) {
    if (dir != nullptr && *dir != '\0' && count < 8)
      std::snprintf(dirs[count++], sizeof dirs[0], "%s%s", dir, suffix);
  };
  add(::getenv("TERMINFO"), "");
  add(::getenv("HOME"), "/.terminfo");
  if (const char* list = ::getenv("TERMINFO_DIRS")) {
    char copy[1024];
    std::snprintf(copy, sizeof copy, "%s", list);
    char* save = nullptr;
    for (char* d = strtok_r(copy, ":", &save); d != nullptr; d = strtok_r(nullptr, ":", &save)) add(d, "");
  }
  add("/etc/terminfo", "");
  add("/lib/terminfo", "");
  add("/usr/share/terminfo", "");
  for (int i = 0; i < count; ++i) {
    char path[1024];
    for (int form = 0; form < 2; ++form) {
      const int length =
          form == 0 ? std::snprintf(path, sizeof path, "%s/%c/%s", dirs[i], term[0], term)
                    : std::snprintf(path, sizeof path, "%s/%02x/%s", dirs[i], static_cast<unsigned char>(term[0]), term);
      if (length < 0 || length >= static_cast<int>(sizeof path)) continue;
      const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      unsigned char data[8192];
      const ssize_t n = ::read(fd, data, sizeof data);
      ::close(fd);
      if (n > 0) return terminfo_colours(data, static_cast<std::size_t>(n));
    }
  }
  return -2;
}

int terminfo_colours(const unsigned char* data, std::size_t size) {
  constexpr int MAX_COLORS = 13;  // index of "colors" among the numbers
  auto u16 = [&](std::size_t at) { return data[at] | data[at + 1] << 8; };
  if (size < 12) return -2;
  const int magic = u16(0);
  if (magic != 0432 && magic != 01036) return -2;
  const std::size_t number_size = magic == 0432 ? 2 : 4;
  const std::size_t names = u16(2), bools = u16(4), numbers = u16(6);
  std::size_t at = 12 + names + bools;
  if (at % 2 != 0) ++at;
  if (numbers <= MAX_COLORS || numbers > 0x7FFF) return -1;
  at += MAX_COLORS * number_size;
  if (at + number_size > size) return -2;
  if (number_size == 2) {
    const int v = u16(at);
    return v >= 0x8000 ? -1 : v;
  }
  const std::uint32_t v = static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
  return v >= 0x80000000u ? -1 : static_cast<int>(v);
}

ColourForm choose_colour_form(const char* term, const char* colorterm, int colours) {
  if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return ColourForm::direct;
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return ColourForm::ansi16;
  if (!has_bright_background(term)) return ColourForm::ansi16;
  if (colours == -2) {
    // No entry here (often over SSH from a newer terminal).
    if (std::strstr(term, "direct") != nullptr) return ColourForm::direct;
    return ColourForm::palette256;
  }
  if (colours >= 0x1000000) return ColourForm::direct;
  if (colours >= 256) return ColourForm::palette256;
  return ColourForm::ansi16;
}

bool has_bright_background(const char* term) {
  return term == nullptr || std::strncmp(term, "linux", 5) != 0;
}

}  // namespace platform::terminal
