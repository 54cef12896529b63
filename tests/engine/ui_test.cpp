/*
 * Drives the UI through the public engine calls and checks four areas: rect layout, routing of
 * taps, keys and focus to buttons, drawing order with fades and sliders, and the helpers that
 * press buttons for other tests. Fixtures build canvases whose buttons append their name to
 * `clicked`, so a test reads what ran and in which order. Input is queued and handled in a later
 * frame, which is why a request is followed by Frames(1) before its result is read. Table tests
 * call Engine::Reset and Build for a fresh scene per case, and Build must follow the reset because
 * it refreshes the fixture's pointers. Coordinates are in a 1920 by 1080 screen with the origin at
 * the bottom left.
 */
#include "engine/ui.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"
#include "tests/support/ui_driver.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Strings = std::vector<std::string>;

// Compares with a tolerance of a thousandth of a unit, since the edges come out of float
// arithmetic on anchors, pivots and sizes.
void ExpectRect(const UiRect::Rect& r, Vec2 min, Vec2 max) {
  EXPECT_NEAR(r.min.x, min.x, 1e-3f);
  EXPECT_NEAR(r.min.y, min.y, 1e-3f);
  EXPECT_NEAR(r.max.x, max.x, 1e-3f);
  EXPECT_NEAR(r.max.y, max.y, 1e-3f);
}

// Base for the UI tests. The listeners hold `this` and write to `clicked`, so a table test has to
// clear it between cases, or the clicks of one case would show up in the next.
class UiTest : public EngineTest {
 public:  // the case tables set the fixture up through lambdas
  // Leaves the canvas without a UiRect: children are laid out against the whole screen. Canvases
  // made with equal sortOrder stack in creation order, so the order of calls matters in the tests.
  SceneObject& MakeCanvas(const std::string& name, int sortOrder = 0) {
    SceneObject& o = Make(name);
    o.AddComponent<Canvas>()->sortOrder = sortOrder;
    return o;
  }
  // An element covering [min, max] of its parent's rect.
  static SceneObject& Box(SceneObject& parent, const std::string& name, Vec2 min, Vec2 max) {
    SceneObject& o = parent.CreateChild(name);
    // Anchor and pivot are both the parent's bottom-left corner, so the offset is simply `min` and
    // the size `max - min`. The box keeps that size if the parent's rect changes.
    o.AddComponent<UiRect>()->Place({0, 0}, max - min, min);
    return o;
  }
  // A button with a background image that records its clicks in `clicked`.
  Button& MakeButton(SceneObject& parent, const std::string& name, Vec2 min, Vec2 max) {
    SceneObject& o = Box(parent, name, min, max);
    auto* b = o.AddComponent<Button>();
    b->targetImage = o.AddComponent<UiImage>();
    // The name is captured by value because the listener outlives this call. `this` is the key
    // under which the listener is registered.
    b->AddListener(this, [this, name] { clicked.push_back(name); });
    return *b;
  }

  Strings clicked;
};

// --- layout

TEST_F(UiTest, RectFollowsAnchorsPivotAndOffsetInTheScreen) {
  // `set` changes a freshly added UiRect; `min` and `max` are the screen corners expected from it.
  struct Case {
    const char* name;
    std::function<void(UiRect&)> set;
    Vec2 min, max;
  };
  const Case cases[] = {
      {"default: 100 square at the centre", [](UiRect&) {}, {910, 490}, {1010, 590}},
      {"pivot bottom-left, offset from the centre",
       [](UiRect& r) {
         // The default anchor is the centre, (960, 540). With the pivot at the rect's own
         // bottom-left, that corner lands on (970, 560), and the size adds up to (1070, 610).
         r.pivot = {0, 0};
         r.anchoredPosition = {10, 20};
         r.sizeDelta = {100, 50};
       },
       {970, 560},
       {1070, 610}},
      {"placed in the top-right corner",
       [](UiRect& r) {
         // Place uses the given corner as anchor and as pivot, so a negative offset moves inwards:
         // the top-right corner is (1920 - 20, 1080 - 20) = (1900, 1060).
         r.Place({1, 1}, {200, 100}, {-20, -20});
       },
       {1700, 960},
       {1900, 1060}},
      {"stretched with an inset", [](UiRect& r) { r.Stretch(10); }, {10, 10}, {1910, 1070}},
      {"bottom bar: stretched across, fixed height",
       [](UiRect& r) {
         // Where the anchors differ, sizeDelta is added to the span between them: the width is
         // 1920 - 40 = 1880, centred on 960, hence 20 to 1900. Vertically the anchors coincide, so
         // 120 is the plain height, from 30 to 150.
         r.anchorMin = {0, 0};
         r.anchorMax = {1, 0};
         r.pivot = {0.5f, 0};
         r.sizeDelta = {-40, 120};
         r.anchoredPosition = {0, 30};
       },
       {20, 30},
       {1900, 150}},
      {"anchor span, pivot top-left",
       [](UiRect& r) {
         // With a zero sizeDelta the rect equals the anchor span: 0.25 and 0.75 of 1920 give 480
         // and 1440, and 0.5 and 1 of 1080 give 540 and 1080.
         r.anchorMin = {0.25f, 0.5f};
         r.anchorMax = {0.75f, 1};
         r.pivot = {0, 1};
         r.sizeDelta = {0, 0};
       },
       {480, 540},
       {1440, 1080}},
  };
  SceneObject& canvas = MakeCanvas("canvas");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one canvas. Siblings do not affect each other's layout, so the elements of
    // earlier cases can stay.
    auto* r = canvas.CreateChild("e").AddComponent<UiRect>();
    c.set(*r);
    ExpectRect(r->ScreenRect(), c.min, c.max);
  }
}

