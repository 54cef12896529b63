#include "game/services/analytics_sdk.h"

#include <mutex>
#include <utility>

#include "engine/world.h"

namespace AnalyticsSdk {

struct Slot {
  std::mutex mutex;
  std::shared_ptr<ISdk> sdk;
};

namespace {
// Shared: a worker that holds it may still ask after its world is gone.
struct WorldSlot {
  std::shared_ptr<Slot> slot = std::make_shared<Slot>();
};
Slot& Installed() { return *World::Current().Get<WorldSlot>().slot; }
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

std::shared_ptr<ISdk> Get() { return Get(Installed()); }

std::shared_ptr<Slot> CurrentSlot() { return World::Current().Get<WorldSlot>().slot; }

std::shared_ptr<ISdk> Get(Slot& slot) {
  std::lock_guard lock(slot.mutex);
  return slot.sdk;
}

}  // namespace AnalyticsSdk
