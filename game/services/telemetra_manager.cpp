/*
 * Start-up runs from OnCreate through InitializeTelemetra to a dependency check, whose answer
 * arrives in OnDependenciesChecked. A passed check sets the shared flag, turns on both kinds of
 * collection and writes a first log line; a failed one leaves the flag false, so Log and
 * LogException only warn. Each use of the SDK fetches it again from the shared slot and is skipped
 * when the slot is empty.
 */
#include "game/services/telemetra_manager.h"

#include <typeinfo>

void TelemetraManager::OnCreate() {
  // A second manager in the same world removes its own object and returns before it can start
  // another check.
  if (instance && instance != this) {
    Destroy(Object());
    return;
  }
  instance = this;
  KeepAcrossLoads(Object());
  InitializeTelemetra();
}

void TelemetraManager::OnDestroy() {
  // A rejected duplicate also passes through here and must not clear the pointer to the manager in
  // charge.
  if (instance == this) instance = nullptr;
}

void TelemetraManager::InitializeTelemetra() {
  std::shared_ptr<AnalyticsSdk::ISdk> sdk = AnalyticsSdk::Get(*shared_->analytics);
  if (!sdk) {
    // A build without the SDKs: nothing to check, and collection stays off.
    ::Log::Warning(
        "TelemetraManager: no analytics SDK installed; analytics and crash reports are off.");
    return;
  }
  sdk->CheckAndFixDependenciesAsync([shared = shared_](AnalyticsSdk::DependencyStatus status) {
    OnDependenciesChecked(shared, status);
  });
}

void TelemetraManager::OnDependenciesChecked(const std::shared_ptr<Shared>& shared,
                                             AnalyticsSdk::DependencyStatus status) {
  if (status != AnalyticsSdk::DependencyStatus::Available) {
    ::Log::Error("Could not resolve all Telemetra dependencies: {}",
                 AnalyticsSdk::ToString(status));
    return;
  }
  // Must come before WriteFirstTimeEvent, which tests this flag and would otherwise only warn. The
  // release store pairs with the acquire loads that read it on other threads.
  shared->isInitialized.store(true, std::memory_order_release);
  EnableAnalytics(*shared);
  if (std::shared_ptr<AnalyticsSdk::ISdk> sdk = AnalyticsSdk::Get(*shared->analytics))
    sdk->SetCrashlyticsCollectionEnabled(true);
  WriteFirstTimeEvent(*shared);
  ::Log::Debug("Telemetra initialized successfully.");
}

void TelemetraManager::InitializeAnalytics() { EnableAnalytics(*shared_); }

void TelemetraManager::EnableAnalytics(const Shared& shared) {
  if (std::shared_ptr<AnalyticsSdk::ISdk> sdk = AnalyticsSdk::Get(*shared.analytics))
    sdk->SetAnalyticsCollectionEnabled(true);
}

void TelemetraManager::Log(const std::string& message) {
  if (!IsInitialized()) {
    ::Log::Warning("Telemetra not initialized. Message not logged.");
    return;
  }
  if (std::shared_ptr<AnalyticsSdk::ISdk> sdk = AnalyticsSdk::Get(*shared_->analytics))
    sdk->Log(message);
}

void TelemetraManager::LogException(const std::exception& exception) {
  if (!IsInitialized()) {
    ::Log::Warning("Telemetra not initialized. Exception not logged.");
    return;
  }
  // Through a reference to a polymorphic type, typeid gives the object's dynamic type, so a
  // std::runtime_error is not recorded as std::exception. The spelling of name() depends on the
  // compiler.
  if (std::shared_ptr<AnalyticsSdk::ISdk> sdk = AnalyticsSdk::Get(*shared_->analytics))
    sdk->RecordException(typeid(exception).name(), exception.what());
}

void TelemetraManager::LogFirstTimeEvent() { WriteFirstTimeEvent(*shared_); }

void TelemetraManager::WriteFirstTimeEvent(const Shared& shared) {
  if (!shared.isInitialized.load(std::memory_order_acquire)) {
    ::Log::Warning("Telemetra not initialized. First time event not logged.");
    return;
  }
  if (std::shared_ptr<AnalyticsSdk::ISdk> sdk = AnalyticsSdk::Get(*shared.analytics))
    sdk->Log("First time event logged.");
}
