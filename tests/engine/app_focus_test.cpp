// The app going to the background: the game's listeners hear it before the app's own hooks
// (a run pauses before the preferences are written), once per change.
#include "engine/app_focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace {

class AppFocusTest : public EngineTest {
 protected:
  void TearDown() override {
    AppFocus::OnLost->Remove(this);
    AppFocus::OnGained->Remove(this);
    AppFocus::Reset();
    EngineTest::TearDown();
  }
};

TEST_F(AppFocusTest, ListenersHearEachChangeOnceBeforeTheAppsHooks) {
  std::vector<std::string> heard;
  AppFocus::onFocusLost = [&] { heard.push_back("app lost"); };
  AppFocus::onFocusGained = [&] { heard.push_back("app gained"); };
  AppFocus::OnLost->Add(this, [&] { heard.push_back("game lost"); });
  AppFocus::OnGained->Add(this, [&] { heard.push_back("game gained"); });

  AppFocus::Gained();  // already in the foreground
  AppFocus::Lost();
  AppFocus::Lost();  // minimised after losing the focus: still away
  EXPECT_TRUE(AppFocus::InBackground());
  AppFocus::Gained();
  EXPECT_EQ(heard, (std::vector<std::string>{"game lost", "app lost", "game gained", "app gained"}));
}

}  // namespace
