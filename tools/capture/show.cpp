// The whole show on the fake platform: frames to PNG files and the video,
// the module's sound to a WAV file, the scene starts to a text file.
#include "tools/capture/show.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "demo/scenes.h"
#include "platform/console.h"
#include "harness/show.h"

namespace capture {
namespace fs = std::filesystem;

namespace {

using Cells = std::array<platform::CharInfo, platform::SCREEN_CELLS>;

// Renders and writes the frames' PNG files on worker threads; the files do
// not depend on which thread writes them.
class PngWriters {
 public:
  // Starts jobs workers, each looping in work() until finish(). jobs must be at least 1: without a
  // worker the queue would fill and submit() would wait for ever. The threads start in the body,
  // after the mutex, conditions and queue they use have been constructed.
  PngWriters(int jobs, const Font* font) : font_(font) {
    for (int i = 0; i < jobs; ++i) threads_.emplace_back([this] { work(); });
  }
  // Joins the workers on an early return as well; destroying a thread that is still joinable would
  // end the program. After an explicit finish() this second call finds no threads and does
  // nothing.
  ~PngWriters() { finish(); }

  // Hands one frame to the workers, waiting while MAX_QUEUED jobs are pending. It must not be
  // called after finish(), since no worker is left to take the job.
  void submit(std::string path, const platform::CharInfo* cells) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < MAX_QUEUED; });
    queue_.push_back(Job{std::move(path), {}});
    // The cells are copied because a worker draws them after this call has returned. The copy is
    // made under the lock, so no worker can take the job before its cells are in.
    std::memcpy(queue_.back().cells.data(), cells, sizeof(Cells));
    ready_.notify_one();
  }

  // Waits for every file; false with the first failure's message.
  bool finish(std::string* error = nullptr) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the mutex, so that a worker cannot test the condition, miss the change and then
      // sleep through the notification.
      done_ = true;
    }
    ready_.notify_all();
    // The workers empty the queue before they leave, so once the joins are done every submitted
    // job has been handled and error_ can be read without the lock.
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    if (error != nullptr && !error_.empty()) *error = error_;
    return error_.empty();
  }

 private:
  // Bounds the memory held by waiting frames when drawing and compressing are slower than the
  // show.
  static constexpr std::size_t MAX_QUEUED = 64;
  struct Job {
    std::string path;
    Cells cells;
  };

  // Body of one worker. The picture and PNG buffers belong to the thread and are reused from job
  // to job, so the slow part, drawing and encoding, runs without the lock.
  void work() {
    std::vector<std::uint8_t> picture(PICTURE_SIZE);
    std::vector<std::uint8_t> png;
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return done_ || !queue_.empty(); });
        // An empty queue here means done_ is set. Testing the queue rather than done_ makes the
        // workers finish the pending jobs first.
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
        room_.notify_one();
      }
      render_cells(job.cells.data(), font_, picture.data());
      std::string error;
      if (!encode_png(picture.data(), PICTURE_WIDTH, PICTURE_HEIGHT, png, error) ||
          !write_file(job.path, png.data(), png.size(), error)) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Keeps just the first message. The worker goes on after a failure, so the queue still
        // drains and submit() does not block.
        if (error_.empty()) error_ = error;
      }
    }
  }

  const Font* font_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<Job> queue_;
  bool done_ = false;
  std::string error_;
};

