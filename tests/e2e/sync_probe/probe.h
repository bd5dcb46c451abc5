// sync_probe: the show as a viewer sees and hears it on the test sound path.
//
// record: runs the program in a pseudo-terminal of 80 x 50 and takes every
// read of its output with the CLOCK_MONOTONIC time of the read, while a
// PipeWire capture stream records the null sink's monitor with the graph
// time (pw_stream_get_time_n) of every buffer. The monitor delivers in cycle
// n + 1 what the sink consumed in cycle n, so a buffer's samples were
// consumed one quantum (its own length) before its time.
//
// analyse: aligns the recording with an offline render of the module at the
// player's settings (they match sample for sample), which gives the moment
// each row was heard; decodes the terminal output frame by frame (libvterm)
// and finds the first frame of each scene change the music times; reports
// seen minus heard, the frames that arrived spread over more than 12 ms, and
// the frames dropped per scene.
//
// summary: the figures of several analysed runs side by side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace probe {

constexpr int RATE = 44100;
constexpr int COLS = 80;
constexpr int ROWS = 50;

// One read of the terminal's output: bytes offset .. offset + size of the
// whole output, read at t_ns.
struct PtyChunk {
  std::uint64_t offset;
  std::uint32_t size;
  std::int64_t t_ns;
};

// One buffer of the sink's monitor: frames first .. first + frames of the
// recording, delivered in the graph cycle that began at now_ns.
struct MonitorBuffer {
  std::uint64_t first;
  std::uint32_t frames;
  std::int64_t now_ns;
  std::uint64_t ticks;
  std::int64_t arrived_ns;  // CLOCK_MONOTONIC when the probe took it
};

struct Recording {
  std::string pty;                   // everything the program wrote
  std::vector<PtyChunk> chunks;
  std::vector<std::int16_t> monitor;  // interleaved stereo
  std::vector<MonitorBuffer> buffers;
  int exit_code = -1;                 // the program's, or 128 + signal
  std::int64_t started_ns = 0;        // when the program was started
  std::int64_t ended_ns = 0;          // when it had ended
  std::int64_t cpu_ns = 0;            // its processor time (all threads), 0 if unknown
};

struct RecordArgs {
  std::string program;    // the show
  std::string directory;  // its working directory (the module is there)
  std::string sink = "quorvanel-null";
  double time_limit_s = 240;
  // The terminal answers the show's status and attributes requests at once,
  // as every terminal tried does (QUORVANEL_SYNC_SILENT=1: one that does not).
  bool answers = true;
};

// Runs the show and records it; false with a reason when a part of the path
// is missing.
bool record(const RecordArgs& args, Recording& out, std::string& error);

bool save(const std::string& dir, const Recording& rec, std::string& error);
bool load(const std::string& dir, Recording& rec, std::string& error);

// The events the analysis times, and what it found for one run.
struct Event {
  std::string name;      // "start", "scene 3", ..., "end"
  bool found = false;
  double heard_s = 0;    // from the start of playback, as heard
  double offset_ms = 0;  // seen minus heard
};

struct SceneFrames {
  int scene = 0;         // 0: the first sync wait, 23: the final black frames
  int frames = 0;        // frames that reached the terminal
  int dropped = -1;      // -1: not counted (a still picture sends no frames)
};

struct Analysis {
  std::vector<Event> events;
  std::vector<SceneFrames> scenes;
  int frames = 0;
  int split = 0;          // first and last byte more than 12 ms apart
  int frames_small = 0;   // frames of at most 20,000 bytes
  int split_small = 0;
  std::size_t largest = 0;
  double median_interval_ms = 0;  // between frames of the moving scenes
  double p99_interval_ms = 0;
  double aligned_share = 0;       // monitor samples equal to the render
  double cpu_share = 0;           // the program's processor time over its run time
  double longest_gap_s = 0;       // the longest time between two monitor buffers' arrivals
  double sound_again_s = -1;      // from the end of that gap to the first buffer with sound
  int exit_code = -1;
};

bool analyse(const Recording& rec, const std::string& module, Analysis& out, std::string& error);

// Figures as text, and as lines of "key value" that summary reads back.
std::string format(const Analysis& a);
std::string results(const Analysis& a);
// The table of several runs: each event's offset per run, mean and spread.
std::string summarise(const std::vector<std::string>& results_texts);

// The bound the e2e test keeps: every event within -LIMIT_MS..+LIMIT_MS.
constexpr double LIMIT_MS = 60;

}  // namespace probe
