// The terminal's capabilities: the colour count in terminfo entries, the
// search for an entry, and the colour form chosen from them and the
// environment.
#include "platform/terminal/capabilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace platform::terminal;

// A file that cannot be opened gives an empty vector, the same as an empty file; the caller
// reports both as missing.
std::vector<unsigned char> read_file(const char* path) {
  std::vector<unsigned char> data;
  if (FILE* f = std::fopen(path, "rb")) {
    unsigned char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
  }
  return data;
}

TEST(ColourForm, TerminfoColoursFromRealEntries) {
  struct Entry {
    const char* path;
    int colours;
  };
  // These entries come from the machine that runs the test. A missing one fails the test but does
  // not stop the others. The -1 for vt100 means a valid entry without a colour count, as opposed
  // to -2, which stands for no usable entry.
  for (const Entry& e : {Entry{"/lib/terminfo/x/xterm-256color", 256}, Entry{"/lib/terminfo/x/xterm", 8},
                         Entry{"/lib/terminfo/l/linux", 8}, Entry{"/lib/terminfo/v/vt100", -1}}) {
    const auto data = read_file(e.path);
    if (data.empty()) {
      ADD_FAILURE() << "missing " << e.path;
      continue;
    }
    EXPECT_EQ(terminfo_colours(data.data(), data.size()), e.colours) << e.path;
  }
}

TEST(ColourForm, TerminfoWithThirtyTwoBitNumbers) {
  // Header, names "t|test\0", no booleans, 14 numbers of 4 bytes, colors last.
  std::vector<unsigned char> d = {0x1E, 0x02, 7, 0, 0, 0, 14, 0, 0, 0, 0, 0};
  for (char c : std::string("t|test")) d.push_back(static_cast<unsigned char>(c));
  d.push_back(0);
  // The header's 12 bytes and the names' 7 make 19, so one byte of padding brings the numbers to
  // offset 20.
  d.push_back(0);  // to an even offset
  // Thirteen numbers of -1, which marks a capability as absent. The colour count is the number at
  // index 13, so it must come right after them.
  for (int i = 0; i < 13; ++i)
    for (int k = 0; k < 4; ++k) d.push_back(0xFF);
  // Lowest byte first, this is 0x01000000, or 16777216 colours, a value that 16-bit numbers could
  // not hold.
  for (unsigned char b : {0x00, 0x00, 0x00, 0x01}) d.push_back(b);
  // The whole entry is 76 bytes. Two fewer cut the colour count in half, which must give -2 and
  // not a number made of the bytes left.
  EXPECT_EQ(terminfo_colours(d.data(), d.size()), 0x1000000);
  // Cut short, or not a terminfo entry at all.
  EXPECT_EQ(terminfo_colours(d.data(), d.size() - 2), -2);
  const unsigned char junk[] = "#!/bin/sh\necho hello\n";
  EXPECT_EQ(terminfo_colours(junk, sizeof junk), -2);
  EXPECT_EQ(terminfo_colours(nullptr, 0), -2);
}

TEST(ColourForm, ChosenFromColortermAndTerminfo) {
  struct Row {
    const char* term;
    const char* colorterm;
    int colours;
    ColourForm want;
  };
  // COLORTERM outranks the colour count: "screen" with 8 colours is still direct. Without it the
  // count decides, and when there is no entry (-2) the name does: xterm-kitty gets 256 colours,
  // while linux, dumb and an unset TERM get 16.
  const Row rows[] = {
      {"xterm-256color", "truecolor", 256, ColourForm::direct},
      {"screen", "24bit", 8, ColourForm::direct},
      {"xterm-256color", nullptr, 256, ColourForm::palette256},
      {"xterm-256color", "", 256, ColourForm::palette256},
      {"xterm", nullptr, 8, ColourForm::ansi16},
      {"screen", nullptr, 8, ColourForm::ansi16},
      {"linux", nullptr, 8, ColourForm::ansi16},
      {"linux", nullptr, -2, ColourForm::ansi16},
      {"vt100", nullptr, -1, ColourForm::ansi16},
      {"xterm-direct", nullptr, 0x1000000, ColourForm::direct},
      {"xterm-kitty", nullptr, -2, ColourForm::palette256},  // no entry here
      {"dumb", nullptr, -2, ColourForm::ansi16},
      {nullptr, nullptr, -2, ColourForm::ansi16},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(choose_colour_form(r.term, r.colorterm, r.colours), r.want)
        << (r.term ? r.term : "(none)") << " " << (r.colorterm ? r.colorterm : "(none)");
  }
  EXPECT_FALSE(has_bright_background("linux"));
  EXPECT_FALSE(has_bright_background("linux-16color"));
  EXPECT_TRUE(has_bright_background("xterm"));
}

