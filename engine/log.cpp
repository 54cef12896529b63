/*
 * Sends each log line through one gate, Log::Write: first the entered world's threshold, then a
 * copy into every live capture, then a spdlog logger that fans out to stderr and an optional file.
 * The sinks, captures and their locks sit in one shared LogState, created on first use. Captures
 * register themselves there while alive, and captureMutex guards both their list and their lines.
 * A line dropped by the world's threshold reaches neither captures nor sinks.
 */
#include "engine/log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

#include "engine/world.h"

namespace {

struct LogState {
  // The dist sink's own mutex makes swapping the file sink safe while other threads log.
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks;
  std::shared_ptr<spdlog::sinks::stderr_sink_mt> stderrSink;
  // Null while no log file is open; read and changed under fileMutex.
  std::shared_ptr<spdlog::sinks::basic_file_sink_mt> fileSink;
  std::mutex fileMutex;  // serialises SetFile calls
  std::unique_ptr<spdlog::logger> logger;

  std::atomic<int> captureCount{0};  // lets Write skip the capture lock when nobody listens
  std::mutex captureMutex;
  // Pointers to captures owned elsewhere; each removes itself in its destructor.
  std::vector<LogCapture*> captures;

  LogState() {
    sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
    stderrSink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    stderrSink->set_pattern("[%l] %v");
    stderrSink->set_level(spdlog::level::info);
    sinks->add_sink(stderrSink);
    // Not registered with spdlog's global registry: nobody else can reconfigure it.
    logger = std::make_unique<spdlog::logger>("rockfall", sinks);
    logger->set_level(spdlog::level::debug);
    // Debug is the lowest level used here, so every line the logger accepts is flushed at once.
    logger->flush_on(spdlog::level::debug);  // a crash must not eat the last lines
  }
};

// Never destroyed: threads and static destructors may still log during shutdown.
LogState& State() {
  static LogState* state = new LogState();
  return *state;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return spdlog::level::debug;
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warning:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
  }
  // Reached only by a value outside the four enumerators, which is then logged as an error.
  return spdlog::level::err;
}

struct WorldLogLevel {
  LogLevel least = LogLevel::Debug;
};

// Only a world a thread has entered can quiet it: workers log from threads of no world, and
// reading the main world's states from there would race with the main thread.
bool QuietedByWorld(LogLevel level) {
  World* w = World::Entered();
  // Relies on LogLevel being declared from least to most severe: with least at Warning, Info (1 <
  // 2) is dropped and Warning (2 < 2 is false) passes.
  return w && level < w->Get<WorldLogLevel>().least;
}

}  // namespace

void Log::Debug(std::string_view text) { Write(LogLevel::Debug, text); }
void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  if (QuietedByWorld(level)) return;
  LogState& s = State();
  if (s.captureCount.load(std::memory_order_acquire) > 0) {
    std::lock_guard lock(s.captureMutex);
    // The text is copied because the view need not outlive the call.
    for (LogCapture* c : s.captures) c->lines_.push_back({level, std::string(text)});
  }
  s.logger->log(ToSpd(level), spdlog::string_view_t(text.data(), text.size()));
}

void Log::WriteFormatted(LogLevel level, fmt::string_view format, fmt::format_args args) {
  if (QuietedByWorld(level)) return;  // not even formatted
  fmt::memory_buffer line;  // 500 characters inline
  fmt::vformat_to(fmt::appender(line), format, args);
  Write(level, std::string_view(line.data(), line.size()));
}

// Moves the threshold of the stderr sink alone; raising the logger's own level would also keep
// lines from the file.
void Log::SetMinimumLevel(LogLevel level) { State().stderrSink->set_level(ToSpd(level)); }

void Log::SetWorldMinimumLevel(LogLevel level) { World::Current().Get<WorldLogLevel>().least = level; }

void Log::SetFile(const std::string& path) {
  LogState& s = State();
  std::lock_guard lock(s.fileMutex);
  if (s.fileSink) {
    // Detached before the flush and reset, so no other thread can still be writing to the sink
    // when it closes.
    s.sinks->remove_sink(s.fileSink);
    s.fileSink->flush();
    s.fileSink.reset();
  }
  if (path.empty()) return;
  try {
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, /*truncate=*/false);
    sink->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
    sink->set_level(spdlog::level::debug);
    s.sinks->add_sink(sink);
    s.fileSink = std::move(sink);
  } catch (const std::exception& e) {
    // Logging with fileMutex held cannot deadlock, since Write does not take it. The previous file
    // is already closed by now, so logging goes on without one.
    Error(std::string("Log: cannot open log file ") + path + ": " + e.what());
  }
}

LogCapture::LogCapture() {
  LogState& s = State();
  std::lock_guard lock(s.captureMutex);
  s.captures.push_back(this);
  s.captureCount.fetch_add(1, std::memory_order_release);
}

LogCapture::~LogCapture() {
  LogState& s = State();
  std::lock_guard lock(s.captureMutex);
  // The search always finds this entry: the constructor added it and a capture cannot be copied.
  // Taking the lock waits out a Write that is still appending to lines_.
  s.captures.erase(std::find(s.captures.begin(), s.captures.end(), this));
  s.captureCount.fetch_sub(1, std::memory_order_release);
}

const std::vector<LogCapture::Line>& LogCapture::Lines() const { return lines_; }

// Takes no lock itself, because Count locks captureMutex and a std::mutex must not be locked twice
// by one thread.
bool LogCapture::Contains(std::string_view exactText) const { return Count(exactText) > 0; }

bool LogCapture::Contains(LogLevel level, std::string_view exactText) const {
  std::lock_guard lock(State().captureMutex);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const Line& l) { return l.level == level && l.text == exactText; });
}

// An empty part matches any line, so the result is then false only if nothing was captured.
bool LogCapture::ContainsSubstring(std::string_view part) const {
  std::lock_guard lock(State().captureMutex);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const Line& l) { return l.text.find(part) != std::string::npos; });
}

int LogCapture::Count(std::string_view exactText) const {
  std::lock_guard lock(State().captureMutex);
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                        [&](const Line& l) { return l.text == exactText; }));
}

// Matches the level exactly, not as a minimum: after one Warning and two Errors,
// CountAt(LogLevel::Warning) is 1.
int LogCapture::CountAt(LogLevel level) const {
  std::lock_guard lock(State().captureMutex);
  return static_cast<int>(
      std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.level == level; }));
}

// Empties this capture only; it stays registered and goes on recording.
void LogCapture::Clear() {
  std::lock_guard lock(State().captureMutex);
  lines_.clear();
}
