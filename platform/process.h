// platform/process: the way out of the process.
#pragma once

namespace platform {

// Ends the process with the exit code. The terminal is given back first. The
// fake platform throws fake::ProcessExit instead, so a test sees the code.
[[noreturn]] void process_exit(int code);

}  // namespace platform
