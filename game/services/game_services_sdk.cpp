#include "game/services/game_services_sdk.h"

#include <utility>

namespace GamesSdk {

namespace {
std::shared_ptr<ISdk>& Installed() {
  // Never destroyed: an SDK torn down after the engine at exit could reach a dead loop.
  static auto* sdk = new std::shared_ptr<ISdk>();
  return *sdk;
}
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
