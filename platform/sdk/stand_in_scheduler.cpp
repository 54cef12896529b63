#include "platform/sdk/stand_in_scheduler.h"

#include <memory>
#include <utility>

#include "engine/main_thread.h"
#include "engine/time.h"
#include "engine/world.h"

namespace {
struct Installed {
  std::unique_ptr<StandInScheduler> scheduler;
};
}  // namespace

StandInScheduler& StandInScheduler::Get() {
  Installed& installed = World::Current().Get<Installed>();
  if (!installed.scheduler) {
    installed.scheduler = std::make_unique<StandInScheduler>();
    Engine::AddSystem(installed.scheduler.get());  // the world's own engine
  }
  return *installed.scheduler;
}

void StandInScheduler::After(float seconds, std::function<void()> fn) {
  if (!fn) return;
  Get().pending_.push_back({Time::UnscaledNow() + (seconds > 0 ? seconds : 0), std::move(fn)});
}

size_t StandInScheduler::PendingCount() { return Get().pending_.size(); }

void StandInScheduler::AfterFrame() {
  if (pending_.empty()) return;
  // Sums of frame times drift by rounding; a due time within a microsecond counts as reached.
  const double now = Time::UnscaledNow() + 1e-6;
  std::vector<Pending> due;
  for (size_t i = 0; i < pending_.size();) {
    if (pending_[i].due <= now) {
      due.push_back(std::move(pending_[i]));
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  for (Pending& p : due) MainThread::Post(std::move(p.fn));
}

void StandInScheduler::Reset() { pending_.clear(); }
