#include "game/services/analytics_sdk.h"

#include <mutex>
#include <utility>

namespace AnalyticsSdk {

namespace {
struct Slot {
  std::mutex mutex;
  std::shared_ptr<ISdk> sdk;
};
Slot& Installed() {
  // One per process, unlike the other SDKs: the SDK's worker threads, which belong to no world,
  // ask for it (it only takes reports, under its lock). Never destroyed: a worker may still ask
  // during shutdown.
  static Slot* slot = new Slot();
  return *slot;
}
}  // namespace

std::string_view ToString(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available:
      return "Available";
    case DependencyStatus::UnavailableDisabled:
      return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid:
      return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing:
      return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission:
      return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdaterequired:
      return "UnavailableUpdaterequired";
    case DependencyStatus::UnavailableUpdating:
      return "UnavailableUpdating";
    case DependencyStatus::UnavailableOther:
      return "UnavailableOther";
  }
  return "UnavailableOther";
}

void Install(std::shared_ptr<ISdk> sdk) {
  Slot& s = Installed();
  std::shared_ptr<ISdk> old;
  {
    std::lock_guard lock(s.mutex);
    old = std::exchange(s.sdk, std::move(sdk));
  }
  // `old` is released outside the lock: its destructor may join worker threads that ask Get().
}

std::shared_ptr<ISdk> Get() {
  Slot& s = Installed();
  std::lock_guard lock(s.mutex);
  return s.sdk;
}

}  // namespace AnalyticsSdk
