// Which held lines of standard error are left out: the sound libraries' own
// complaints when a device dies, and nothing the program or anyone else says.
#include "platform/posix/noise.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Line {
  const char* text;
  bool noise;
};

TEST(LibraryNoise, TheLibrariesLinesAndNoOthers) {
  const Line lines[] = {
      // PortAudio's ALSA code, as it writes them when PipeWire is killed.
      {"Expression 'alsa_snd_pcm_poll_descriptors_revents( self->pcm, pfds, self->nfds, &revents )' failed in "
       "'src/hostapi/alsa/pa_linux_alsa.c', line: 3665\n",
       true},
      {"Expression 'PaAlsaStream_WaitForFrames( stream, &framesAvail, &xrun )' failed in "
       "'src/hostapi/alsa/pa_linux_alsa.c', line: 4285",
       true},
      {"ALSA lib pcm.c:8570:(snd_pcm_recover) underrun occurred\n", true},
      {"Cannot connect to server socket err = No such file or directory\n", true},
      {"jack server is not running or cannot be started\n", true},
      {"JackShmReadWritePtr::~JackShmReadWritePtr - Init not done for -1, skipping unlock\n", true},
      {"[E][00012.345678] pw.core      | [     core.c:  123 core_event_error()] error\n", true},
      // The program's own notices, and what others say, stay.
      {"Sound: the output device stopped; the music plays on without sound.\n", false},
      {"Sound: no output device found; the music plays without sound.\n", false},
      {"a message during the show\n", false},
      {"Expression evaluation failed\n", false},  // no PortAudio form
      {"", false},
      {"\n", false},
      {" ALSA lib indented is someone else's\n", false},
  };
  for (const Line& l : lines) {
    EXPECT_EQ(platform::terminal::library_noise(l.text, std::string(l.text).size()), l.noise) << l.text;
  }
}

TEST(LibraryNoise, JudgesOnlyTheBytesGiven) {
  const std::string text = "ALSA lib pcm.c:1:(x) y\n";
  EXPECT_FALSE(platform::terminal::library_noise(text.data(), 5));  // "ALSA " is not the start
  EXPECT_TRUE(platform::terminal::library_noise(text.data(), 9));
}

}  // namespace
