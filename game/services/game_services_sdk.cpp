#include "game/services/game_services_sdk.h"

#include <utility>

#include "engine/world.h"

namespace GamesSdk {

namespace {
struct Slot {
  std::shared_ptr<ISdk> sdk;
};
// One per world: its sign-in and saved games are that game's. The main world's is never
// destroyed: an SDK torn down after the engine at exit could reach a dead loop.
std::shared_ptr<ISdk>& Installed() { return World::Current().Get<Slot>().sdk; }
}  // namespace

std::string_view ToString(SignInStatus status) {
  switch (status) {
    case SignInStatus::Success:
      return "Success";
    case SignInStatus::InternalError:
      return "InternalError";
    case SignInStatus::Canceled:
      return "Canceled";
  }
  return "Unknown";
}

std::string_view ToString(SavedGameRequestStatus status) {
  switch (status) {
    case SavedGameRequestStatus::Success:
      return "Success";
    case SavedGameRequestStatus::TimeoutError:
      return "TimeoutError";
    case SavedGameRequestStatus::InternalError:
      return "InternalError";
    case SavedGameRequestStatus::AuthenticationError:
      return "AuthenticationError";
    case SavedGameRequestStatus::BadInputError:
      return "BadInputError";
  }
  return "Unknown";
}

void Install(std::shared_ptr<ISdk> sdk) { Installed() = std::move(sdk); }

std::shared_ptr<ISdk> Get() { return Installed(); }

}  // namespace GamesSdk
