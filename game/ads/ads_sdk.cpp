/*
 * The installed pair is owned by the current world's state; the getters lend raw pointers, good
 * only until a later Install replaces the pair or the world goes.
 */
#include "game/ads/ads_sdk.h"

#include <utility>

#include "engine/world.h"

namespace {

struct Installed {
  std::shared_ptr<IAdsSdk> ads;
  std::shared_ptr<IConsentSdk> consent;
};

Installed& Slot() { return World::Current().Get<Installed>(); }

}  // namespace

void AdsSdk::Install(std::shared_ptr<IAdsSdk> ads, std::shared_ptr<IConsentSdk> consent) {
  Slot().ads = std::move(ads);
  Slot().consent = std::move(consent);
}

IAdsSdk* AdsSdk::Ads() { return Slot().ads.get(); }

IConsentSdk* AdsSdk::Consent() { return Slot().consent.get(); }