TEST_F(UiTest, RectNestsThroughParentsAndPassThroughObjects) {
  SceneObject& canvas = MakeCanvas("canvas");
  canvas.AddComponent<UiRect>()->Place({0, 0}, {10, 10});  // a canvas is the screen regardless
  ExpectRect(canvas.GetComponent<UiRect>()->ScreenRect(), {0, 0}, {1920, 1080});

  SceneObject& panel = Box(canvas, "panel", {100, 100}, {600, 400});
  SceneObject& group = panel.CreateChild("group");  // no rect: passes the panel's through
  auto* fill = group.CreateChild("fill").AddComponent<UiRect>();
  // The inset is taken from the panel's rect, found through the group: 100 + 10 = 110 on the low
  // sides, 600 - 10 and 400 - 10 on the high ones.
  fill->Stretch(10);
  ExpectRect(fill->ScreenRect(), {110, 110}, {590, 390});
  auto* corner = group.CreateChild("corner").AddComponent<UiRect>();
  corner->Place({1, 1}, {50, 50});
  ExpectRect(corner->ScreenRect(), {550, 350}, {600, 400});
  // Asked directly, an object without a rect answers with the one its children are laid out in.
  ExpectRect(UiRect::RectOf(group), {100, 100}, {600, 400});

  // A floating label: its pivot (bottom centre) lands on the screen point, wherever its anchor.
  auto* label = group.CreateChild("label").AddComponent<UiRect>();
  // The anchor is the panel's bottom-right corner, (600, 100), far from the point set below. This
  // shows that SetScreenPosition makes up for the anchor.
  label->Place({1, 0}, {80, 40});
  label->pivot = {0.5f, 0};
  // The width of 80 is split around x = 300, giving 260 to 340, and the height of 40 rises from y
  // = 250.
  label->SetScreenPosition({300, 250});
  ExpectRect(label->ScreenRect(), {260, 250}, {340, 290});
  // The panel's corner goes from (100, 100) to (0, 0), so the label shifts by -100 on both axes.
  // The screen position is thus not pinned: it must be set again when a parent moves.
  panel.GetComponent<UiRect>()->anchoredPosition = {0, 0};  // moving the parent moves it along
  ExpectRect(label->ScreenRect(), {160, 150}, {240, 190});
}

// --- routing

// A HUD canvas: a full-screen tap area placed first, then "Low" and, inside a rect-less
// "Group", "High" overlapping it. (400, 400) lies in both.
class UiRoutingTest : public UiTest {
 public:
  void SetUp() override {
    UiTest::SetUp();
    Build();
  }
  // Kept apart from SetUp so that a test can call it again after Engine::Reset. The members point
  // at objects of the old scene until it has run.
  void Build() {
    hud = &MakeCanvas("Hud");
    tapArea = &MakeButton(*hud, "TapArea", {0, 0}, {1920, 1080});
    // Replaces the fixed size from Box with one that follows the canvas.
    tapArea->GetComponent<UiRect>()->Stretch();
    low = &MakeButton(*hud, "Low", {100, 100}, {500, 500});
    group = &hud->CreateChild("Group");
    // The group has no rect, so these are still screen coordinates. High comes after Low in
    // drawing order because its group was created after Low.
    high = &MakeButton(*group, "High", {300, 300}, {700, 700});
  }

  // Null becomes an empty name, so "" in the tables stands for no button found.
  static std::string NameOf(const Component* c) { return c ? c->Object().Name() : ""; }

  SceneObject* hud = nullptr;
  SceneObject* group = nullptr;
  Button* tapArea = nullptr;
  Button* low = nullptr;
  Button* high = nullptr;
};

