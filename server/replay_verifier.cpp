#include "server/replay_verifier.h"
#include "engine/sanitizers.h"

#include "engine/replay.h"
#include "engine/replay_recorder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace server {
namespace {

// A sanitizer's shadow memory is terabytes of address space: there only the resident size is
// watched.
constexpr bool kAddressLimitWorks = !kAddressSanitizer && !kThreadSanitizer;

constexpr rlim_t kMaxFileBytes = rlim_t{64} << 20;  // the start files of a replay stay far below

std::string ReadText(const fs::path& p, size_t max) {
  std::ifstream in(p, std::ios::binary);
  std::string s;
  s.resize(max);
  in.read(s.data(), static_cast<std::streamsize>(max));
  s.resize(static_cast<size_t>(in.gcount()));
  return s;
}

// The last non-empty line of the child's output, for a reason an operator can act on.
std::string LastLine(const std::string& output) {
  size_t end = output.find_last_not_of("\r\n ");
  if (end == std::string::npos) return "";
  const size_t start = output.rfind('\n', end);
  std::string line = output.substr(start == std::string::npos ? 0 : start + 1,
                                   end - (start == std::string::npos ? 0 : start + 1) + 1);
  if (line.size() > 300) line = line.substr(0, 300) + "...";
  return line;
}

size_t ResidentBytes(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  size_t pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

struct ChildResult {
  bool started = false;
  bool timedOut = false;
  bool tooBig = false;
  int status = 0;
  double seconds = 0;
};

ChildResult RunChild(const std::vector<std::string>& args, const std::vector<std::string>& env,
                     const std::string& dir, const std::string& outputPath, double budgetSeconds,
                     size_t memoryBytes) {
  // Everything the child needs is built before fork: after it, a child of a threaded process
  // may only make async-signal-safe calls until exec.
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const rlim_t cpu = static_cast<rlim_t>(budgetSeconds) + 2;

  ChildResult r;
  const auto start = std::chrono::steady_clock::now();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return r;
  if (pid == 0) {
    ::setpgid(0, 0);
    // A server killed meanwhile leaves no replay running (its job goes back to the queue).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(125);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // Nothing of the server's (its sockets, the database's) stays open in the replay.
    ::close_range(3, ~0U, 0);
    const rlimit cpuLimit{cpu, cpu};
    const rlimit noCore{0, 0};
    const rlimit files{kMaxFileBytes, kMaxFileBytes};
    const rlimit fds{256, 256};
    ::setrlimit(RLIMIT_CPU, &cpuLimit);
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::setrlimit(RLIMIT_FSIZE, &files);
    ::setrlimit(RLIMIT_NOFILE, &fds);
    if (memoryBytes > 0 && kAddressLimitWorks) {
      const rlimit as{memoryBytes, memoryBytes};
      ::setrlimit(RLIMIT_AS, &as);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also here: whichever runs first, the group exists before a kill
  r.started = true;
  const auto deadline = start + std::chrono::duration<double>(budgetSeconds);
  auto pause = std::chrono::microseconds(500);
  for (;;) {
    const pid_t done = ::waitpid(pid, &r.status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    const bool late = std::chrono::steady_clock::now() > deadline;
    const bool big = memoryBytes > 0 && ResidentBytes(pid) > memoryBytes;
    if (late || big) {
      r.timedOut = late;
      r.tooBig = big && !late;
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &r.status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

std::string StatusText(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    if (sig == SIGXCPU) return "out of CPU time";
    return std::string("killed by signal ") + std::to_string(sig);
  }
  return "status " + std::to_string(status);
}

}  // namespace

std::string GameBesideThisProgram() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  const fs::path game = self.parent_path() / "rockfall";
  return fs::is_regular_file(game, ec) ? game.string() : "";
}

ChildProcessVerifier::ChildProcessVerifier(Options options)
    : options_(std::move(options)), assetsDigest_(ReplayRecorder::FolderDigest(options_.assetsRoot)) {}

VerifyVerdict ChildProcessVerifier::Verify(const VerifyRequest& request) {
  VerifyVerdict v;
  // The game plays a recording of other assets for as long as its checkpoints hold; a proof
  // is held to the server's own content. A file that does not parse is the game's to refuse.
  Replay replay;
  std::string parseError;
  if (Replay::Parse(request.recording, replay, parseError) && replay.assetsDigest != 0 &&
      replay.assetsDigest != assetsDigest_) {
    v.reason = "it was recorded with other assets than the server's";
    return v;
  }
  std::error_code ec;
  fs::create_directories(options_.workDir, ec);
  std::string tmpl = (fs::path(options_.workDir) / "verify-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    v.reason = "the server could not make a scratch directory to replay in";
    return v;
  }
  const fs::path dir = tmpl;
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code e;
      fs::remove_all(dir, e);
    }
  } cleanup{dir};

  const fs::path recording = dir / "run.rfreplay";
  const fs::path report = dir / "report.json";
  const fs::path output = dir / "output.txt";
  {
    std::ofstream out(recording, std::ios::binary);
    out.write(request.recording.data(), static_cast<std::streamsize>(request.recording.size()));
    if (!out.flush()) {
      v.reason = "the server could not store the recording to replay it";
      return v;
    }
  }
  fs::create_directories(dir / "tmp", ec);
  // Nothing of the server's environment (a database URL, a password) reaches the child.
  const std::vector<std::string> env = {
      "PATH=/usr/bin:/bin",
      "HOME=" + dir.string(),
      "TMPDIR=" + (dir / "tmp").string(),
      "XDG_DATA_HOME=" + (dir / "xdg").string(),
      "ROCKFALL_ASSETS=" + options_.assetsRoot,
      "LC_ALL=C",
  };
  const std::vector<std::string> args = {options_.gamePath, "--headless",  "--replay",
                                         recording.string(), "--replay-report", report.string()};
  const ChildResult child = RunChild(args, env, dir.string(), output.string(),
                                     options_.timeBudgetSeconds, options_.memoryBytes);
  v.seconds = child.seconds;
  if (!child.started) {
    v.reason = "the server could not start the game to replay the recording";
    return v;
  }
  if (child.timedOut) {
    v.reason = "its replay took longer than the " +
               std::to_string(static_cast<int>(options_.timeBudgetSeconds)) + " s allowed";
    return v;
  }
  if (child.tooBig) {
    v.reason = "its replay took more than the " + std::to_string(options_.memoryBytes >> 20) +
               " MiB of memory allowed";
    return v;
  }

  const nlohmann::json j = nlohmann::json::parse(ReadText(report, 1 << 20), nullptr, false);
  if (!j.is_object() || !j.contains("matched") || !j["matched"].is_boolean()) {
    const std::string last = LastLine(ReadText(output, 1 << 20));
    v.reason = "its replay did not run to the end (" + StatusText(child.status) + ")" +
               (last.empty() ? "" : ": " + last);
    return v;
  }
  v.frames = j.value("frames", int64_t{0});
  if (!j["matched"].get<bool>()) {
    // The game names the file it was given: the server's scratch path is nobody's business.
    std::string error = j.value("error", std::string("?"));
    for (const std::string& name : {"the replay " + recording.string(), recording.string()})
      for (size_t at = error.find(name); at != std::string::npos; at = error.find(name))
        error.replace(at, name.size(), "the recording");
    v.reason = (j.contains("digest") ? "its replay does not match the recording: "
                                     : "its recording cannot be replayed: ") +
               error;
    return v;
  }
  if (j.contains("newBestTimes") && j["newBestTimes"].is_array())
    for (const nlohmann::json& b : j["newBestTimes"])
      if (b.is_object() && b.contains("milliseconds") && b["milliseconds"].is_number_integer())
        v.provedScore = std::max(v.provedScore, b["milliseconds"].get<int64_t>());
  if (v.provedScore < 0) {
    v.reason = "its replay sets no new best time";
    return v;
  }
  if (v.provedScore != request.claimedScore) {
    v.reason = "it claims " + std::to_string(request.claimedScore) + " ms, and its replay shows " +
               std::to_string(v.provedScore) + " ms";
    return v;
  }
  v.accepted = true;
  return v;
}

}  // namespace server