// A path as one word for the shell.
std::string shell_word(const std::string& s) {
  // Inside single quotes the shell takes everything literally except the quote itself, which is
  // written by closing the quotes, adding an escaped quote and opening them again: it's becomes
  // 'it'\''s'.
  std::string q = "'";
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// ffmpeg reading raw RGB frames from a pipe. Every setting that could vary
// between runs is fixed (threads, no version or time stamps in the file). The
// colours are converted and tagged as BT.709, which players assume for a
// picture this tall anyway.
class VideoPipe {
 public:
  bool start(const std::string& ffmpeg, const std::string& out, std::string& error) {
    // The input size, pixel format and rate describe the raw bytes that frame() writes and must
    // change together with it: 640 x 800 x 3 = 1536000 bytes a frame, at 125/3 frames a second,
    // which is one frame every 24 ms.
    const std::string cmd =
        shell_word(ffmpeg) +
        " -nostdin -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -video_size " +
        std::to_string(PICTURE_WIDTH) + "x" + std::to_string(PICTURE_HEIGHT) +
        " -framerate 125/3 -i pipe:0 -an -vf scale=out_color_matrix=bt709:out_range=tv"
        " -c:v libx264 -preset medium -tune animation -crf 18 -pix_fmt yuv420p"
        " -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv"
        " -threads 8 -fflags +bitexact -flags:v +bitexact -map_metadata -1"
        " -f mp4 " +
        shell_word(out);
    // With the default action, a write to an ffmpeg that has already ended would kill this
    // program. Ignored, the write fails instead and frame() notices it. The setting holds for the
    // whole process.
    std::signal(SIGPIPE, SIG_IGN);
    // popen starts a shell, so a missing or unusable ffmpeg usually does not show here but as a
    // non-zero status in finish().
    pipe_ = popen(cmd.c_str(), "w");
    if (pipe_ == nullptr) {
      error = "cannot start " + ffmpeg;
      return false;
    }
    return true;
  }
  // Writes one video slot of PICTURE_SIZE * 3 bytes. After a short write nothing more is sent, as
  // the stream would be out of step; the failure is reported by finish().
  void frame(const std::uint8_t* rgb) {
    if (pipe_ != nullptr && !failed_) {
      const std::size_t size = PICTURE_SIZE * 3;
      failed_ = std::fwrite(rgb, 1, size, pipe_) != size;
    }
    ++frames_;
  }
  // Closes the pipe, which tells ffmpeg that the input is over, and waits for it to end. The
  // output file is complete only after this. Without an open pipe it succeeds at once, so it may
  // be called when no video was started.
  bool finish(std::string& error) {
    if (pipe_ == nullptr) return true;
    const int status = pclose(pipe_);
    pipe_ = nullptr;
    if (failed_ || status != 0) {
      error = "ffmpeg failed to encode the video (see its message above)";
      return false;
    }
    return true;
  }
  ~VideoPipe() {
    if (pipe_ != nullptr) pclose(pipe_);
  }
  std::uint64_t frames() const { return frames_; }

 private:
  std::FILE* pipe_ = nullptr;
  bool failed_ = false;
  std::uint64_t frames_ = 0;
};

// The progress bar: redrawn in place on a terminal (at most ten times a
// second), a line per scene in a log. The expected length is one pass of the
// module, which the show follows closely.
class Progress {
 public:
  // Finds out whether stderr is a terminal from the target of its /proc link: /dev/pts/3 is one, a
  // pipe or a log file is not. If the link cannot be read, the log style is used.
  Progress(bool on, double expected_s) : on_(on), expected_s_(expected_s) {
    std::error_code ec;
    const fs::path target = fs::read_symlink("/proc/self/fd/2", ec);
    const std::string t = ec ? std::string() : target.string();
    tty_ = t.rfind("/dev/pts/", 0) == 0 || t.rfind("/dev/tty", 0) == 0;
  }
  void update(int scene, double t_s, std::uint64_t frames, bool scene_changed) {
    if (!on_) return;
    if (!tty_) {
      if (scene_changed) {
        std::fprintf(stderr, "capture: %s at %.3f s, frame %llu\n", scene_name(scene).c_str(), t_s,
                     static_cast<unsigned long long>(frames));
      }
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    // A scene change is drawn at once; other updates wait until 100 ms of real time have passed
    // since the last drawing, as frames can come much faster than that.
    if (!scene_changed && drawn_ && now - last_draw_ < std::chrono::milliseconds(100)) return;
    last_draw_ = now;
    // Held at 99% because the show can outlast the expected length; the full bar is left to end().
    // An expected length of zero gives an empty bar instead of a division by zero.
    draw(expected_s_ > 0 ? std::min(0.99, t_s / expected_s_) : 0.0, scene, t_s, frames);
  }
  void message(const std::string& text) {
    if (!on_) return;
    // The bar leaves the cursor on its own line, so that line is ended before the text is printed.
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
    std::fprintf(stderr, "capture: %s\n", text.c_str());
  }
  // The full bar and the end of its line.
  void end(double t_s, std::uint64_t frames) {
    if (on_ && tty_) draw(1.0, newdemo::FINAL_SCENE, t_s, frames);
    if (on_ && drawn_) std::fputc('\n', stderr);
    drawn_ = false;
  }
  // Ends the bar's line on a way out without the full bar.
  void abandon() {
    if (on_ && drawn_) std::fputc('\n', stderr);
    drawn_ = false;
  }
  ~Progress() { abandon(); }

 private:
  static std::string scene_name(int scene) {
    return scene == newdemo::FINAL_SCENE ? std::string("final scene") : "scene " + std::to_string(scene);
  }
  // f must lie in 0..1: above 1 the count of dots would turn negative and become a huge size. With
  // f = 0.5 the bar has 15 '#' and 15 '.'.
  void draw(double f, int scene, double t_s, std::uint64_t frames) {
    constexpr int WIDTH = 30;
    const int filled = static_cast<int>(f * WIDTH);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(WIDTH - filled), '.');
    const std::string where = scene == newdemo::FINAL_SCENE
                                  ? std::string("final   ")
                                  : "scene " + std::to_string(scene) + "/" + std::to_string(newdemo::SCENE_COUNT);
    std::fprintf(stderr, "\r[%s] %3d%%  %-11s %7.2f s  frame %6llu ", bar.c_str(), static_cast<int>(f * 100),
                 where.c_str(), t_s, static_cast<unsigned long long>(frames));
    std::fflush(stderr);
    drawn_ = true;
  }

  bool on_;
  double expected_s_;
  bool tty_ = false;
  // True while the bar's line is open, that is, drawn without a newline after it.
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_draw_{};
};

// What the show's callbacks see; one show runs at a time.
struct Recorder {
  const ShowOptions* options = nullptr;
  ModuleRender* music = nullptr;
  PngWriters* pngs = nullptr;
  VideoPipe* video = nullptr;
  Progress* progress = nullptr;

  bool started = false;  // the first frame came
  std::uint64_t t0 = 0;  // its time
  bool playing = false;  // the music was asked for its position
  // When the music began, on the same simulated clock as t0; valid only while playing is true.
  std::uint64_t play_start = 0;
  int scene = 0;

  std::vector<std::uint64_t> frame_times;  // since t0
  // The scene of each frame, index for index with frame_times.
  std::vector<int> frame_scenes;
  std::vector<SceneStart> scenes;

  // The frame on screen, waiting for the video slots it fills.
  Cells current{};
  // The first video slot not yet filled. It also advances when there is no video, so the slot
  // count means the same in both cases.
  std::uint64_t next_slot = 0;
  std::vector<std::uint8_t> picture = std::vector<std::uint8_t>(PICTURE_SIZE);
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(PICTURE_SIZE * 3);

  // Fills the video slots up to (not including) slot end with the frame on
  // screen. Slot k shows the latest frame presented by its middle,
  // k * 24 ms + 12 ms.
  void fill_slots(std::uint64_t end) {
    if (video == nullptr || next_slot >= end) {
      next_slot = std::max(next_slot, end);
      return;
    }
    // The picture is drawn once and then repeated for every slot it fills. A frame replaced before
    // the next slot's middle gets no slot: of frames at 13 ms and 20 ms, both with slot_of 1, only
    // the second can appear in the video, while both have a PNG.
    render_cells(current.data(), options->font, picture.data());
    picture_to_rgb(picture.data(), rgb.data());
    for (; next_slot < end; ++next_slot) video->frame(rgb.data());
  }

  // Takes one presented frame, with now in microseconds of simulated time. The first frame sets
  // time zero for everything recorded. The slots must be filled before current is overwritten,
  // because they belong to the frame that was on screen until now.
  void on_frame(const platform::CharInfo* cells, std::uint64_t now) {
    if (!started) {
      started = true;
      t0 = now;
    }
    const std::uint64_t t = now - t0;
    const std::uint64_t index = frame_times.size();
    // Slots whose middle lies before this frame still show the previous one.
    if (index > 0) fill_slots(slot_of(t));
    std::memcpy(current.data(), cells, sizeof(Cells));
    frame_times.push_back(t);
    frame_scenes.push_back(scene);
    char name[64];
    std::snprintf(name, sizeof name, "frame_%06llu_%07llums.png",
                  static_cast<unsigned long long>(index), static_cast<unsigned long long>(t / 1000));
    pngs->submit((fs::path(options->dir) / "frames" / name).string(), cells);
    progress->update(scene, static_cast<double>(t) / 1e6, index + 1, false);
  }

  // The first slot whose middle is at or after t.
  static std::uint64_t slot_of(std::uint64_t t) {
    const std::uint64_t half = FRAME_PERIOD_US / 2;
    // Rounds up, with a middle exactly at t counted as in time. With a 24000 us period, t = 12000
    // gives slot 0, 12001 gives slot 1, and 40000 gives (28000 + 23999) / 24000 = 2, since slot 1
    // has its middle at 36000.
    return t <= half ? 0 : (t - half + FRAME_PERIOD_US - 1) / FRAME_PERIOD_US;
  }

  MusicPosition position(std::uint64_t since_play) {
    if (!playing) {
      playing = true;
      // since_play is the moment answered for, ahead of now.
      play_start = fake::play_started_us();
    }
    return music->position_at(since_play);
  }

  void on_scene(int s) {
    scene = s;
    const std::uint64_t now = fake::time_us();
    const MusicPosition p =
        playing ? music->position_at(now - play_start) : MusicPosition{0, 0};
    // frame_times.size() is the index the next frame will get, so it names the first frame of this
    // scene, provided one follows.
    scenes.push_back({s, now - t0, frame_times.size(), p});
    progress->update(s, static_cast<double>(now - t0) / 1e6, frame_times.size(), true);
  }
};

// Why a show stopped at its time limit: where it was waiting.
std::string why_too_long(int scene) {
  // Scene 0 is the recorder's starting value: no scene has been announced yet. It and the final
  // scene are dealt with before the general case, which needs a positive awaited order.
  const int awaited = newdemo::awaited_order(scene);
  if (scene == 0) {
    return "the music never reached order " + std::to_string(newdemo::FIRST_SYNC_ORDER) + ", row " +
           std::to_string(newdemo::FIRST_SYNC_ROW) + ", where the first scene begins";
  }
  if (scene == newdemo::FINAL_SCENE) return "the music never came back to row 0 after the last scene";
  if (awaited > 0) {
    return "scene " + std::to_string(scene) + " waits for order " + std::to_string(awaited) +
           ", which the music did not reach in that time";
  }
  return "it was still in scene " + std::to_string(scene) + " (a larger --max-seconds lets it go on)";
}

bool prepare_dir(const std::string& dir, std::string& error) {
  std::error_code ec;
  fs::create_directories(fs::path(dir) / "frames", ec);
  if (ec || !fs::is_directory(fs::path(dir) / "frames")) {
    error = "cannot make the folder " + (fs::path(dir) / "frames").string() +
            (ec ? ": " + ec.message() : std::string());
    return false;
  }
  // Frames of an earlier capture would mix with this one's.
  std::vector<fs::path> stale;
  // The names are gathered first and removed afterwards, since deleting entries during the walk
  // leaves it unspecified what the iterator still returns. Only frame_*.png files are taken;
  // others in the folder stay.
  for (fs::directory_iterator it(fs::path(dir) / "frames", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("frame_", 0) == 0 && it->path().extension() == ".png") stale.push_back(it->path());
  }
  for (const fs::path& p : stale) fs::remove(p, ec);
  // So are its other files: a capture that fails leaves none that look whole.
  for (const char* name : {"show.mp4", ".video.mp4", "sound.wav", "scenes.txt", "frames.txt"}) {
    fs::remove(fs::path(dir) / name, ec);
  }
  return true;
}

void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  // Lowest byte first, whatever the byte order of the machine: the value 16 in two bytes becomes
  // 10 00 in hex.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool write_text(const std::string& path, const std::string& text, std::string& error) {
  return write_file(path, text.data(), text.size(), error);
}

}  // namespace