// ButtonAt and the click are checked separately because they may differ: a button that is not
// interactable is still found at the point, yet its handlers do not run and nothing below it gets
// the tap.
TEST_F(UiRoutingTest, TapGoesToTheTopmostButtonThatCatchesIt) {
  struct Case {
    const char* name;
    std::function<void(UiRoutingTest&)> set;
    Vec2 at;
    Strings clicked;       // handlers that ran
    std::string buttonAt;  // UiInput::ButtonAt before the tap
  };
  // Inside Low, which spans 100 to 500, and High, which spans 300 to 700, so removing High from
  // the routing makes Low the next candidate.
  const Vec2 overlap{400, 400};
  const Case cases[] = {
      {"later sibling is on top", [](UiRoutingTest&) {}, overlap, {"High"}, "High"},
      {"inactive button does not catch",
       [](UiRoutingTest& t) { t.high->Object().SetActive(false); },
       overlap,
       {"Low"},
       "Low"},
      {"non-interactable button swallows the tap",
       [](UiRoutingTest& t) { t.high->interactable = false; },
       overlap,
       {},
       "High"},
      {"raycast-target panel above blocks",
       [](UiRoutingTest& t) {
         // Created after the group, hence above both buttons. An image catches taps by default,
         // and as this one belongs to no button, the tap ends there.
         Box(*t.hud, "Panel", {350, 350}, {450, 450}).AddComponent<UiImage>();
       },
       overlap,
       {},
       ""},
      {"panel that is no raycast target lets it through",
       [](UiRoutingTest& t) {
         // Neither an image with raycastTarget off nor a label stops the tap, although both are
         // drawn above High.
         Box(*t.hud, "Panel", {350, 350}, {450, 450}).AddComponent<UiImage>()->raycastTarget =
             false;
         Box(*t.hud, "Text", {350, 350}, {450, 450}).AddComponent<Label>();
       },
       overlap,
       {"High"},
       "High"},
      {"click-through group passes to what lies below",
       [](UiRoutingTest& t) { t.group->AddComponent<FadeGroup>()->blocksInput = false; },
       overlap,
       {"Low"},
       "Low"},
      {"an outer click-through group wins over an inner blocking one",
       [](UiRoutingTest& t) {
         t.group->AddComponent<FadeGroup>()->blocksInput = false;
         // The inner group keeps its default settings and cannot bring High back into reach: one
         // click-through group further up is enough to let the tap pass.
         t.high->Object().AddComponent<FadeGroup>();
       },
       overlap,
       {"Low"},
       "Low"},
      {"non-interactable group disables its buttons but still catches",
       [](UiRoutingTest& t) { t.group->AddComponent<FadeGroup>()->interactable = false; },
       overlap,
       {},
       "High"},
      {"disabled group has no effect",
       [](UiRoutingTest& t) {
         // Both flags are off, so either one would change the result if a disabled group still
         // counted.
         auto* g = t.group->AddComponent<FadeGroup>();
         g->interactable = g->blocksInput = false;
         g->SetEnabled(false);
       },
       overlap,
       {"High"},
       "High"},
      {"equal orders: the later canvas is on top",
       [](UiRoutingTest& t) {
         t.MakeButton(t.MakeCanvas("Popup"), "Ok", {390, 390}, {410, 410});
       },
       overlap,
       {"Ok"},
       "Ok"},
      {"a lower order is below, though created later",
       [](UiRoutingTest& t) {
         t.MakeButton(t.MakeCanvas("Back", -1), "Under", {0, 0}, {1000, 1000});
       },
       overlap,
       {"High"},
       "High"},
      {"raising an order takes effect at once",
       [](UiRoutingTest& t) {
         t.MakeButton(t.MakeCanvas("Popup"), "Ok", {390, 390}, {410, 410});
         // Set after both canvases exist and with no frame before ButtonAt is asked, so the
         // stacking cannot rest on an order cached at creation or at the last frame.
         t.hud->GetComponent<Canvas>()->sortOrder = 1;
       },
       overlap,
       {"High"},
       "High"},
      {"tap outside every button reaches the tap area",
       [](UiRoutingTest&) {},
       {1500, 900},
       {"TapArea"},
       "TapArea"},
      {"an image inside a button is part of it",
       [](UiRoutingTest& t) {
         // The icon lies at 300 to 350 on the screen, under the tap at (320, 320). The hit image
         // is traced up to the button that contains it.
         Box(t.high->Object(), "Icon", {0, 0}, {50, 50}).AddComponent<UiImage>();
       },
       {320, 320},
       {"High"},
       "High"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases add objects, flip flags and change orders, so each starts from an empty engine and a
    // newly built HUD.
    Engine::Reset();
    clicked.clear();
    Build();
    c.set(*this);
    // Asked before the tap, whose handlers might change the scene. TapAt then runs the frame that
    // handles it, so `clicked` can be read straight after.
    EXPECT_EQ(NameOf(UiInput::ButtonAt(c.at)), c.buttonAt);
    TapAt(c.at);
    EXPECT_EQ(clicked, c.clicked);
  }
}

TEST_F(UiRoutingTest, ClickNeedsDownAndUpOnTheSameButton) {
  // (650, 650) is in High but outside Low, which ends at 500; (150, 150) further down is in Low
  // but outside High.
  UiInput::PointerDown({650, 650});
  Frames(1);
  EXPECT_EQ(UiInput::Pressed(), high);
  EXPECT_EQ(high->State(), Button::VisualState::Pressed);
  EXPECT_EQ(low->State(), Button::VisualState::Normal);
  UiInput::PointerUp({150, 150});  // released over another button
  Frames(1);
  EXPECT_TRUE(clicked.empty());
  EXPECT_EQ(UiInput::Pressed(), nullptr);
  EXPECT_EQ(high->State(), Button::VisualState::Normal);

  UiInput::PointerDown({650, 650});
  Frames(1);
  UiInput::PointerUp({600, 600});  // held across frames, released still over it
  Frames(1);
  EXPECT_EQ(clicked, Strings{"High"});

  // The held button goes away before the release: nothing is clicked, nothing dangles.
  clicked.clear();
  UiInput::PointerDown({650, 650});
  Frames(1);
  // Pressed still refers to High when it is destroyed. The release then lands on the tap area that
  // was under it, which gets no click either, as the press did not begin there.
  Destroy(high->Object());
  Frames(1);
  UiInput::PointerUp({650, 650});
  Frames(1);
  EXPECT_TRUE(clicked.empty());

  low->interactable = false;
  // State follows `interactable` at once; no frame is needed in between.
  EXPECT_EQ(low->State(), Button::VisualState::Disabled);
  EXPECT_EQ(low->StateTint(), low->disabledTint);
}

// Records when the physics and frame callbacks run, to compare with the click handlers. `log` must
// be set before the first frame, since the callbacks use it unchecked, and the list must outlive
// the frames run.
class FrameProbe : public Component {
 public:
  Strings* log = nullptr;
  void OnPhysicsStep() override { log->push_back("physics"); }
  void OnFrame() override { log->push_back("frame"); }
};

TEST_F(UiRoutingTest, HandlersRunInTheFramesInputStep) {
  Strings log;
  Make("probe").AddComponent<FrameProbe>()->log = &log;
  Frames(1, 0.005f);  // started; no physics step yet
  log.clear();
  // A tap queued by a handler waits for the next frame.
  high->AddListener(&log, [&log] {
    log.push_back("click");
    UiInput::Tap({150, 150});
  });
  low->AddListener(&log, [&log] { log.push_back("low"); });

  // Tap merely queues: the log is still empty until the next frame.
  UiInput::Tap({650, 650});
  EXPECT_TRUE(log.empty());
  Frames(1, 0.02f);  // exactly one physics step, after the input step
  // The handler queued a tap on Low during the input step, yet "low" is missing here. Taking it in
  // the same step would let a handler that taps its own button keep the frame from ending.
  EXPECT_EQ(log, (Strings{"click", "physics", "frame"}));
  log.clear();
  Frames(1, 0.005f);
  EXPECT_EQ(log, (Strings{"low", "frame"}));
}

TEST_F(UiRoutingTest, HandlersMayChangeTheListWhileTheButtonIsClicked) {
  Strings log;
  int selfRemoving = 0;
  // The address of `selfRemoving` serves just as a key of its own, so that removing this listener
  // leaves those under `&log` in place.
  high->AddListener(&selfRemoving, [&] {
    log.push_back("once");
    high->RemoveListener(&selfRemoving);
    high->AddListener(&log, [&log] { log.push_back("added"); });
  });
  high->AddListener(&log, [&log] { log.push_back("stays"); });

  high->Click();
  // A click runs the listeners registered when it began: the one added during it waits for the
  // next click, and removing the running one does not make "stays" be skipped.
  EXPECT_EQ(log, (Strings{"once", "stays"}));
  log.clear();
  high->Click();
  EXPECT_EQ(log, (Strings{"stays", "added"}));

  // A handler that destroys its own button: the rest still run, and the button is gone after.
  log.clear();
  high->AddListener(&log, [&] {
    log.push_back("destroy");
    Destroy(high->Object());
  });
  // Tapped rather than clicked directly, because TapAt also runs a frame, after which the
  // destroyed object is out of the scene.
  TapAt({650, 650});
  EXPECT_EQ(log, (Strings{"stays", "added", "destroy"}));
  EXPECT_EQ(Engine::ActiveScene().FindByName("High"), nullptr);
}

// Unlike a tap, a shortcut passes over a button that cannot be clicked and goes on to the next one
// with the same key, even if that one is covered.
TEST_F(UiTest, ShortcutKeyClicksTheTopmostClickableButtonWithThatKey) {
  SceneObject& hud = MakeCanvas("Hud");
  SceneObject& menu = MakeCanvas("Menu", 1);
  SceneObject& hidden = MakeCanvas("Hidden", 2);
  MakeButton(hud, "Pause", {0, 0}, {100, 100}).shortcut = "P";
  Button& resume = MakeButton(menu, "Resume", {0, 0}, {100, 100});
  // In lower case on purpose: keys match whatever their case.
  resume.shortcut = "p";
  MakeButton(menu, "Back", {200, 0}, {300, 100}).shortcut = "Esc";
  MakeButton(menu, "Close", {200, 0}, {300, 100}).shortcut = "Esc";  // drawn above Back
  hidden.AddComponent<FadeGroup>()->blocksInput = false;             // click-through: out of reach
  MakeButton(hidden, "Ghost", {0, 0}, {100, 100}).shortcut = "P";

  // Three buttons have this key. Ghost is topmost but click-through, so Resume on the menu wins
  // over Pause on the HUD.
  UiInput::KeyPressed("P");
  EXPECT_TRUE(clicked.empty());  // runs in the input step
  Frames(1);
  EXPECT_EQ(clicked, Strings{"Resume"});

  resume.interactable = false;
  // Four keys in one frame, handled in the order queued. With Resume disabled, P falls through to
  // Pause, and Esc goes to Close; "Q" and the empty key match nothing.
  UiInput::KeyPressed("p");
  UiInput::KeyPressed("ESC");
  UiInput::KeyPressed("Q");
  UiInput::KeyPressed("");
  Frames(1);
  EXPECT_EQ(clicked, (Strings{"Resume", "Pause", "Close"}));

  menu.SetActive(false);
  UiInput::KeyPressed("esc");
  Frames(1);
  EXPECT_EQ(clicked.size(), 3u);
}

// A button's other keys press it as its shortcut does, by the same rules.
TEST_F(UiTest, AButtonMayHaveSeveralKeys) {
  SceneObject& hud = MakeCanvas("Hud");
  SceneObject& menu = MakeCanvas("Menu", 1);
  Button& play = MakeButton(menu, "Play", {0, 0}, {100, 100});
  play.shortcut = "Space";
  play.otherKeys = {"Enter", "Return"};
  Button& pause = MakeButton(hud, "Pause", {0, 0}, {100, 100});
  pause.shortcut = "Esc";
  pause.otherKeys = {"P"};
  MakeButton(menu, "Other", {200, 0}, {300, 100}).shortcut = "P";  // a higher canvas wins

  // Several keys for the same button in one frame count as separate clicks: Play is clicked three
  // times, not once.
  for (const char* key : {"Space", "enter", "RETURN", "P", "Esc"}) UiInput::KeyPressed(key);
  Frames(1);
  EXPECT_EQ(clicked, (Strings{"Play", "Play", "Play", "Other", "Pause"}));

  clicked.clear();
  menu.SetActive(false);
  // With the menu hidden, Enter finds no button, and P, which Other took before, now reaches Pause
  // through its otherKeys.
  for (const char* key : {"Enter", "p", ""}) UiInput::KeyPressed(key);
  Frames(1);
  EXPECT_EQ(clicked, Strings{"Pause"});
}

TEST_F(UiTest, FocusMovesBetweenTheButtonsOfTheTopmostCanvasThatHasAny) {
  SceneObject& hud = MakeCanvas("Hud");
  Button& tap = MakeButton(hud, "TapArea", {0, 0}, {1920, 1080});
  // Takes the full-screen button out of navigation while leaving it open to taps.
  tap.focusable = false;
  SceneObject& menu = MakeCanvas("Menu", 1);
  MakeButton(menu, "Play", {860, 650}, {1060, 750});
  Button& shop = MakeButton(menu, "Shop", {860, 450}, {1060, 550});
  MakeButton(menu, "Quit", {860, 250}, {1060, 350});
  // Its centre is (1400, 450) against Shop's (960, 500), so a move to the side must accept a
  // button that is not exactly level.
  MakeButton(menu, "Extra", {1300, 400}, {1500, 500});  // right of Shop, a little lower
  const auto focused = [] { return UiInput::Focused() ? UiInput::Focused()->Object().Name() : ""; };
  const auto move = [](int dx, int dy) {
    UiInput::MoveFocus(dx, dy);
    Frames(1);
  };

  EXPECT_EQ(focused(), "");
  move(0, -1);
  EXPECT_EQ(focused(), "Play");  // nothing focused yet: the first in reading order
  move(0, -1);
  EXPECT_EQ(focused(), "Shop");
  move(1, 0);
  EXPECT_EQ(focused(), "Extra");
  move(-1, 0);
  EXPECT_EQ(focused(), "Shop");
  move(0, -1);
  move(0, -1);
  EXPECT_EQ(focused(), "Quit");  // nothing further down: it stays
  // The focus is on Quit, centre y = 300. Going up would meet Shop at 500 first; disabled, it is
  // passed over for Play at 700.
  shop.interactable = false;
  move(0, 1);
  EXPECT_EQ(focused(), "Play");  // skips the disabled button

  UiInput::ActivateFocus();
  Frames(1);
  EXPECT_EQ(clicked, Strings{"Play"});

  // A popup on top takes the focus over.
  SceneObject& popup = MakeCanvas("Popup", 2);
  MakeButton(popup, "Ok", {900, 500}, {1000, 600});
  // No frame has run, yet Play no longer counts as focused: a higher canvas with a button of its
  // own is enough.
  EXPECT_EQ(focused(), "");
  // A move without a direction gives the focus to the first button when there is none.
  move(0, 0);
  EXPECT_EQ(focused(), "Ok");
  popup.SetActive(false);
  EXPECT_EQ(focused(), "");
}

// A run's HUD: a full-screen tap area, Pause at the top right, Speed and Shield at the bottom
// right; over it two dialogs, switched off, each with a full-screen backdrop.
class UiFocusTest : public UiTest {
 public:
  void SetUp() override {
    UiTest::SetUp();
    Build();
  }
  void Build() {
    SceneObject& hud = MakeCanvas("Hud");
    MakeButton(hud, "TapArea", {0, 0}, {1920, 1080}).focusable = false;
    pause = &MakeButton(hud, "Pause", {1700, 900}, {1850, 1030});
    speed = &MakeButton(hud, "Speed", {1400, 50}, {1600, 200});
    shield = &MakeButton(hud, "Shield", {1650, 50}, {1850, 200});
    // Dialogs are children of the HUD's canvas, not canvases of their own, so it is the backdrop
    // that shuts the HUD out. The backdrop is created before the buttons, or it would cover them
    // too.
    const auto dialog = [&](const std::string& name, const std::vector<std::string>& buttons) {
      SceneObject& d = Box(hud, name, {0, 0}, {1920, 1080});
      Box(d, "Backdrop", {0, 0}, {1920, 1080}).AddComponent<UiImage>();
      float top = 700;
      for (const std::string& b : buttons) {
        // Buttons are 100 high and start 200 apart: the first spans 600 to 700, the second 400 to
        // 500.
        MakeButton(d, b, {760, top - 100}, {1160, top});
        top -= 200;
      }
      d.SetActive(false);
      return &d;
    };
    dialog1 = dialog("Dialog", {"Resume", "Home"});
    dialog2 = dialog("Dialog2", {"Again"});
  }
  static void Move(int dx, int dy) {
    UiInput::MoveFocus(dx, dy);
    Frames(1);
  }
  static std::string Focus() {
    return UiInput::Focused() ? UiInput::Focused()->Object().Name() : "";
  }

  Button* pause = nullptr;
  Button* speed = nullptr;
  Button* shield = nullptr;
  SceneObject* dialog1 = nullptr;
  SceneObject* dialog2 = nullptr;
};

// A button takes part in navigation if a click at its centre would get to it. The cases break that
// in turn: by covering, by fading out, and by moving off the screen.
TEST_F(UiFocusTest, FocusReachesOnlyWhatAClickAtTheButtonsCentreWould) {
  struct Case {
    const char* name;
    std::function<void(UiFocusTest&)> set;
    std::set<std::string> reached;
  };
  const Case cases[] = {
      {"the HUD", [](UiFocusTest&) {}, {"Pause", "Speed", "Shield"}},
      {"a dialog's backdrop keeps the HUD out of reach",
       [](UiFocusTest& t) { t.dialog1->SetActive(true); },
       {"Resume", "Home"}},
      {"a click-through dialog does not",
       [](UiFocusTest& t) {
         t.dialog1->SetActive(true);
         t.dialog1->AddComponent<FadeGroup>()->blocksInput = false;
       },
       {"Pause", "Speed", "Shield"}},
      {"a panel over a button's centre",
       [](UiFocusTest& t) {
         // Shield's centre is (1750, 125), inside this panel, although most of the button stays
         // uncovered.
         Box(*t.shield->Object().Parent(), "Cover", {1700, 100}, {1800, 150})
             .AddComponent<UiImage>();
       },
       {"Pause", "Speed"}},
      {"a faded-out button",
       [](UiFocusTest& t) { t.shield->Object().AddComponent<FadeGroup>()->alpha = 0; },
       {"Pause", "Speed"}},
      {"a button off the screen",
       [](UiFocusTest& t) {
         // Shield is 200 wide, so its centre moves to x = 2100, beyond the screen's 1920.
         t.shield->GetComponent<UiRect>()->anchoredPosition = {2000, 50};
       },
       {"Pause", "Speed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Reset();
    Build();
    c.set(*this);
    std::set<std::string> reached;
    // A walk in varied directions, starting with a request that just takes the focus. It is meant
    // to pass through whatever is reachable in any of the layouts, so the set collects names and
    // ignores order and repeats.
    const int sweep[][2] = {{0, 0},  {0, 1},  {-1, 0}, {-1, 0}, {0, -1}, {1, 0}, {0, 1},
                            {0, -1}, {0, -1}, {-1, 0}, {0, 1},  {1, 0},  {0, 1}};
    for (const auto& d : sweep) {
      Move(d[0], d[1]);
      if (!Focus().empty()) reached.insert(Focus());
    }
    EXPECT_EQ(reached, c.reached);
  }
}

TEST_F(UiFocusTest, ADialogTakesTheFocusAndGivesItBackWhenItCloses) {
  struct Step {
    const char* what;
    std::function<void(UiFocusTest&)> act;
    const char* focus;  // after the step and a frame
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The first move down gives Pause, the first in reading order. The next goes to Shield, whose
  // centre is 25 to the side of Pause's, rather than to Speed, which is 275 away.
  const auto down = [](UiFocusTest&) { Move(0, -1); };
  const auto open = [](UiFocusTest& t) { t.dialog1->SetActive(true); };
  const auto close = [](UiFocusTest& t) { t.dialog1->SetActive(false); };
  // Steps build on each other within a case. In the last one the remembered button is gone when
  // the dialog closes, so the focus is empty and the next move starts over with Speed, the first
  // one left in reading order.
  const Case cases[] = {
      {"back to the button it had",
       {{"navigate", down, "Pause"},
        {"down", down, "Shield"},
        {"open", open, "Resume"},
        {"down in the dialog", down, "Home"},
        {"close", close, "Shield"}}},
      // A mouse player never navigated: no focus frame appears. With no focus before the
      // dialog, there is none after it, so A taps again in the run.
      {"none before, none after",
       {{"open", open, ""},
        {"navigate", down, "Resume"},
        {"close", close, ""},
        {"open again", open, "Resume"},
        {"close again", close, ""}}},
      {"one dialog after another",
       {{"navigate", down, "Pause"},
        {"open", open, "Resume"},
        {"the next dialog",
         [](UiFocusTest& t) {
           // Both switches happen in one step, with no frame in between. The button to return to
           // is still Pause, from before the first dialog, and not Resume, which has vanished.
           t.dialog1->SetActive(false);
           t.dialog2->SetActive(true);
         },
         "Again"},
        {"close it", [](UiFocusTest& t) { t.dialog2->SetActive(false); }, "Pause"}}},
      {"a dialog fading in takes it once it can be clicked",
       {{"navigate", down, "Pause"},
        {"open, not interactable yet",
         [](UiFocusTest& t) {
           // Added before the dialog is shown, so there is no frame in which it could be clicked.
           // Its backdrop blocks the HUD meanwhile, which leaves no focus at all.
           t.dialog1->AddComponent<FadeGroup>()->interactable = false;
           t.dialog1->SetActive(true);
         },
         ""},
        {"a frame later", [](UiFocusTest&) {}, ""},
        {"interactable",
         [](UiFocusTest& t) { t.dialog1->GetComponent<FadeGroup>()->interactable = true; },
         "Resume"}}},
      {"the button it had was destroyed meanwhile",
       {{"navigate", down, "Pause"},
        {"open", open, "Resume"},
        {"destroy Pause", [](UiFocusTest& t) { Destroy(&t.pause->Object()); }, "Resume"},
        {"close", close, ""},
        {"navigate", down, "Speed"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Reset();
    Build();
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.what);
      s.act(*this);
      Frames(1);
      EXPECT_EQ(Focus(), s.focus);
    }
  }
  // Activating the focus in the dialog clicks the dialog's button, not the one under it.
  Engine::Reset();
  Build();
  clicked.clear();
  Move(0, -1);
  dialog1->SetActive(true);
  Frames(1);
  UiInput::ActivateFocus();
  Frames(1);
  EXPECT_EQ(clicked, Strings{"Resume"});
}

// --- drawing order, fades, sliders

TEST_F(UiTest, TreeWalksCanvasesBottomFirstAndObjectsInDrawingOrder) {
  // Created first but with the highest order of the active canvases, so creation order alone would
  // give a wrong list.
  SceneObject& top = MakeCanvas("top", 3);
  SceneObject& a = MakeCanvas("a");
  SceneObject& b = MakeCanvas("b");  // same order as `a`, created later: above it
  SceneObject& off = MakeCanvas("off", 9);
  off.SetActive(false);
  SceneObject& panel = a.CreateChild("panel");
  panel.CreateChild("panel.bg");
  panel.CreateChild("panel.hidden").SetActive(false);
  panel.CreateChild("panel.text");
  a.CreateChild("after");
  SceneObject& nested = a.CreateChild("nested");
  // A canvas inside another is listed by its own order, between b at 0 and top at 3, and the walk
  // of `a` leaves out its whole subtree.
  nested.AddComponent<Canvas>()->sortOrder = 1;
  nested.CreateChild("nested.child");
  (void)top;
  (void)b;

  Strings canvases, drawn;
  for (Canvas* c : UiTree::Canvases()) canvases.push_back(c->Object().Name());
  EXPECT_EQ(canvases, (Strings{"a", "b", "nested", "top"}));
  UiTree::Walk(*a.GetComponent<Canvas>(), [&](SceneObject& o) { drawn.push_back(o.Name()); });
  // Parents come before their children, starting with the canvas itself, and a subtree is finished
  // before the next sibling. An inactive object is skipped.
  EXPECT_EQ(drawn, (Strings{"a", "panel", "panel.bg", "panel.text", "after"}));
  drawn.clear();
  UiTree::Walk(*nested.GetComponent<Canvas>(), [&](SceneObject& o) { drawn.push_back(o.Name()); });
  EXPECT_EQ(drawn, (Strings{"nested", "nested.child"}));
}

TEST_F(UiTest, FadeAlphaMultipliesDownTheTreeAndSliderFillFollowsItsValue) {
  SceneObject& canvas = MakeCanvas("canvas");
  auto* outer = canvas.CreateChild("outer").AddComponent<FadeGroup>();
  SceneObject& mid = outer->Object().CreateChild("mid");
  auto* inner = mid.CreateChild("inner").AddComponent<FadeGroup>();
  SceneObject& leaf = inner->Object().CreateChild("leaf");
  outer->alpha = 0.5f;
  inner->alpha = 0.4f;
  EXPECT_FLOAT_EQ(outer->EffectiveAlpha(), 0.5f);
  // 0.5 times 0.4. AlphaAt gives the leaf the same product, while `mid`, which has no group, gets
  // just the outer 0.5.
  EXPECT_FLOAT_EQ(inner->EffectiveAlpha(), 0.2f);
  EXPECT_FLOAT_EQ(FadeGroup::AlphaAt(leaf), 0.2f);
  EXPECT_FLOAT_EQ(FadeGroup::AlphaAt(mid), 0.5f);
  outer->SetEnabled(false);
  // A disabled group drops out of the product instead of counting as zero.
  EXPECT_FLOAT_EQ(FadeGroup::AlphaAt(leaf), 0.4f);

  auto* fill = canvas.CreateChild("fill").AddComponent<UiImage>();
  fill->fill = UiImage::Fill::Horizontal;
  auto* slider = canvas.CreateChild("bar").AddComponent<Slider>();
  slider->minValue = 10;
  slider->maxValue = 20;
  slider->fillImage = fill;
  // Writing the field does not touch the image; the frame below passes it on: (12.5 - 10) / (20 -
  // 10) = 0.25.
  slider->value = 12.5f;
  Frames(1);
  EXPECT_FLOAT_EQ(fill->fillAmount, 0.25f);
  // SetValue updates the image without a frame, and a value beyond the range fills it completely,
  // not more.
  slider->SetValue(99);
  EXPECT_FLOAT_EQ(fill->fillAmount, 1);
  slider->maxValue = slider->minValue;  // an empty range reads as empty, not as NaN
  EXPECT_FLOAT_EQ(slider->Normalized(), 0);
}

TEST_F(UiRoutingTest, ResetDropsQueuedInputAndHeldButtons) {
  UiInput::PointerDown({650, 650});
  Frames(1);
  UiInput::Tap({150, 150});
  Engine::Reset();
  EXPECT_EQ(UiInput::Pressed(), nullptr);
  // The same layout is built again so that a tap surviving the reset would find Low at (150, 150)
  // and show up in `clicked`.
  Build();
  Frames(1);
  EXPECT_TRUE(clicked.empty());
}

// --- the test driver

TEST_F(UiRoutingTest, PressButtonTapsTheNamedButtonAndRunsAFrame) {
  const int64_t frame = Time::Frame();
  EXPECT_TRUE(PressButton("High"));
  EXPECT_EQ(clicked, Strings{"High"});
  // One press costs exactly one frame, so tests that count frames can rely on it.
  EXPECT_EQ(Time::Frame(), frame + 1);
  TapAt({1500, 900});
  EXPECT_EQ(clicked, (Strings{"High", "TapArea"}));
}

// A failing press must report a single failure that names the cause, click nothing and run no
// frame.
TEST_F(UiRoutingTest, PressButtonFailsClearlyWithoutTapping) {
  struct Case {
    const char* name;
    std::string press;
    std::function<void(UiRoutingTest&)> set;
    const char* message;
  };
  const Case cases[] = {
      {"no such object", "Missing", [](UiRoutingTest&) {}, "no active button with that name"},
      {"inactive", "High", [](UiRoutingTest& t) { t.group->SetActive(false); },
       "(there is an inactive or disabled one)"},
      {"not interactable", "High", [](UiRoutingTest& t) { t.high->interactable = false; },
       "the button is not interactable"},
      {"disabled by a group", "High",
       [](UiRoutingTest& t) { t.group->AddComponent<FadeGroup>()->interactable = false; },
       "a FadeGroup above it disables it"},
      {"covered by a panel", "High",
       [](UiRoutingTest& t) {
         // Covers High's centre, (500, 500), which is where PressButton would tap.
         Box(*t.hud, "Panel", {450, 450}, {550, 550}).AddComponent<UiImage>();
       },
       "a tap at its centre (500.0, 500.0) would reach the image on 'Panel' instead"},
      {"covered by another button", "Low",
       [](UiRoutingTest& t) {
         // High then spans 200 to 600 and lies over Low's centre, (300, 300).
         t.high->GetComponent<UiRect>()->anchoredPosition = {200, 200};
       },
       "would reach the button on 'High' instead"},
      {"not under a canvas", "Loose",
       [](UiRoutingTest& t) {
         // Without a canvas above it the button is not part of the UI that taps reach, so the
         // HUD's tap area would get the tap.
         t.MakeButton(Engine::ActiveScene().CreateObject("Root"), "Loose", {0, 0}, {10, 10});
       },
       "would reach the button on 'TapArea' instead"},
      {"ambiguous", "High",
       [](UiRoutingTest& t) {
         // The name alone decides: the second button lies elsewhere, but picking either one would
         // be a guess.
         t.MakeButton(*t.hud, "High", {0, 0}, {10, 10});
       },
       "2 active buttons have that name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Reset();
    clicked.clear();
    Build();
    c.set(*this);
    const int64_t frame = Time::Frame();
    ::testing::TestPartResultArray failures;
    // Starts as true, so that the false expected below can come just from PressButton.
    bool pressed = true;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      // The reporter collects the failures raised in this block instead of failing the test. The
      // block ends before the checks, so that their own failures are reported normally.
      pressed = PressButton(c.press);
    }
    EXPECT_FALSE(pressed);
    // Fatal, because the lines below read entry 0, which must exist.
    ASSERT_EQ(failures.size(), 1);
    // A nonfatal failure lets the calling test go on and act on the returned false.
    EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
    EXPECT_THAT(failures.GetTestPartResult(0).message(), HasSubstr(c.message));
    EXPECT_TRUE(clicked.empty());
    EXPECT_EQ(Time::Frame(), frame);
  }
}

}  // namespace
