/*
 * Records what the game reports to analytics and crash reporting, in memory and, while the log
 * file is open, on disk. The public calls take one mutex, change the state and pass a line to
 * Write, which expects that mutex to be held. A dependency check runs on a worker thread, or on
 * the game loop where there are no threads, and reports its status after the lock is released.
 * Stop wakes the waiting workers and joins them, and the destructor relies on it.
 */
#include "platform/sdk/analytics_stand_in.h"

#include <chrono>
#include <ctime>
#include <utility>

#include "engine/log.h"
#include "engine/main_thread.h"
#include "platform/sdk/stand_in_scheduler.h"

namespace {

// Uses gmtime_r because plain gmtime returns a buffer shared between threads. The result has 20
// characters, which fit the buffer with their terminator.
std::string Timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

}  // namespace

// `status_` reads from `options_`, not from the moved parameter, so `options_` must stay declared
// first.
AnalyticsStandIn::AnalyticsStandIn(Options options)
    : options_(std::move(options)), status_(options_.status) {
  if (!options_.logFile.empty()) {
    const DataFile::WriteResult opened = file_.Open(options_.logFile);
    // Said already when the session's rules refused it; not when something else is there (a
    // directory, a FIFO, a link), which only this open finds.
    if (!opened && DataFile::WritesRefused(options_.logFile).empty())
      DataFile::LeaveUntouchedAndSay("AnalyticsStandIn", options_.logFile,
                                     opened.error + "; the analytics log is kept in memory");
  }
}

AnalyticsStandIn::~AnalyticsStandIn() { Stop(); }

// The lock is released before the join because the workers need it to wake up and see the flag.
// Calling this again is harmless: the worker list is empty by then.
void AnalyticsStandIn::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  JoinWorkers();
}

// The line goes into memory first, so a failed write loses nothing there. Only the file's copy
// carries a timestamp.
void AnalyticsStandIn::Write(const std::string& line) {
  lines_.push_back(line);
  if (!file_.IsOpen()) return;
  const DataFile::WriteResult written = file_.Append(Timestamp() + ' ' + line + '\n');
  if (!written) {
    ::Log::Error("AnalyticsStandIn: {}; the analytics log is kept in memory from here on",
                 written.error);
    file_.Close();
  }
}

// After Stop the request is dropped: nothing is counted and `onDone` is never called.
void AnalyticsStandIn::CheckAndFixDependenciesAsync(
    std::function<void(AnalyticsSdk::DependencyStatus)> onDone) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  ++started_;
  Write("core: dependency check started");
  if constexpr (!MainThread::kWorkerThreads) {
    // No worker: the check completes on the game loop after the same real-time delay.
    StandInScheduler::After(static_cast<float>(options_.checkDelaySeconds),
                            [this, onDone = std::move(onDone)] { CompleteOnLoop(onDone); });
    return;
  }
  // The mutex is still held here, so the worker cannot finish its check before this call returns,
  // and the "started" line comes first.
  workers_.emplace_back([this, onDone = std::move(onDone)] {
    AnalyticsSdk::DependencyStatus status;
    {
      std::unique_lock lock(mutex_);
      const auto delay = std::chrono::duration<double>(options_.checkDelaySeconds);
      // Only stopping cuts the delay short. ReleaseChecks also wakes this wait, but the predicate
      // sends it back to sleep: released after 0.1 s of a 0.5 s delay, the check still takes the
      // full 0.5 s.
      wake_.wait_for(lock, delay, [this] { return stopping_; });
      wake_.wait(lock, [this] { return !held_ || stopping_; });
      if (stopping_) return;
      // The status is read at completion, so a SetStatus made during the delay or while held
      // counts for this check.
      status = status_;
      ++completed_;
      Write("core: dependency check completed: " + std::string(AnalyticsSdk::ToString(status)));
    }
    // Outside the lock: the handler calls back into this SDK.
    if (onDone) onDone(status);
  });
}

// The inner scope frees the mutex before the handler runs. std::mutex is not recursive, so a
// handler that called back into this object would otherwise lock up.
void AnalyticsStandIn::CompleteOnLoop(
    const std::function<void(AnalyticsSdk::DependencyStatus)>& onDone) {
  AnalyticsSdk::DependencyStatus status;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    status = status_;
    ++completed_;
    Write("core: dependency check completed: " + std::string(AnalyticsSdk::ToString(status)));
  }
  if (onDone) onDone(status);
}

void AnalyticsStandIn::SetAnalyticsCollectionEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  analyticsEnabled_ = enabled;
  Write(std::string("analytics: collection ") + (enabled ? "enabled" : "disabled"));
}

void AnalyticsStandIn::SetCrashlyticsCollectionEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  crashEnabled_ = enabled;
  Write(std::string("crash: collection ") + (enabled ? "enabled" : "disabled"));
}

// The report list keeps the bare message and the log adds a prefix: "a" is stored as "a" in the
// one and "crash: log a" in the other.
void AnalyticsStandIn::Log(const std::string& message) {
  std::lock_guard lock(mutex_);
  crashReports_.push_back(message);
  Write("crash: log " + message);
}

void AnalyticsStandIn::RecordException(const std::string& type, const std::string& message) {
  std::lock_guard lock(mutex_);
  crashReports_.push_back("exception " + type + ": " + message);
  Write("crash: exception " + type + ": " + message);
}

void AnalyticsStandIn::SetStatus(AnalyticsSdk::DependencyStatus status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void AnalyticsStandIn::HoldChecks() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void AnalyticsStandIn::ReleaseChecks() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  wake_.notify_all();
}

// Takes the threads out under the lock and joins them without it, since they need the mutex to
// finish. With checks held this blocks until another thread releases or stops them.
void AnalyticsStandIn::JoinWorkers() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (std::thread& t : workers) {
    if (!t.joinable()) continue;
    // The last reference may drop inside a completion handler, on the worker itself.
    if (t.get_id() == std::this_thread::get_id())
      t.detach();
    else
      t.join();
  }
}

bool AnalyticsStandIn::AnalyticsCollectionEnabled() const {
  std::lock_guard lock(mutex_);
  return analyticsEnabled_;
}

bool AnalyticsStandIn::CrashCollectionEnabled() const {
  std::lock_guard lock(mutex_);
  return crashEnabled_;
}

int AnalyticsStandIn::ChecksStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}

int AnalyticsStandIn::ChecksCompleted() const {
  std::lock_guard lock(mutex_);
  return completed_;
}

// Returns a copy, so the caller can read it while other threads go on adding reports.
std::vector<std::string> AnalyticsStandIn::CrashReports() const {
  std::lock_guard lock(mutex_);
  return crashReports_;
}

std::vector<std::string> AnalyticsStandIn::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}
