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

namespace {
constexpr size_t kRoom = 64;      // answers waiting at once in play, before any vector grows
constexpr size_t kSavedRoom = 8;  // saved-game answers waiting at once
constexpr size_t kTextRoom = 64;  // of a saved game's name and description
}  // namespace

StandInScheduler::StandInScheduler() {
  pending_.reserve(kRoom);
  due_.reserve(kRoom);
  ready_.reserve(kRoom);
  freeSlots_.reserve(kRoom);
  saved_.Make(kSavedRoom, [](Saved& s) {
    s.metadata.filename.reserve(kTextRoom);
    s.metadata.description.reserve(kTextRoom);
  });
}

void StandInScheduler::After(float seconds, std::function<void()> fn) {
  if (!fn) return;
  Pending p;
  p.due = Time::UnscaledNow() + (seconds > 0 ? seconds : 0);
  p.fn = std::move(fn);
  Get().pending_.push_back(std::move(p));
}

void StandInScheduler::AfterAnswer(float seconds, bool ok, std::function<void(bool)> fn) {
  Pending p;
  p.due = Time::UnscaledNow() + (seconds > 0 ? seconds : 0);
  p.answer = std::move(fn);
  p.ok = ok;
  Get().pending_.push_back(std::move(p));
}

void StandInScheduler::AfterSaved(float seconds, GamesSdk::SavedGameRequestStatus status,
                                  const GamesSdk::SavedGameMetadata& metadata,
                                  GamesSdk::SavedGameCallback fn) {
  StandInScheduler& self = Get();
  const size_t slot = self.saved_.Take();
  Saved& s = self.saved_[slot];
  s.used = true;
  s.fn = std::move(fn);
  s.status = status;
  // Field by field: assigning the strings keeps their storage.
  s.metadata.filename = metadata.filename;
  s.metadata.description = metadata.description;
  s.metadata.totalTimePlayedSeconds = metadata.totalTimePlayedSeconds;
  s.metadata.lastModifiedUnixMs = metadata.lastModifiedUnixMs;
  s.metadata.isOpen = metadata.isOpen;
  Pending p;
  p.due = Time::UnscaledNow() + (seconds > 0 ? seconds : 0);
  p.saved = slot;
  self.pending_.push_back(std::move(p));
}

void StandInScheduler::DeliverSaved(size_t slot) {
  if (slot >= saved_.size() || !saved_[slot].used) return;
  Saved& s = saved_[slot];
  GamesSdk::SavedGameCallback fn = std::move(s.fn);
  s.fn = nullptr;
  // The slot is handed out again only once the callback is done with its metadata.
  if (fn) fn(s.status, s.metadata);
  if (s.used) {
    s.used = false;
    saved_.Free(slot);
  }
}

void StandInScheduler::Deliver(size_t slot) {
  if (slot >= ready_.size() || !ready_[slot].fn) return;  // dropped by a reset
  std::function<void(bool)> fn = std::move(ready_[slot].fn);
  const bool ok = ready_[slot].ok;
  ready_[slot].fn = nullptr;
  freeSlots_.push_back(slot);
  fn(ok);
}

size_t StandInScheduler::PendingCount() { return Get().pending_.size(); }

void StandInScheduler::AfterFrame() {
  if (pending_.empty()) return;
  // Sums of frame times drift by rounding; a due time within a microsecond counts as reached.
  const double now = Time::UnscaledNow() + 1e-6;
  due_.clear();
  for (size_t i = 0; i < pending_.size();) {
    if (pending_[i].due <= now) {
      due_.push_back(std::move(pending_[i]));
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  for (Pending& p : due_) {
    if (p.fn) {
      MainThread::Post(std::move(p.fn));
      continue;
    }
    if (p.saved != kNoSlot) {
      MainThread::Post([this, slot = p.saved] { DeliverSaved(slot); });
      continue;
    }
    size_t slot = ready_.size();
    if (!freeSlots_.empty()) {
      slot = freeSlots_.back();
      freeSlots_.pop_back();
    } else {
      ready_.emplace_back();
    }
    ready_[slot].fn = p.answer ? std::move(p.answer) : [](bool) {};
    ready_[slot].ok = p.ok;
    // The scheduler lives as long as its world, where the call runs.
    MainThread::Post([this, slot] { Deliver(slot); });
  }
  due_.clear();
}

void StandInScheduler::Reset() {
  pending_.clear();
  ready_.clear();
  freeSlots_.clear();
  // The slots stay, with their room; the answers in them are dropped.
  saved_.FreeAll([](Saved& s) {
    s.fn = nullptr;
    s.used = false;
  });
}
