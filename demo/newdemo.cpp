// The program quorvanel: binds the terminal and the sound library, runs the
// show, releases the library. It takes no arguments.
#include "demo/newdemo.h"
#include "musalib/musalib.h"
#include "platform/console.h"
#include "platform/process.h"

int main() {
  platform::console_bind();
  musalib::bind_sound_library();
  const int code = newdemo::main_body();
  musalib::release_sound_library();
  platform::process_exit(code);
}
