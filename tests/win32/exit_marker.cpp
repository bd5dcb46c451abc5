// quorvanel-exit-marker: the Windows smoke test's witness of how the program
// ended, apart from wine's own exit status (wine 8 passes the code on; the
// smoke test checks that the two agree). This test-only launcher runs the
// program as its child on the same console, waits for it, and writes
// "exit CODE" (the child's own exit code) to a file. The shipped program
// writes no such file and reads no variable for it.
//
//   quorvanel-exit-marker.exe MARKER PROGRAM
//
// Exit status: the child's, or 2 when it could not be started.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quorvanel-exit-marker MARKER PROGRAM\n");
    return 2;
  }
  std::string command = std::string("\"") + argv[2] + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
    std::fprintf(stderr, "quorvanel-exit-marker: cannot start %s (error %lu)\n", argv[2], GetLastError());
    return 2;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  if (std::FILE* f = std::fopen(argv[1], "w")) {
    std::fprintf(f, "exit %lu\n", code);
    std::fclose(f);
  }
  return static_cast<int>(code);
}
