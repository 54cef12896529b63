// The analytics and crash-reporting SDKs as the game sees them: two SDKs over a common core
// whose dependency check must pass before either collects data. The platform (platform/sdk)
// provides the implementation and installs it in each world that plays.
//
// Threading contract, unlike the other SDKs: the dependency check completes on a worker
// thread, and every call here may be made from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace AnalyticsSdk {

enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdaterequired,
  UnavailableUpdating,
  UnavailableOther,
};

// Name as it appears in log lines ("Available", "UnavailableMissing", ...).
std::string_view ToString(DependencyStatus status);

class ISdk {
 public:
  virtual ~ISdk() = default;
  // Common core: checks (and where it can, fixes) what the SDKs need; `onDone` runs once, on a
  // worker thread.
  virtual void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> onDone) = 0;
  // Analytics: data collection on or off.
  virtual void SetAnalyticsCollectionEnabled(bool enabled) = 0;
  // Crash reporter: crash data collection on or off, a log line kept with the next report, a
  // non-fatal exception report.
  virtual void SetCrashlyticsCollectionEnabled(bool enabled) = 0;
  virtual void Log(const std::string& message) = 0;
  virtual void RecordException(const std::string& type, const std::string& message) = 0;
};

// --- service locator (thread-safe)

// Each world has its own slot; these act on the calling thread's world. Install replaces any
// earlier SDK; null leaves the game without analytics.
void Install(std::shared_ptr<ISdk> sdk);
std::shared_ptr<ISdk> Get();

// The current world's slot, for threads that belong to no world (the SDK's own workers): Get
// answers what that world has installed at the time of asking.
struct Slot;
std::shared_ptr<Slot> CurrentSlot();
std::shared_ptr<ISdk> Get(Slot& slot);

}  // namespace AnalyticsSdk
