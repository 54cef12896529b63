// Runs the rockfall binary itself (no shell) in a fresh directory per test, for scenarios that
// need whole processes: recordings, replays, windows.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace rockfall_process {

struct RunResult {
  int exitCode = -1;
  std::string output;    // stdout and stderr
  long peakRssKb = 0;    // the most memory the run held
  bool timedOut = false;  // killed at its time limit
};

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The digest a run prints last ("state digest: 0x…"), or "" when it printed none.
inline std::string Digest(const std::string& output) {
  std::smatch m;
  return std::regex_search(output, m, std::regex("state digest: (0x[0-9a-f]{16})")) ? m[1].str()
                                                                                    : "";
}

// dir_ is <temp>/<prefix>-<pid>-<test name>, with an empty data/ inside, removed afterwards.
class RockfallProcessTest : public ::testing::Test {
 protected:
  explicit RockfallProcessTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) /
           (prefix_ + "-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "data");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs the game with these arguments, stdout and stderr into one text. A run still going
  // after `timeoutSeconds` is killed (exit code 128 + SIGKILL, `timedOut`). `env` entries
  // ("NAME=value") are added to the environment, replacing any of the same name.
  RunResult Rockfall(std::vector<std::string> args, int timeoutSeconds = 300,
                     const std::vector<std::string>& env = {}) const {
    std::vector<std::string> envText = env;
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      const std::string_view name = entry.substr(0, entry.find('=') + 1);
      if (std::none_of(env.begin(), env.end(),
                       [&](const std::string& added) { return added.rfind(name, 0) == 0; }))
        envText.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = (dir_ / "out.txt").string();
    args.insert(args.begin(), ROCKFALL_EXE);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = -1;
    RunResult r;
    if (posix_spawn(&pid, ROCKFALL_EXE, &files, nullptr, argv.data(), envp.data()) == 0) {
      int status = 0;
      rusage usage{};
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
      while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          r.timedOut = true;
          kill(pid, SIGKILL);
          wait4(pid, &status, 0, &usage);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      r.peakRssKb = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&files);
    r.output = ReadFile(out);
    return r;
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;

 private:
  std::string prefix_;
};

}  // namespace rockfall_process
