// AnalyticsStandIn: the analytics and crash-reporting SDKs, local. Everything they are told
// (collection switches, crash log lines, exception reports, the dependency check's outcome) is
// appended to a log file in the data directory (never through a symlink, never into a FIFO or
// a device). The dependency check completes on its own std::thread worker after a short
// real-time delay, with whatever status it was told to report (where there are no threads, on
// the game loop after the same delay). Every call is thread-safe.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/data_file.h"
#include "game/services/analytics_sdk.h"

class AnalyticsStandIn : public AnalyticsSdk::ISdk {
 public:
  struct Options {
    std::string logFile;  // "" keeps the lines in memory only
    AnalyticsSdk::DependencyStatus status = AnalyticsSdk::DependencyStatus::Available;
    double checkDelaySeconds = 0.5;  // real time, on the worker
  };

  explicit AnalyticsStandIn(Options options);
  // Stops and joins the workers; a check still waiting then never completes.
  ~AnalyticsStandIn() override;
  AnalyticsStandIn(const AnalyticsStandIn&) = delete;
  AnalyticsStandIn& operator=(const AnalyticsStandIn&) = delete;

  void CheckAndFixDependenciesAsync(
      std::function<void(AnalyticsSdk::DependencyStatus)> onDone) override;
  void SetAnalyticsCollectionEnabled(bool enabled) override;
  void SetCrashlyticsCollectionEnabled(bool enabled) override;
  void Log(const std::string& message) override;
  void RecordException(const std::string& type, const std::string& message) override;

  // The status later checks report.
  void SetStatus(AnalyticsSdk::DependencyStatus status);
  // While held, checks wait on their worker (after their delay) until released: lets a test
  // act before the completion without sleeping.
  void HoldChecks();
  void ReleaseChecks();
  // Waits for every started check to finish.
  void JoinWorkers();
  // Ends the checks still waiting (they never complete) and joins every worker. Later checks
  // are refused.
  void Stop();

  // --- read-outs
  bool AnalyticsCollectionEnabled() const;
  bool CrashCollectionEnabled() const;
  int ChecksStarted() const;
  int ChecksCompleted() const;
  // Crash log lines and exception reports, in order ("exception <type>: <message>").
  std::vector<std::string> CrashReports() const;
  // Every line written to the log file, in order.
  std::vector<std::string> Lines() const;

 private:
  void Write(const std::string& line);  // mutex held
  void CompleteOnLoop(const std::function<void(AnalyticsSdk::DependencyStatus)>& onDone);

  const Options options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  AnalyticsSdk::DependencyStatus status_;
  bool held_ = false;
  bool stopping_ = false;
  bool analyticsEnabled_ = false;
  bool crashEnabled_ = false;
  int started_ = 0;
  int completed_ = 0;
  std::vector<std::string> crashReports_;
  std::vector<std::string> lines_;
  DataFile::Appender file_;  // closed after a failed write: said once, lines kept in memory
  std::vector<std::thread> workers_;
};
