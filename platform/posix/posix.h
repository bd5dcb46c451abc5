// platform/posix: the terminal in place of the Windows console, behind
// platform/console.h, ticks.h and process.h. One concern per file:
//   terminal.cpp      the terminal's modes (raw keys, alternate screen,
//                     wrapping, title, cursor) and giving them back
//   signals.cpp       the signal handlers: every way out gives the terminal
//                     back; a stop gives it back until the process continues
//   messages.cpp      standard error held while the program's screen is shown
//   capabilities.cpp  what the terminal shows: the terminfo search, the
//                     colour form (capabilities.h)
//   frame_writer.cpp  the non-blocking frame writer on a file descriptor
//                     (frame_writer.h)
//   console.cpp       console.h: text lines, the program's screen, the frames
//   writer_thread.cpp the writer thread that repaints between frames, and
//                     the console's lock
//   input.cpp         console.h's key poll and key wait: the terminal read
//                     for the link (platform/terminal/link.h), which takes
//                     the answers out, and keys; the give-back's wait
//   system.cpp        ticks.h and process.h: the tick count without the time
//                     stopped (stop_clock.h), the frame clock's sleep
// The pure terminal code (the encoder, keys, answers, the link's flow
// control) is platform/terminal's.
//
// This header is the folder's own: the state and routines its files share.
// No system headers here (they define names such as ECHO that collide).
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>

#include "platform/posix/frame_writer.h"
#include "platform/posix/stop_clock.h"
#include "platform/terminal/link.h"

