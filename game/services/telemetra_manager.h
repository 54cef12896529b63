// TelemetraManager: starts the analytics and crash-reporting SDKs once their dependency check
// passes, switches their collection on, and forwards log lines and exceptions to the crash
// reporter from then on. One lives for the whole game (one per world).
//
// The check completes on a worker thread. The flag it sets lives in a block shared with that
// thread (an atomic), so the worker never touches the component, which may be gone by then.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <string>

#include "engine/core.h"
#include "engine/world.h"
#include "game/services/analytics_sdk.h"

class TelemetraManager : public Component {
 public:
  static TelemetraManager* Instance() { return instance; }

  // The SDKs reported that all their dependencies are available. Any thread.
  bool IsInitialized() const { return shared_->isInitialized.load(std::memory_order_acquire); }

  // Analytics data collection on.
  void InitializeAnalytics();
  // To the crash reporter's log; only a warning before the SDKs are ready. Any thread.
  void Log(const std::string& message);
  void LogException(const std::exception& exception);
  void LogFirstTimeEvent();

  void OnCreate() override;
  void OnDestroy() override;

 private:
  struct Shared {
    std::atomic<bool> isInitialized{false};
    // The SDK slot of the world the manager lives in: the worker belongs to no world.
    std::shared_ptr<AnalyticsSdk::Slot> analytics = AnalyticsSdk::CurrentSlot();
  };

  void InitializeTelemetra();
  // The completion handler; runs on the worker thread.
  static void OnDependenciesChecked(const std::shared_ptr<Shared>& shared,
                                    AnalyticsSdk::DependencyStatus status);
  static void EnableAnalytics(const Shared& shared);
  static void WriteFirstTimeEvent(const Shared& shared);

  static inline PerWorld<TelemetraManager*> instance;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};
