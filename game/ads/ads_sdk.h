// The advertising and consent SDKs as the game sees them. The platform (platform/sdk) provides
// the implementations and installs them once at start; game code reaches them only through
// AdsSdk and never includes a platform header.
//
// Threading contract: every callback and event below runs on the game-loop thread. A binding
// to a native SDK passes its callbacks over with MainThread::Post; callbacks never run inside
// the call that asked for them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

// --- consent

struct ConsentRequestParameters {};  // the defaults

// Why the consent information or the consent form failed.
struct FormError {
  int errorCode = 0;
  std::string message;
};

// Empty on success.
using ConsentCallback = std::function<void(const std::optional<FormError>& error)>;

class IConsentSdk {
 public:
  virtual ~IConsentSdk() = default;
  // Refreshes the consent status.
  virtual void Update(const ConsentRequestParameters& parameters, ConsentCallback onDone) = 0;
  // Shows the consent form when the user has not answered yet; answers at once otherwise.
  virtual void LoadAndShowConsentFormIfRequired(ConsentCallback onDone) = 0;
  // Whether ads may be requested with the consent gathered so far.
  virtual bool CanRequestAds() const = 0;
};

// --- ads

struct AdRequest {};  // the default request

struct AdError {
  int code = 0;
  std::string message;
};

struct Reward {
  std::string type;
  double amount = 0;
};

// A loaded full-screen ad. Its events fire at most once per show. A handler may Destroy the ad
// or drop the last reference to it: implementations invoke a copy of the handler while holding
// a reference of their own.
class FullScreenAd {
 public:
  virtual ~FullScreenAd() = default;
  // The user left the ad.
  std::function<void()> onFullScreenContentClosed;
  // The ad could not be presented.
  std::function<void(const AdError&)> onFullScreenContentFailed;
  // Frees the ad; no event fires after this.
  virtual void Destroy() = 0;
};

class InterstitialAd : public FullScreenAd {
 public:
  virtual void Show() = 0;
};

class RewardedAd : public FullScreenAd {
 public:
  // False when this ad can no longer be shown (already shown, expired).
  virtual bool CanShowAd() const = 0;
  // `onUserEarnedReward` runs when the user has watched long enough to earn the reward,
  // before the ad's closed event.
  virtual void Show(std::function<void(const Reward&)> onUserEarnedReward) = 0;
};

// Exactly one of `ad` and `error` is set.
using InterstitialLoadCallback =
    std::function<void(std::shared_ptr<InterstitialAd> ad, const std::optional<AdError>& error)>;
using RewardedLoadCallback =
    std::function<void(std::shared_ptr<RewardedAd> ad, const std::optional<AdError>& error)>;

class IAdsSdk {
 public:
  virtual ~IAdsSdk() = default;
  virtual void LoadInterstitial(const std::string& adUnitId, const AdRequest& request,
                                InterstitialLoadCallback onLoaded) = 0;
  virtual void LoadRewarded(const std::string& adUnitId, const AdRequest& request,
                            RewardedLoadCallback onLoaded) = 0;
};

// --- service locator

class AdsSdk {
 public:
  // Installs both SDKs in the current world (either may be null: the game then runs without
  // ads; a world where none was installed has none). Replaces any earlier pair; requests
  // already made to an earlier one may still answer.
  static void Install(std::shared_ptr<IAdsSdk> ads, std::shared_ptr<IConsentSdk> consent);
  // Null when none is installed.
  static IAdsSdk* Ads();
  static IConsentSdk* Consent();
};
