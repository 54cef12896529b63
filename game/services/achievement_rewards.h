// AchievementRewards: pays the rewards the game services grant for achievements (gems into the
// wallet) and queues a notice of each for the screen. One lives for the whole game (one per
// world), so a grant at sign-in, on the start menu or in the middle of a reload is paid all the
// same.
//
// The game services grant a reward once per claim set, and that set survives a restart only
// through the cloud save: signed out, it is lost with the process. The keys already paid are
// kept in the preference store beside the wallet, so a reward is paid once for good.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core.h"
#include "engine/kept_strings.h"
#include "engine/world.h"
#include "game/services/achievement_reward_info.h"

namespace DataFile {
class JsonWriter;
}

class AchievementRewards : public Component {
 public:
  static constexpr const char* PAID_KEY = "AchievementRewardsPaid";  // JSON array of keys
  static constexpr const char* GEMS_REWARD = "gems";

  struct Notice {
    std::string title;  // the achievement's
    int32_t gems = 0;
  };

  static AchievementRewards* Instance() { return instance; }

  AchievementRewards();
  ~AchievementRewards() override;

  // The oldest notice not yet shown, taken off the queue.
  std::optional<Notice> TakeNotice();
  // The same into `into`'s own storage: false, leaving it as it was, when none waits.
  bool TakeNotice(Notice& into);
  bool WasPaid(const std::string& achievementKey) const;

  void OnCreate() override;
  void OnDestroy() override;

 private:
  void Pay(const GameServices::AchievementRewardInfo& reward);
  // The keys paid, read again only when the stored list is not the one last read or written.
  const KeptStrings& PaidKeys() const;

  static inline PerWorld<AchievementRewards*> instance;
  // Waiting notices in a ring of kept slots: a reward paid in play allocates nothing for them.
  std::vector<Notice> notices_;
  size_t firstNotice_ = 0;
  size_t noticeCount_ = 0;
  // The paid keys and their stored text, kept with room.
  mutable KeptStrings paid_;
  mutable std::string paidText_;
  mutable std::string readBack_;
  mutable bool paidRead_ = false;
  std::unique_ptr<DataFile::JsonWriter> writer_;
};