// Returns the first regular file called ffmpeg on PATH with the owner's execute bit set, or an
// empty string, which capture_show takes as a reason to go on without a video.
std::string find_ffmpeg() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const fs::path p = fs::path(dir) / "ffmpeg";
    std::error_code ec;
    const auto st = fs::status(p, ec);
    if (!ec && fs::is_regular_file(st) && (st.permissions() & fs::perms::owner_exec) != fs::perms::none) {
      return p.string();
    }
  }
  return "";
}

bool write_wav(const std::string& path, const std::int16_t* samples, std::uint64_t frames,
               int rate, std::string& error) {
  // A frame is two 16-bit samples, left and right, hence 4 bytes; samples must hold frames * 2
  // values.
  const std::uint64_t data_bytes = frames * 4;
  // The RIFF size field is 32 bits wide and holds 36 + data_bytes, so the sum has to fit, not just
  // the data.
  if (data_bytes > 0xFFFFFFFFull - 36) {
    error = "the sound is too long for a WAV file";
    return false;
  }
  std::vector<std::uint8_t> out;
  out.reserve(44 + data_bytes);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // Counts what follows this field: the header's 44 bytes less the first 8, plus the samples.
  put_le(out, static_cast<std::uint32_t>(36 + data_bytes), 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // PCM
  put_le(out, 2, 2);  // stereo
  put_le(out, static_cast<std::uint32_t>(rate), 4);
  // Bytes per second, followed by bytes per frame and bits per sample; all three follow from
  // 16-bit stereo and must agree with data_bytes.
  put_le(out, static_cast<std::uint32_t>(rate) * 4, 4);
  put_le(out, 4, 2);
  put_le(out, 16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put_le(out, static_cast<std::uint32_t>(data_bytes), 4);
  // The cast to unsigned keeps the bits of a negative sample, so -1 is stored as FF FF.
  for (std::uint64_t i = 0; i < frames * 2; ++i) put_le(out, static_cast<std::uint16_t>(samples[i]), 2);
  return write_file(path, out.data(), out.size(), error);
}

bool capture_show(const ShowOptions& options, ShowSummary& summary, std::string& error) {
  summary = ShowSummary{};
  ModuleRender music;
  if (!music.open(options.module, error)) return false;
  // The last sync scene waits for order 22; with fewer orders it would wait
  // for ever.
  constexpr int last_order = newdemo::last_awaited_order();
  if (music.num_orders() < last_order + 1) {
    error = "the module " + options.module + " has " + std::to_string(music.num_orders()) +
            " orders; the show waits for order " + std::to_string(last_order) + ", so it needs at least " +
            std::to_string(last_order + 1);
    return false;
  }
  if (!prepare_dir(options.dir, error)) return false;

  std::string ffmpeg;
  if (options.video) {
    ffmpeg = options.ffmpeg.empty() ? find_ffmpeg() : options.ffmpeg;
    if (ffmpeg.empty()) summary.video_note = "no video: ffmpeg is not installed";
  } else {
    summary.video_note = "no video: not asked for";
  }

  const double limit_s =
      options.max_seconds > 0 ? options.max_seconds : std::max(600.0, 3 * music.duration_s());
  const int jobs = options.jobs > 0
                       ? options.jobs
                       : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  Progress progress(options.progress, music.duration_s());
  PngWriters pngs(jobs, options.font);
  const std::string video_only = (fs::path(options.dir) / ".video.mp4").string();
  // The video without sound goes on every way out, after ffmpeg has ended
  // (the pipe is closed first: it is declared after this).
  struct RemoveOnExit {
    std::string path;
    ~RemoveOnExit() {
      std::error_code ec;
      fs::remove(path, ec);
    }
  } remove_video_only{video_only};
  VideoPipe video;
  if (!ffmpeg.empty() && !video.start(ffmpeg, video_only, error)) return false;

  Recorder rec;
  rec.options = &options;
  rec.music = &music;
  rec.pngs = &pngs;
  rec.video = ffmpeg.empty() ? nullptr : &video;
  rec.progress = &progress;

  harness::ShowRun run;
  // The position as the built-in player reports it: for when the show's
  // reaction is seen.
  run.answer_ahead = true;
  run.music = [&rec](std::uint64_t since) {
    const MusicPosition p = rec.position(since);
    return fake::Position{p.order, p.row};
  };
  run.on_frame = [&rec](const platform::CharInfo* cells, std::uint64_t t) { rec.on_frame(cells, t); };
  run.on_scene = [&rec](int scene) { rec.on_scene(scene); };
  run.time_limit_us = static_cast<std::uint64_t>(limit_s * 1e6);
  const harness::ShowResult result = harness::run_show(run);
  summary.exit_code = result.exit_code;
  const bool too_long = result.end == harness::ShowEnd::TIME_LIMIT;
  const std::uint64_t music_end = fake::time_us();

  std::string png_error;
  const bool pngs_ok = pngs.finish(&png_error);
  if (too_long || !rec.started) {
    progress.abandon();
    video.finish(error);
    if (too_long) {
      const std::string why = why_too_long(rec.scene);
      error = "the show did not end within " + std::to_string(static_cast<int>(limit_s)) +
              " s of simulated time: " + why;
    } else {
      error = "the program presented no frame (exit code " + std::to_string(summary.exit_code) +
              ")";
    }
    return false;
  }

  // The video and the sound last until the slot of the last frame ends.
  const std::uint64_t slots = Recorder::slot_of(rec.frame_times.back()) + 1;
  rec.fill_slots(slots);
  summary.frames = rec.frame_times.size();
  summary.last_frame_us = rec.frame_times.back();
  summary.length_us = slots * FRAME_PERIOD_US;
  summary.scenes = rec.scenes;

  // Sound from time 0: silence until the music starts, the music until
  // ENDMUSIC, silence to the end of the last frame.
  const std::uint64_t total = frames_in_us(summary.length_us);
  std::vector<std::int16_t> sound(total * 2, 0);
  if (rec.playing) {
    const std::uint64_t offset = frames_in_us(rec.play_start - rec.t0);
    const std::uint64_t played = frames_in_us(music_end - rec.play_start);
    const std::uint64_t n = offset < total ? std::min(played, total - offset) : 0;
    music.render_frames(n);
    std::copy_n(music.samples().begin(), n * 2, sound.begin() + static_cast<std::ptrdiff_t>(offset * 2));
  }
  const fs::path dir(options.dir);
  if (!write_wav((dir / "sound.wav").string(), sound.data(), total, ModuleRender::RATE, error)) {
    return false;
  }

  std::ostringstream scenes;
  scenes << "# scene start_s first_frame first_frame_s order row\n"
            "# times in seconds since the first frame; scene " +
                std::to_string(newdemo::FINAL_SCENE) + " is the final black frames\n";
  char line[160];
  for (const SceneStart& s : rec.scenes) {
    const std::uint64_t ff = std::min<std::uint64_t>(s.first_frame, summary.frames - 1);
    std::snprintf(line, sizeof line, "%d %.6f %llu %.6f %d %d\n", s.scene,
                  static_cast<double>(s.time_us) / 1e6, static_cast<unsigned long long>(s.first_frame),
                  static_cast<double>(rec.frame_times[ff]) / 1e6, s.position.order, s.position.row);
    scenes << line;
  }
  std::snprintf(line, sizeof line, "# end %.6f frames %llu\n",
                static_cast<double>(summary.length_us) / 1e6,
                static_cast<unsigned long long>(summary.frames));
  scenes << line;
  if (!write_text((dir / "scenes.txt").string(), scenes.str(), error)) return false;

  std::ostringstream frames;
  frames << "# frame time_us scene\n";
  for (std::size_t i = 0; i < rec.frame_times.size(); ++i) {
    frames << i << ' ' << rec.frame_times[i] << ' ' << rec.frame_scenes[i] << '\n';
  }
  if (!write_text((dir / "frames.txt").string(), frames.str(), error)) return false;
  if (!pngs_ok) {
    error = png_error;
    return false;
  }

  if (!ffmpeg.empty()) {
    progress.message("encoding the video");
    if (!video.finish(error)) return false;
    summary.video_frames = video.frames();
    const std::string cmd = shell_word(ffmpeg) +
                            " -nostdin -hide_banner -loglevel error -y -i " + shell_word(video_only) +
                            " -i " + shell_word((dir / "sound.wav").string()) +
                            " -map 0:v -map 1:a -c:v copy -c:a aac -b:a 192k -fflags +bitexact"
                            " -flags:a +bitexact -map_metadata -1 -movflags +faststart " +
                            shell_word((dir / "show.mp4").string());
    const int status = std::system(cmd.c_str());
    if (status != 0) {
      error = "ffmpeg failed to add the sound to the video";
      return false;
    }
    summary.video_written = true;
  }
  progress.end(static_cast<double>(summary.last_frame_us) / 1e6, summary.frames);
  return true;
}

}  // namespace capture