namespace platform::posix {

constexpr int IN_FD = 0;
constexpr int OUT_FD = 1;

// ---- terminal.cpp ------------------------------------------------------------

extern bool in_tty;         // keys come from a terminal (raw mode applies)
extern bool out_tty;        // frames go to a terminal
extern bool linux_console;  // no alternate screen, no title, dark backgrounds only
extern bool title_stack;    // the terminal gives its title back: the show may set one

// What the program wants of its terminal, and what is applied now. Written by
// the program's calls, the writer thread and signal handlers.
struct Settings {
  volatile std::sig_atomic_t raw;
  volatile std::sig_atomic_t alt_screen;
  volatile std::sig_atomic_t wrap_off;
  volatile std::sig_atomic_t title;
  volatile std::sig_atomic_t cursor_hidden;
};
extern Settings wanted;
extern Settings applied;

// Set when a write shows the terminal is gone (hung up, reader closed).
extern volatile std::sig_atomic_t output_broken;

// console_bind: records the user's terminal settings; false when standard
// input is no terminal or they cannot be read.
bool save_user_settings();
// Applies what is wanted and not applied; on entering the program's screen
// the encoder is told the terminal's contents are unknown (through
// on_screen_entered) and standard error is held. Called with the console lock
// held (console.cpp), never from a signal handler. Nothing while the process
// is in the background.
void apply_wanted();
// Undoes every applied setting, with plain write() and tcsetattr() only.
// Async-signal-safe: the signal handlers, the exit and process_exit call it.
// Never waits long: the bytes (and the held messages) get about a second in
// all, after which the caller goes on whether or not the terminal took them.
// In the background the terminal's settings are the shell's and stay.
void give_back();
// The undoing of one setting while the rest stays (the console's calls that
// turn wrapping or the cursor back on, or change the title text).
void set_wrap_on();
void set_cursor_shown();
void set_title(const char* title);
// Writes everything, waiting when the terminal is busy. False when the output
// is gone. Async-signal-safe.
bool write_all(const char* data, std::size_t size);
// give_back and release_messages: writes what the terminal takes before the
// deadline (monotonic_ns), never waiting past it. False when time ran out
// or the output is gone. Async-signal-safe.
bool write_within(const char* data, std::size_t size, std::int64_t deadline_ns);
// Both descriptors are the same terminal (a is one at all).
bool same_terminal(int a, int b);
// The process group is the terminal's foreground group (or there is no
// terminal).
bool in_foreground();

// ---- messages.cpp ---------------------------------------------------------------

// apply_wanted, on entering the program's screen or in the background:
// standard error, when it is the program's terminal, goes to an anonymous
// file in memory until release_messages.
void hold_messages();
// give_back: standard error is the terminal again, and what was held is
// written out on it, without the sound libraries' noise (noise.h), until
// the deadline. Async-signal-safe.
void release_messages(std::int64_t deadline_ns);

// ---- signals.cpp ----------------------------------------------------------------

// Set by the handlers, taken by the console and the writer thread: lock-free
// atomics, safe in handlers and between threads.
extern std::atomic<int> resized;  // SIGWINCH: read the size again
extern std::atomic<int> resumed;  // SIGCONT: take the terminal again

// console_bind, once: installs the handlers and the give-back at exit. The
// handlers that write to the terminal run on the calling thread.
void install_signal_handlers();
// process_exit and the exit: holds the writer thread and signals, gives back.
void give_back_at_exit();

// ---- console.cpp ----------------------------------------------------------------

// The frame writer on the program's terminal.
extern terminal::FrameWriter frame_writer;

// apply_wanted, on entering the program's screen: the next frame repaints.
void on_screen_entered();
// The frame writer found the terminal gone, or output_broken is set.
bool output_gone();
// The frame writer's non-blocking description of the terminal, -1 when it
// has none (write_within then writes on standard output, in small pieces).
int nonblocking_terminal_fd();
// The rest run with the console's lock held.
// Something the program wants of its terminal is not applied: the process
// was in the background meanwhile.
bool terminal_owed();
// In front: after a resume, or after time in the background, take the
// terminal (again); the screen is repainted. Continued in the background
// after a stop no handler saw (SIGSTOP, then `bg`): give back what is still
// applied.
void follow_signals();
// The terminal wants the latest frame (again, or the rest of it).
bool repaint_due();
// The latest frame again (the writer thread).
void repaint();
// The newer frame waits for the terminal's answer (or the link's next frame
// time), not for room on the terminal.
bool frame_held(std::int64_t now);

// ---- writer_thread.cpp ------------------------------------------------------------

// The console's lock: the program's calls and the writer thread take it
// before they touch the terminal, the frame writer or the input; never a
// signal handler.
void console_lock();
void console_unlock();
struct ConsoleLocked {
  ConsoleLocked() { console_lock(); }
  ~ConsoleLocked() { console_unlock(); }
  ConsoleLocked(const ConsoleLocked&) = delete;
  ConsoleLocked& operator=(const ConsoleLocked&) = delete;
};
// console_bind, once: the writer thread, which takes no signal.
void start_writer();
// The signal handlers, before they give the terminal back: the writer thread
// finishes what it is doing (waited for 0.2 s at most) and then leaves the
// terminal alone until writer_release. Async-signal-safe; a no-op on the
// writer thread itself.
void writer_hold();
void writer_release();
// SIGWINCH and SIGCONT: the writer thread looks at the terminal now.
// Async-signal-safe.
void writer_wake();

// ---- input.cpp --------------------------------------------------------------------

// The flow control on the program's terminal: the probe, the answers, the
// frames' leave; its snapshot (terminal_link.shown) is what the give-back reads.
extern terminal::Link terminal_link;

// The rest run with the console's lock held.
// console_bind: nothing read yet; whether the terminal can be asked.
void input_bind();
// Once raw keys are applied: the probe, the first time.
void ask_terminal();
// Reads what the input has ready, without waiting: answers out, keys into
// the key queue.
void take_input();
// The writer thread: input is worth waiting for (an answer is owed).
bool input_awaited();
// The writer thread: when to look again without input (the probe given up,
// held bytes given up as keys, an answer given up), 0 for never.
std::int64_t input_due_ns();
// The terminal given back and taken again: what the filter held is stale.
void input_resumed();
// give_back, before the terminal's modes go back: the last request, then
// its answer awaited (bounded as link_await_plan says, and not past the
// deadline), so that no answer reaches the shell. Async-signal-safe.
void await_answers(std::int64_t deadline_ns);

// ---- system.cpp -------------------------------------------------------------------

// The tick count's clock: the monotonic clock without the time stopped
// (stop_clock.h); the stop handlers keep it.
extern StopClock stop_clock;
// Nanoseconds on the monotonic clock, for deadlines. Async-signal-safe.
std::int64_t monotonic_ns();

}  // namespace platform::posix
