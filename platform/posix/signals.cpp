// platform/posix/signals: the signal handlers.
//
// Ways out and their exit status:
//   end of show, quit key            the program's own code (0, or 1 after a
//                                    failed music start)
//   SIGINT, SIGTERM, SIGHUP, SIGQUIT terminal given back, then exit code 128 +
//                                    the signal number (130, 143, 129, 131)
//   SIGSEGV, SIGBUS, SIGFPE, SIGILL, terminal given back, then the signal's
//   SIGABRT                          earlier action: death by that signal, or
//                                    a sanitizer's report
// A stop from outside (SIGTSTP) gives the terminal back until the process
// continues; after SIGCONT (also after a SIGSTOP no handler sees) and after
// SIGWINCH the writer thread takes the terminal again and repaints.
//
// The handlers that write to the terminal run on the main thread, so that
// their bytes never mix with what the program writes there; other threads
// pass them on, and the writer thread is held while they give back.
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

#include "platform/posix/posix.h"

namespace platform::posix {

std::atomic<int> resized{1};
std::atomic<int> resumed{0};

namespace {

volatile std::sig_atomic_t stopping = 0;  // inside the SIGTSTP handler
pthread_t main_thread;

alignas(16) char signal_stack[65536];

// Handlers that write to the terminal run on the main thread; other threads
// pass them on.
bool pass_to_main(int sig) {
  if (pthread_equal(pthread_self(), main_thread)) return false;
  pthread_kill(main_thread, sig);
  return true;
}

void on_quit_signal(int sig) {
  if (pass_to_main(sig)) return;
  writer_hold();
  give_back();
  _exit(128 + sig);
}

// What each fatal signal did before the program's handler: the default
// death, or a sanitizer's report.
struct sigaction before_fatal[NSIG];

void on_fatal_signal(int sig, siginfo_t* info, void*) {
  writer_hold();
  give_back();
  sigaction(sig, &before_fatal[sig], nullptr);
  // A signal that was sent (kill, abort) is sent again; after a fault the
  // return runs the faulting instruction again, so the earlier handler sees
  // the real fault.
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

void on_stop_signal(int sig) {
  if (pass_to_main(sig)) return;
  const int saved_errno = errno;
  stopping = 1;
  writer_hold();
  give_back();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  struct sigaction sa{};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
  stopping = 0;
  resumed = 1;
  writer_release();
  writer_wake();
  errno = saved_errno;
}

void on_continue_signal(int) {
  // Also after SIGSTOP, which no handler sees: the shell may have changed the
  // terminal meanwhile.
  if (!stopping) {
    resumed = 1;
    writer_wake();
  }
}

void on_resize_signal(int) {
  resized = 1;
  writer_wake();
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void install_signal_handlers() {
  main_thread = pthread_self();
  stack_t ss{};
  ss.ss_sp = signal_stack;
  ss.ss_size = sizeof signal_stack;
  sigaltstack(&ss, nullptr);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) install(sig, on_quit_signal, 0);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa{};
    sa.sa_sigaction = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    sigaction(sig, &sa, &before_fatal[sig]);
  }
  install(SIGTSTP, on_stop_signal, SA_RESTART);
  install(SIGCONT, on_continue_signal, SA_RESTART);
  install(SIGWINCH, on_resize_signal, SA_RESTART);
  // A closed reader or a terminal in the background makes writes fail, not
  // end or stop the show.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);
  std::atexit(give_back_at_exit);
}

void give_back_at_exit() {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  // The writer thread stays held: nothing more goes to the terminal.
  writer_hold();
  give_back();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace platform::posix
