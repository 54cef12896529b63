// ProcessStats: what the operating system knows of this process (Linux /proc), and the child
// processes of this same executable the start-up benchmark runs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class ProcessStats {
 public:
  // Resident memory now, in bytes (0 when it cannot be read).
  static size_t ResidentBytes();
  // The most the process has been resident so far, in bytes.
  static size_t PeakResidentBytes();
  // A clock shared by every process of the machine, in seconds.
  static double MonotonicSeconds();
  // The path of the running executable ("" when unknown).
  static std::string SelfPath();
  static std::string CpuModel();
  static unsigned CoreCount();
  // The 1, 5 and 15 minute load averages as the system prints them ("" when unknown).
  static std::string LoadAverage();

  // Runs `exe` with `args`, waits for it and returns its standard output. Its standard error
  // goes to `stderrPath` ("" discards it). `exitCode` is the exit status, or -1 when it could
  // not be started or was killed. `onLine`, when set, gets each whole line of the output as it
  // comes (without its newline). `started`, when set, learns the child's process id as soon as
  // it runs (so that a caller may signal it).
  static std::string RunChild(const std::string& exe, const std::vector<std::string>& args,
                              const std::string& stderrPath, int& exitCode,
                              const std::function<void(std::string_view)>& onLine = {},
                              const std::function<void(int pid)>& started = {});
};
