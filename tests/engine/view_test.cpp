#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/camera.h"
#include "engine/picture.h"
#include "engine/sprite_view.h"
#include "engine/view_tracking.h"
#include "tests/support/engine_fixture.h"

namespace {

class LeftViewCounter : public Component {
 public:
  int calls = 0;
  bool deactivate = false;  // what a thrown item does
  void OnLeftView() override {
    ++calls;
    if (deactivate) Object().SetActive(false);
  }
};

// Hears through its base class's override, without one of its own.
class InheritedCounter : public LeftViewCounter {};
class Silent : public Component {};

class ViewTest : public EngineTest {
 protected:
  const Picture* unit = Pictures::Add({"test.unit", {1, 1}, {0.5f, 0.5f}});

  static Camera& MakeCamera(Vec3 at, float size, float aspect = 16.0f / 9.0f) {
    SceneObject& o = Make("camera");
    o.localPosition = at;
    auto* c = o.AddComponent<Camera>();
    c->size = size;
    c->aspect = aspect;
    return *c;
  }
  SceneObject& MakeSprite(const char* name, Vec3 at) {
    SceneObject& o = Make(name);
    o.localPosition = at;
    o.AddComponent<SpriteView>()->picture = unit;
    return o;
  }
};

void ExpectNear(Vec2 a, Vec2 b) {
  EXPECT_NEAR(a.x, b.x, 1e-2f);
  EXPECT_NEAR(a.y, b.y, 1e-2f);
}

TEST_F(ViewTest, CameraMapsItsViewOntoTheReferenceScreen) {
  Camera& cam = MakeCamera({-0.35f, 0.5f, -10}, 3.6f);
  const float halfW = 3.6f * 16 / 9;
  ExpectNear(cam.WorldToScreen({-0.35f, 0.5f, 0}), {960, 540});
  ExpectNear(cam.WorldToScreen({-0.35f, 0.5f + 3.6f, 0}), {960, 1080});
  ExpectNear(cam.WorldToScreen({-0.35f - halfW, 0.5f - 3.6f, 0}), {0, 0});
  ExpectNear(cam.WorldToScreen({-0.35f + halfW, 0.5f, 0}), {1920, 540});
  const SpriteView::Rect r = cam.ViewRect();
  ExpectNear(r.min, {-0.35f - halfW, 0.5f - 3.6f});
  ExpectNear(r.max, {-0.35f + halfW, 0.5f + 3.6f});

  // Round trips, also through a camera turned about z (the shake turns it).
  for (float degrees : {0.0f, 30.0f}) {
    cam.Object().localRotation = Quat::FromZ(degrees);
    for (Vec3 w : {Vec3{0, 0, 0}, Vec3{2.5f, -1.25f, 0}, Vec3{-6, 3, 0}}) {
      const Vec3 back = cam.ScreenToWorld(cam.WorldToScreen(w));
      EXPECT_NEAR(back.x, w.x, 1e-4f);
      EXPECT_NEAR(back.y, w.y, 1e-4f);
    }
  }
  // Turned a quarter, a point right of the camera shows below the centre.
  cam.Object().localRotation = Quat::FromZ(90);
  ExpectNear(cam.WorldToScreen({-0.35f + 1.8f, 0.5f, 0}), {960, 270});
}

TEST_F(ViewTest, MainCameraPrefersTheTaggedActiveOne) {
  EXPECT_EQ(Camera::Main(), nullptr);
  Camera& first = MakeCamera({}, 1);
  Camera& tagged = MakeCamera({}, 1);
  EXPECT_EQ(Camera::Main(), &first);
  tagged.Object().tag = "MainCamera";
  EXPECT_EQ(Camera::Main(), &tagged);
  tagged.Object().SetActive(false);
  EXPECT_EQ(Camera::Main(), &first);
  first.SetEnabled(false);
  EXPECT_EQ(Camera::Main(), nullptr);
  tagged.Object().SetActive(true);
  Destroy(tagged.Object());
  Frames(1);
  EXPECT_EQ(Camera::Main(), nullptr);
}

TEST_F(ViewTest, SpriteBoundsFollowPivotScaleRotationAndFlip) {
  const Picture* wide = Pictures::Add({"test.wide", {2, 1}, {0.5f, 0}});
  struct Case {
    const char* what;
    Vec3 scale;
    float degrees;
    bool flipX;
    const Picture* picture;
    Vec2 min, max;
  };
  const Case cases[] = {
      {"plain", {1, 1, 1}, 0, false, wide, {0, 1}, {2, 2}},
      {"scaled", {2, 3, 1}, 0, false, wide, {-1, 1}, {3, 4}},
      {"quarter turn", {1, 1, 1}, 90, false, wide, {0, 0}, {1, 2}},
      {"no picture", {1, 1, 1}, 0, false, nullptr, {1, 1}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneObject& o = Make(c.what);
    o.localPosition = {1, 1, 0};
    o.localScale = c.scale;
    o.localRotation = Quat::FromZ(c.degrees);
    auto* s = o.AddComponent<SpriteView>();
    s->picture = c.picture;
    s->flipX = c.flipX;
    ExpectNear(s->WorldBounds().min, c.min);
    ExpectNear(s->WorldBounds().max, c.max);
  }
  // Flipping mirrors about the pivot: it matters once the pivot is off centre.
  Pictures::Add({"test.corner", {2, 1}, {0, 0}});
  SceneObject& o = Make("flipped");
  auto* s = o.AddComponent<SpriteView>();
  s->picture = Pictures::Find("test.corner");
  ExpectNear(s->WorldBounds().min, {0, 0});
  s->flipX = true;
  ExpectNear(s->WorldBounds().min, {-2, 0});
  ExpectNear(s->WorldBounds().max, {0, 1});
}

TEST_F(ViewTest, PicturesAreUpdatedInPlaceAndMissingOnesAreLogged) {
  const Picture* before = Pictures::Find("test.unit");
  EXPECT_EQ(Pictures::Add({"test.unit", {3, 3}, {0.5f, 0.5f}}), before);
  EXPECT_EQ(before->size, (Vec2{3, 3}));
  LogCapture log;
  EXPECT_EQ(Pictures::Get("test.missing"), nullptr);
  EXPECT_EQ(log.CountAt(LogLevel::Error), 1);
  EXPECT_NE(std::find(Pictures::All().begin(), Pictures::All().end(), before),
            Pictures::All().end());
}

TEST_F(ViewTest, LeavingTheViewCallsEveryComponentOncePerLeaving) {
  MakeCamera({}, 1, 1);  // sees [-1, 1] x [-1, 1]
  SceneObject& o = MakeSprite("rock", {0, 0, 0});
  auto* a = o.AddComponent<LeftViewCounter>();
  auto* b = o.AddComponent<LeftViewCounter>();
  Frames(2);
  EXPECT_EQ(a->calls, 0);

  o.localPosition = {1.4f, 0, 0};  // still overlapping the edge
  Frames(2);
  EXPECT_EQ(a->calls, 0);
  o.localPosition = {5, 0, 0};
  Frames(5);
  EXPECT_EQ(a->calls, 1);
  EXPECT_EQ(b->calls, 1);

  o.localPosition = {0, 0, 0};
  Frames(1);
  o.localPosition = {0, -5, 0};
  Frames(1);
  EXPECT_EQ(a->calls, 2);
}

// Only objects with a component that overrides the hook have their sprites followed; the
// override may come from a base class, and the component may come after the sprite.
TEST_F(ViewTest, AnOverrideFromABaseClassOrAddedLaterIsHeard) {
  MakeCamera({}, 1, 1);
  SceneObject& o = MakeSprite("item", {0, 0, 0});
  o.AddComponent<Silent>();
  Frames(1);
  auto* inherited = o.AddComponent<InheritedCounter>();
  Frames(1);
  o.localPosition = {5, 0, 0};
  Frames(2);
  EXPECT_EQ(inherited->calls, 1);
}

// A sprite that does not move still leaves when the view or anything its bounds are made of
// changes.
TEST_F(ViewTest, AStillSpriteLeavesWhenTheViewOrItsPictureChanges) {
  Camera& camera = MakeCamera({}, 1, 1);  // sees [-1, 1] x [-1, 1]
  SceneObject& still = MakeSprite("still", {0, 0, 0});
  auto* stillCalls = still.AddComponent<LeftViewCounter>();
  const Picture* edge = Pictures::Add({"test.edge", {1, 1}, {0.5f, 0.5f}});
  SceneObject& edged = MakeSprite("edged", {1.4f, 0, 0});  // overlaps the edge by 0.1
  edged.GetComponent<SpriteView>()->picture = edge;
  auto* edgedCalls = edged.AddComponent<LeftViewCounter>();
  Frames(3);
  EXPECT_EQ(stillCalls->calls + edgedCalls->calls, 0);

  Pictures::Add({"test.edge", {0.5f, 0.5f}, {0.5f, 0.5f}});  // now ends short of the edge
  Frames(1);
  EXPECT_EQ(edgedCalls->calls, 1);
  camera.Object().localPosition = {10, 0, 0};
  Frames(1);
  EXPECT_EQ(stillCalls->calls, 1);
  camera.size = 12;  // sees [-2, 22]: the still one is back in view
  still.localPosition = {-2.3f, 0, 0};
  Frames(1);
  still.localScale = {0.1f, 0.1f, 1};  // shrinks out of it
  Frames(1);
  EXPECT_EQ(stillCalls->calls, 2);
}

TEST_F(ViewTest, APooledObjectBackOutOfViewGetsNoStaleCall) {
  MakeCamera({}, 1, 1);
  SceneObject& o = MakeSprite("item", {0, 0, 0});
  auto* counter = o.AddComponent<LeftViewCounter>();
  Frames(1);  // seen
  o.SetActive(false);
  o.localPosition = {9, 0, 0};
  Frames(1);
  o.SetActive(true);
  Frames(3);
  EXPECT_EQ(counter->calls, 0);

  o.localPosition = {0, 0, 0};
  Frames(1);
  o.localPosition = {9, 0, 0};
  Frames(1);
  EXPECT_EQ(counter->calls, 1);

  // A disabled sprite is not tracked either.
  o.localPosition = {0, 0, 0};
  Frames(1);
  o.GetComponent<SpriteView>()->SetEnabled(false);
  o.localPosition = {9, 0, 0};
  Frames(2);
  EXPECT_EQ(counter->calls, 1);
}

TEST_F(ViewTest, HandlersThatSwitchTheirObjectOffDoNotHideOtherLeavers) {
  MakeCamera({}, 1, 1);
  std::vector<SceneObject*> items;
  std::vector<LeftViewCounter*> counters;
  for (const char* name : {"a", "b", "c", "d"}) {
    SceneObject& o = MakeSprite(name, {0, 0, 0});
    auto* c = o.AddComponent<LeftViewCounter>();
    c->deactivate = true;
    items.push_back(&o);
    counters.push_back(c);
  }
  Frames(1);
  for (SceneObject* o : items) o->localPosition = {0, 7, 0};
  Frames(1);
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(counters[i]->calls, 1) << items[i]->Name();
    EXPECT_FALSE(items[i]->IsActive());
  }
  // Back in the pool's rotation, they are tracked afresh.
  for (SceneObject* o : items) {
    o->localPosition = {0, 0, 0};
    o->SetActive(true);
  }
  Frames(1);
  items[2]->localPosition = {7, 0, 0};
  Frames(1);
  EXPECT_EQ(counters[2]->calls, 2);
  EXPECT_EQ(counters[1]->calls, 1);
}

TEST_F(ViewTest, WithNoActiveCameraNothingLeavesTheView) {
  Camera& cam = MakeCamera({}, 1, 1);
  SceneObject& o = MakeSprite("rock", {0, 0, 0});
  auto* counter = o.AddComponent<LeftViewCounter>();
  Frames(1);
  cam.Object().SetActive(false);
  Frames(3);
  EXPECT_EQ(counter->calls, 0);
  // A second camera elsewhere: the sprite is outside every view now.
  MakeCamera({20, 0, 0}, 1, 1);
  Frames(1);
  EXPECT_EQ(counter->calls, 1);
}

}  // namespace
