// The cloud save's description reads the calendar through the replayable wall clock: a replay
// writes the description the recorded run wrote, whenever it is played back.
#include <gtest/gtest.h>

#include <string>

#include "engine/external_answers.h"
#include "game/services/game_service_platform_android.h"

namespace {

// Answers every calendar read with one fixed moment, as a replay does with a recorded one.
class FixedCalendar : public ExternalAnswerHook {
 public:
  std::string Answer(std::string_view channel, const std::function<std::string()>&) override {
    asked += std::string(channel) + ";";
    // 2024-06-01 15:04:59, a Saturday, as the fields of a std::tm.
    return channel == "localtime" ? "124 5 1 15 4 59 6 152 0" : "";
  }
  std::string asked;
};

TEST(SaveDescriptionReplayTest, TheDescriptionIsTheTimeTheReplayableClockAnswers) {
  FixedCalendar calendar;
  ExternalAnswers::SetHook(&calendar);
  const std::string description = GameServices::GameServicePlatformAndroid::SaveDescriptionNow();
  ExternalAnswers::SetHook(nullptr);
  EXPECT_EQ(description, "Saved at 06/01/24 15:04");
  EXPECT_EQ(calendar.asked, "localtime;");
}

}  // namespace
