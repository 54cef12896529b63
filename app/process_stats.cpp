/*
 * Reads figures about the running process and its machine from /proc and system calls, and runs
 * child programs while capturing their output. The queries keep nothing between calls, and a
 * source that cannot be read gives a fallback such as 0 or an empty string. RunChild blocks its
 * caller: it spawns, drains the pipe until end of file, then reaps the child.
 */
#include "app/process_stats.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

extern char** environ;

size_t ProcessStats::ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  // The second field counts resident pages, not bytes: 2,560 pages of 4,096 bytes make 10,485,760.
  if (!(statm >> pages >> resident)) return 0;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

size_t ProcessStats::PeakResidentBytes() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<size_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

double ProcessStats::MonotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string ProcessStats::SelfPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  // readlink writes no terminating null, so the length has to come from `n`.
  return std::string(buf, static_cast<size_t>(n));
}

std::string ProcessStats::CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
  return "unknown";
}

std::string ProcessStats::LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(in >> one >> five >> fifteen)) return "";
  return one + " " + five + " " + fifteen;
}

unsigned ProcessStats::CoreCount() {
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown.
  return n ? n : 1;
}

std::string ProcessStats::RunChild(const std::string& exe, const std::vector<std::string>& args,
                                   const std::string& stderrPath, int& exitCode,
                                   const std::function<void(std::string_view)>& onLine,
                                   const std::function<void(int pid)>& started) {
  exitCode = -1;
  int pipeFds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy dup2 makes on its
  // stdout stays open.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                   stderrPath.empty() ? "/dev/null" : stderrPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> all;
  all.reserve(args.size() + 1);
  all.push_back(exe);
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into the strings of `all`, which must stay unchanged until the spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, the read loop would never see end of file.
  close(pipeFds[1]);
  std::string out;
  if (rc != 0) {
    close(pipeFds[0]);
    return out;
  }
  if (started) started(static_cast<int>(pid));
  char buf[4096];
  size_t lineStart = 0;
  for (;;) {
    const ssize_t n = read(pipeFds[0], buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      // `lineStart` outlives each read, so split lines are joined: "ab\ncd" then "e\n" gives "ab"
      // and "cde". A last piece without a newline is only in the returned text. The view points
      // into `out`, which a later append may move, so `onLine` must copy what it keeps.
      for (size_t nl; onLine && (nl = out.find('\n', lineStart)) != std::string::npos;) {
        onLine(std::string_view(out).substr(lineStart, nl - lineStart));
        lineStart = nl + 1;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(pipeFds[0]);
  int status = 0;
  // Waiting before draining could deadlock, with the child blocked on a full pipe.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
  return out;
}
