/*
 * Logs the exit code, then throws ProcessExit, leaving the process running.
 */
#include "platform/fake/fake.h"
#include "platform/process.h"

namespace platform {

void process_exit(int code) {
  fake::log_event("exit:" + std::to_string(code));
  throw fake::ProcessExit{code};
}

}  // namespace platform
