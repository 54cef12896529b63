/*
 * Follows notices about damaged data files from DataFile's pending list to the start menu. Layout
 * turns them into a limited number of text lines, DataNotice puts these on its labels and sizes
 * the panel, and closing the menu after enough reading time drops them from the list. That list
 * lasts for the session, so the fixture empties it before and after each test.
 */
#include "game/ui/data_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data_file.h"
#include "engine/ui_label.h"
#include "engine/ui_rect.h"
#include "tests/support/engine_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// With a width of 30, longOne is broken once, after its colon; the second part stays whole though
// it is longer than 30 too. The count needs a line of its own: with "a" and both halves of longOne
// the three lines would be full and "c" uncounted, so longOne is left out as well and the count is
// 2.
TEST(DataNoticeLayoutTest, NoticesFitTheLinesAndTheRestAreCounted) {
  const std::string longOne = "prefs.json was damaged: repaired, the original is kept as x";
  struct Case {
    const char* name;
    Lines notices;
    size_t lines;
    Lines expected;
  };
  const Case cases[] = {
      {"none", {}, 3, {}},
      {"one per line", {"a", "b"}, 3, {"a", "b"}},
      {"a long one broken after its first colon", {longOne}, 3,
       {"prefs.json was damaged:", "  repaired, the original is kept as x"}},
      {"the rest counted on the last line", {"a", "b", "c", "d"}, 3,
       {"a", "b", "and 2 more: see the log"}},
      {"exactly full", {"a", "b", "c"}, 3, {"a", "b", "c"}},
      {"a broken one that does not fit with the count", {"a", longOne, "c"}, 3,
       {"a", "and 2 more: see the log"}},
      {"no lines", {"a"}, 0, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DataNotice::Layout(c.notices, c.lines, 30), c.expected) << c.name;
}

class DataNoticeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    DataFile::ResetSessionForTests();
    menu = &Make("StartUI");
    panel = &Make("Panel", menu);
    notice = menu->AddComponent<DataNotice>();
    notice->panel = panel;
    // Two labels are the room Layout has to work with here.
    for (int i = 0; i < 2; ++i) notice->lines.push_back(Make("Line", panel).AddComponent<Label>());
  }
  void TearDown() override {
    DataFile::ResetSessionForTests();
    EngineTest::TearDown();
  }
  SceneObject* menu = nullptr;
  SceneObject* panel = nullptr;
  DataNotice* notice = nullptr;
};

TEST_F(DataNoticeTest, ShownOnTheStartMenuUntilReadThenNeverAgain) {
  DataFile::Notify("prefs.json was damaged");
  Frames(2);
  EXPECT_TRUE(panel->IsActiveSelf());
  EXPECT_EQ(notice->lines[0]->text, "prefs.json was damaged");

  // A restart passes through the menu in a frame: not read yet.
  menu->SetActive(false);
  EXPECT_EQ(DataFile::PendingNotices().size(), 1u);

  // A notice that comes while the menu shows (the service reads its files at sign-in) joins.
  menu->SetActive(true);
  Frames(1);
  DataFile::Notify("consent.json cannot be used");
  Frames(1);
  EXPECT_EQ(notice->lines[1]->text, "consent.json cannot be used");
  // Starts after the second notice is on screen, so both have been up for the full reading time
  // when the menu closes.
  RunSeconds(notice->readSeconds + 0.1f);
  menu->SetActive(false);
  EXPECT_TRUE(DataFile::PendingNotices().empty());

  menu->SetActive(true);
  Frames(2);
  EXPECT_FALSE(panel->IsActiveSelf());
}

TEST_F(DataNoticeTest, ThePanelIsAsTallAsTheLinesInUse) {
  // Added only here; the other test runs the same panel without a UiRect, so the sizing has to be
  // optional.
  auto* rect = panel->AddComponent<UiRect>();
  rect->sizeDelta = {500, 300};
  notice->lineHeight = 30;
  notice->panelPadding = 20;
  DataFile::Notify("prefs.json was damaged");
  Frames(2);
  // One line of 30 plus the padding of 20; the second notice makes it 2 * 30 + 20 = 80. The height
  // of 300 set above is replaced.
  EXPECT_FLOAT_EQ(rect->sizeDelta.y, 50);
  DataFile::Notify("consent.json cannot be used");
  Frames(1);
  EXPECT_FLOAT_EQ(rect->sizeDelta.y, 80);
}

}  // namespace
