// platform/win32/input: the keys from the console's input queue.
//
// The key poll runs every millisecond in the sync waits. Asking the console
// each time costs a round trip to it (under wine, to its server: a tenth of a
// core at that rate), so from the first poll on a thread of its own waits on
// the console's input handle, which is signalled while events are pending,
// and takes the events as the poll would: one by one, until a key press,
// which it remembers; then it waits until the key is consumed. The poll only
// looks at what the thread remembered. Before the first poll nobody reads
// the queue: keys pressed during the intro stay there for it.
#include <windows.h>

#include <atomic>
#include <mutex>

#include "platform/console.h"
#include "platform/ticks.h"
#include "platform/win32/keys.h"
#include "platform/win32/win32.h"

namespace platform {

static_assert(win32::KEY_SHIFT == VK_SHIFT && win32::KEY_CONTROL == VK_CONTROL &&
              win32::KEY_MENU == VK_MENU && win32::KEY_CAPITAL == VK_CAPITAL &&
              win32::KEY_NUMLOCK == VK_NUMLOCK && win32::KEY_SCROLL == VK_SCROLL &&
              win32::KEY_LSHIFT == VK_LSHIFT && win32::KEY_RSHIFT == VK_RSHIFT &&
              win32::KEY_LCONTROL == VK_LCONTROL && win32::KEY_RCONTROL == VK_RCONTROL &&
              win32::KEY_LMENU == VK_LMENU && win32::KEY_RMENU == VK_RMENU,
              "the virtual-key codes of keys.h are Windows' own");

namespace {

HANDLE g_in = INVALID_HANDLE_VALUE;  // console input: standard input, or CONIN$
bool g_in_console = false;           // false: no key can ever come
DWORD g_in_mode = 0;

std::mutex g_lock;  // guards g_keys between the poll and the thread
win32::KeyMemory g_keys;
std::atomic<bool> g_key_seen{false};  // g_keys.remembered, read without the lock
HANDLE g_thread = nullptr;
HANDLE g_stop = nullptr;   // manual reset: the give-back ends the thread
HANDLE g_taken = nullptr;  // auto reset: the remembered key was consumed

// Ctrl+C or Ctrl+Break that a terminal turned into a signal (wine's does),
// waiting for the next key poll.
std::atomic<bool> g_interrupt{false};

bool valid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }

// Takes the pending events until a key press, which is remembered.
void take_events() {
  for (;;) {
    DWORD pending = 0;
    if (!GetNumberOfConsoleInputEvents(g_in, &pending) || pending == 0) return;
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputA(g_in, &record, 1, &got) || got == 0) return;
    win32::InputEvent e{record.EventType == KEY_EVENT, false, 0, 0};
    if (e.is_key) {
      const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
      e.key_down = k.bKeyDown != FALSE;
      e.vk = k.wVirtualKeyCode;
      e.ch = static_cast<std::uint8_t>(k.uChar.AsciiChar);
    }
    if (win32::is_key_press(e)) {
      std::lock_guard<std::mutex> lock(g_lock);
      win32::remember_key(g_keys, e);
      g_key_seen.store(true, std::memory_order_release);
      return;
    }
  }
}

DWORD WINAPI watch_input(void*) {
  for (;;) {
    // A remembered key holds the queue until it is consumed.
    const HANDLE waits[2] = {g_stop, g_key_seen.load(std::memory_order_acquire) ? g_taken : g_in};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
    if (waits[1] == g_in) take_events();
  }
}

// The thread, at the first poll; where it cannot start, the poll asks the
// console itself.
bool watching() {
  static const bool started = [] {
    g_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_taken = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (g_stop != nullptr && g_taken != nullptr) g_thread = CreateThread(nullptr, 0, watch_input, nullptr, 0, nullptr);
    return g_thread != nullptr;
  }();
  return started;
}

}  // namespace

bool key_poll() {
  // The sync waits poll without presenting: a resize meanwhile is followed here.
  win32::screen_follow_size();
  if (g_interrupt.exchange(false)) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_keys.remembered = true;
    g_keys.two_part = false;
    g_key_seen.store(true, std::memory_order_release);
    return true;
  }
  if (g_key_seen.load(std::memory_order_acquire)) return true;
  if (!g_in_console) return false;
  if (!watching()) {
    if (WaitForSingleObject(g_in, 0) == WAIT_OBJECT_0) take_events();
    return g_key_seen.load(std::memory_order_acquire);
  }
  return false;
}

void key_wait() {
  for (;;) {
    sleep_ms(1);
    if (key_poll()) {
      std::lock_guard<std::mutex> lock(g_lock);
      win32::consume_key(g_keys);
      g_key_seen.store(g_keys.remembered, std::memory_order_release);
      if (!g_keys.remembered && g_taken != nullptr) SetEvent(g_taken);
      return;
    }
    if (!g_in_console) return;
  }
}

namespace win32 {

void input_bind() {
  // Keys are taken from the console even when standard input is redirected.
  g_in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!valid(g_in) || !GetConsoleMode(g_in, &mode)) {
    g_in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
    if (!valid(g_in) || !GetConsoleMode(g_in, &mode)) g_in = INVALID_HANDLE_VALUE;
  }
  if (!valid(g_in)) return;
  g_in_console = true;
  g_in_mode = mode;
  // Raw keys: no line editing, no echo, Ctrl+C a key like any other, and no
  // quick edit, whose selection would freeze the picture.
  SetConsoleMode(g_in, ENABLE_EXTENDED_FLAGS);
}

bool input_interrupt() { return !g_interrupt.exchange(true); }

void input_restore() {
  if (!g_in_console) return;
  if (g_thread != nullptr) {
    SetEvent(g_stop);
    WaitForSingleObject(g_thread, 100);
  }
  // The key that ended the show is not left for the shell to read.
  FlushConsoleInputBuffer(g_in);
  SetConsoleMode(g_in, g_in_mode);
}

}  // namespace win32

}  // namespace platform