// The terminals tried, as their environments describe them, and what each
// is measured to show; then the multiplexers, and COLORTERM's word kept.
TEST(Capabilities, FromTheEnvironmentOfEachTerminal) {
  // env is filled by position, so a field added to or moved within Environment shifts the values
  // of every row. colours is the terminfo count, handed in separately so that the test does not
  // depend on the entries installed.
  struct Row {
    const char* what;
    Environment env;
    int colours;
    ColourForm form;
    bool title_stack;
  };
  const char* none = nullptr;
  // Some rows differ in one value to show what decides. The two plain xterm rows differ only in
  // the version, 379 or 330, and that alone turns direct into ansi16. xfce4-terminal and sakura
  // differ only in the last field, and only the first has the title stack. Inside tmux or screen
  // the outer terminal's variables are still set, yet they must not raise the colour form: "screen
  // in st" has COLORTERM=truecolor and stays at ansi16.
  const Row rows[] = {
      {"xterm 379", {"xterm", none, "XTerm(379)", none, none, none, none, none, none, none}, 8, ColourForm::direct, true},
      {"xterm 330", {"xterm", none, "XTerm(330)", none, none, none, none, none, none, none}, 8, ColourForm::ansi16, true},
      {"xterm-256color in xterm", {"xterm-256color", none, "XTerm(379)", none, none, none, none, none, none, none}, 256,
       ColourForm::direct, true},
      {"xfce4-terminal", {"xterm-256color", "truecolor", none, "7006", none, none, none, none, none, "xfce4-terminal"},
       256, ColourForm::direct, true},
      {"sakura (VTE): its own title would be lost",
       {"xterm-256color", "truecolor", none, "7006", none, none, none, none, none, "sakura"}, 256, ColourForm::direct,
       false},
      {"tmux in sakura", {"tmux-256color", none, none, "7006", none, none, none, "/tmp/tmux-0/default,1,0", none,
       "tmux: server"}, 256, ColourForm::palette256, true},
      {"kitty", {"xterm-kitty", "truecolor", none, none, "1", none, none, none, none, none}, -2, ColourForm::direct, true},
      {"alacritty", {"alacritty", "truecolor", none, none, none, "2097159", none, none, none, none}, 256,
       ColourForm::direct, true},
      {"konsole", {"xterm-256color", "truecolor", none, none, none, none, none, none, none, none}, 256,
       ColourForm::direct, false},
      {"st", {"st-256color", none, none, none, none, none, none, none, none, none}, 256, ColourForm::direct, false},
      {"urxvt", {"rxvt-unicode-256color", "rxvt-xpm", none, none, none, none, none, none, none, none}, 256,
       ColourForm::palette256, false},
      {"mlterm", {"mlterm", none, none, none, none, none, "3.9.0", none, none, none}, 8, ColourForm::direct, true},
      {"tmux in xterm", {"tmux-256color", none, "XTerm(379)", none, none, none, none, "/tmp/tmux-0/default,1,0", none, none},
       256, ColourForm::palette256, true},
      {"screen in st", {"screen", "truecolor", none, none, none, none, none, none, "1.pts-0.host", none}, 8,
       ColourForm::ansi16, false},
      {"COLORTERM's word in xterm", {"xterm", "256", "XTerm(379)", none, none, none, none, none, none, none}, 8,
       ColourForm::ansi16, true},
      {"the Linux console", {"linux", none, none, none, none, none, none, none, none, none}, 8, ColourForm::ansi16, false},
      {"st's name only as a prefix", {"stterm-256color", none, none, none, none, none, none, none, none, none}, -2,
       ColourForm::palette256, false},
  };
  for (const Row& r : rows) {
    const Capabilities caps = capabilities_of(r.env, r.colours);
    EXPECT_EQ(caps.form, r.form) << r.what;
    EXPECT_EQ(caps.title_stack, r.title_stack) << r.what;
  }
}

// A compiled entry (16-bit numbers) whose "colors" is the given number.
std::vector<unsigned char> entry_with_colours(int colours) {
  // The same layout as the 32-bit entry above, but with the magic number 0x011A, which means
  // numbers of two bytes.
  std::vector<unsigned char> d = {0x1A, 0x01, 7, 0, 0, 0, 14, 0, 0, 0, 0, 0};
  for (char c : std::string("t|test")) d.push_back(static_cast<unsigned char>(c));
  d.push_back(0);
  d.push_back(0);  // to an even offset
  for (int i = 0; i < 13; ++i)
    for (int k = 0; k < 2; ++k) d.push_back(0xFF);
  // Low byte first: 256 is stored as 00 01 and 88 as 58 00. The number is a signed 16-bit one, so
  // a count above 32767 does not fit.
  d.push_back(static_cast<unsigned char>(colours & 0xFF));
  d.push_back(static_cast<unsigned char>(colours >> 8));
  return d;
}

// Returns void because ASSERT_NE needs it. A failed assertion leaves only this function; the
// calling test goes on and then fails at its lookups.
void write_entry(const std::string& path, int colours) {
  const auto d = entry_with_colours(colours);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(d.data(), 1, d.size(), f);
  std::fclose(f);
}

// The search looks in TERMINFO first, under both the letter and the
// hexadecimal directory layout, and takes no name with a '/' in it.
TEST(ColourForm, TerminfoSearchTakesTheTerminfoFolderFirst) {
  // mkdtemp writes the final name over the X's, so this has to be a writable array, and root may
  // be copied from it only afterwards.
  char dir[] = "/tmp/quorvanel-terminfo-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string root = dir;
  mkdir((root + "/q").c_str(), 0700);
  // 0x71 is the code of 'q', the first letter of both entry names. Each entry is put under one
  // layout only, so finding both proves that both are searched.
  mkdir((root + "/71").c_str(), 0700);
  write_entry(root + "/q/qv-letter", 88);
  write_entry(root + "/71/qv-hex", 256);
  const char* before = getenv("TERMINFO");
  // Copied before setenv, which may invalidate the pointer from getenv. The pointer is later only
  // tested for null, to tell an unset variable from an empty one.
  const std::string saved = before != nullptr ? before : "";
  setenv("TERMINFO", dir, 1);
  // From here to the restoring of TERMINFO the checks are EXPECT, not ASSERT: an early return
  // would leave the variable changed for later tests and the folder on disk.
  EXPECT_EQ(find_terminfo_colours("qv-letter"), 88);
  EXPECT_EQ(find_terminfo_colours("qv-hex"), 256);
  EXPECT_EQ(find_terminfo_colours("qv-missing"), -2);
  EXPECT_EQ(find_terminfo_colours("q/../q/qv-letter"), -2);
  EXPECT_EQ(find_terminfo_colours(""), -2);
  EXPECT_EQ(find_terminfo_colours(nullptr), -2);
  if (before != nullptr) {
    setenv("TERMINFO", saved.c_str(), 1);
  } else {
    unsetenv("TERMINFO");
  }
  // rmdir removes only empty folders, so the files go first, then the two subfolders, then the
  // root.
  unlink((root + "/q/qv-letter").c_str());
  unlink((root + "/71/qv-hex").c_str());
  rmdir((root + "/q").c_str());
  rmdir((root + "/71").c_str());
  rmdir(dir);
}

}  // namespace
