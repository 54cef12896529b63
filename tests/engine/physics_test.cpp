#include "engine/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace {

constexpr float kStep = 0.02f;  // one frame of this length runs exactly one physics step

// Every contact call, as "<step> <receiver> <kind> <other>".
std::vector<std::string> g_contacts;
int g_step = 0;
// Names of the colliders made by the tests, looked up by address so that a call naming a
// freed collider is logged as "<freed>" instead of reading freed memory.
std::map<const Collider*, std::string> g_names;

class ContactRecorder : public Component {
 public:
  void OnContactBegin(Collider& other) override { Note("begin", other); }
  void OnContactStay(Collider& other) override { Note("stay", other); }
  void OnContactEnd(Collider& other) override { Note("end", other); }
  void OnDestroy() override { g_names.erase(GetComponent<Collider>()); }

 private:
  void Note(const char* kind, const Collider& other) {
    const auto it = g_names.find(&other);
    g_contacts.push_back(std::to_string(g_step) + " " + Object().Name() + " " + kind + " " +
                         (it == g_names.end() ? "<freed>" : it->second));
  }
};

// Switches its own object off when a contact begins, like a rock ending on impact.
class EndsOnContact : public Component {
 public:
  void OnContactBegin(Collider&) override { Object().SetActive(false); }
};

// Destroys the other object when a contact begins.
class DestroysOther : public Component {
 public:
  void OnContactBegin(Collider& other) override { Destroy(other.Object()); }
};

class KeepsVelocity : public Component {
 public:
  Vec2 velocity;
  void OnPhysicsStep() override { GetComponent<Body>()->SetVelocity(velocity); }
};

class PhysicsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_contacts.clear();
    g_names.clear();
    g_step = 0;
  }

  // Runs `n` physics steps, one per frame, numbering them for the contact log.
  static void Steps(int n) {
    for (int i = 0; i < n; ++i) {
      ++g_step;
      Frames(1, kStep);
    }
  }
  // The calls logged at step `step`.
  static std::vector<std::string> At(int step) {
    std::vector<std::string> out;
    const std::string prefix = std::to_string(step) + " ";
    for (const auto& c : g_contacts)
      if (c.rfind(prefix, 0) == 0) out.push_back(c.substr(prefix.size()));
    return out;
  }

  static Collider* AddBox(SceneObject& o, Vec2 size, bool trigger = false) {
    auto* c = o.AddComponent<Collider>();
    c->size = size;
    c->SetTrigger(trigger);
    g_names[c] = o.Name();
    return c;
  }
  // A static box (no Body) with a recorder.
  static SceneObject& StaticBox(const std::string& name, Vec3 at, Vec2 size, bool trigger) {
    SceneObject& o = Make(name);
    o.localPosition = at;
    AddBox(o, size, trigger);
    o.AddComponent<ContactRecorder>();
    return o;
  }
  // A dynamic body with gravity off, a box collider and a recorder.
  static Body* Floater(SceneObject& o, Vec3 at, Vec2 size, bool trigger) {
    o.localPosition = at;
    auto* b = o.AddComponent<Body>();
    b->gravityScale = 0;
    AddBox(o, size, trigger);
    o.AddComponent<ContactRecorder>();
    return b;
  }

  using Calls = std::vector<std::string>;
};

TEST_F(PhysicsTest, DynamicBodyFallsAndLandsOnStaticBox) {
  SceneObject& ground = Make("ground");
  ground.localPosition = {0, -0.5f, 0};
  AddBox(ground, {20, 1});  // top at y = 0
  SceneObject& ball = Make("ball");
  ball.localPosition = {0, 3, 4};
  auto* body = ball.AddComponent<Body>();
  auto* c = ball.AddComponent<Collider>();
  c->shape = Collider::Shape::Circle;
  c->radius = 0.5f;
  EXPECT_EQ(Physics::BodyCount(), 2u);
  EXPECT_EQ(c->AttachedBody(), body);

  Steps(1);
  EXPECT_NEAR(body->Velocity().y, -9.81f * kStep, 1e-4f);
  EXPECT_LT(ball.Position().y, 3.0f);
  EXPECT_FLOAT_EQ(ball.Position().z, 4.0f);  // physics keeps the object's z

  Steps(150);
  EXPECT_NEAR(ball.Position().y, 0.5f, 0.02f);  // resting on the top face
  EXPECT_NEAR(ball.Position().x, 0.0f, 1e-4f);
  EXPECT_NEAR(body->Velocity().y, 0.0f, 0.05f);
  EXPECT_TRUE(g_contacts.empty());  // solid contacts make no calls
}

TEST_F(PhysicsTest, VelocitySetEachStepMovesExactlyVTimesDt) {
  SceneObject& o = Make("mover");
  o.localRotation = Quat::FromZ(30);
  auto* b = o.AddComponent<Body>();
  b->gravityScale = 0;
  AddBox(o, {1, 1});
  o.AddComponent<KeepsVelocity>()->velocity = {1.5f, -2};
  for (int i = 0; i < 20; ++i) {
    const Vec3 before = o.Position();
    Steps(1);
    EXPECT_NEAR(o.Position().x - before.x, 1.5f * kStep, 1e-5f) << "step " << i;
    EXPECT_NEAR(o.Position().y - before.y, -2.0f * kStep, 1e-5f) << "step " << i;
  }
  EXPECT_EQ(o.Rotation(), Quat::FromZ(30));  // nothing turned it: rotation left alone
}

TEST_F(PhysicsTest, TriggerBeginStayEndReachBothObjectsOneStepAfterOverlap) {
  StaticBox("zone", {0, 0, 0}, {1, 1}, true);  // x in [-0.5, 0.5]
  SceneObject& mover = Make("mover");
  Floater(mover, {-1, 0, 0}, {0.5f, 0.5f}, false)->SetVelocity({5, 0});  // 0.1 per step
  mover.AddComponent<ContactRecorder>()->SetEnabled(false);              // disabled: hears nothing

  // Record the steps whose end state overlaps (edges at +-0.75 never fall near a step).
  std::vector<int> overlapping;
  for (int s = 1; s <= 24; ++s) {
    Steps(1);
    if (std::abs(mover.Position().x) < 0.75f) overlapping.push_back(g_step);
  }
  ASSERT_FALSE(overlapping.empty());
  const int first = overlapping.front(), last = overlapping.back();

  for (int s = 1; s <= first; ++s) EXPECT_TRUE(At(s).empty()) << "step " << s;
  Calls begin = At(first + 1);
  std::sort(begin.begin(), begin.end());
  EXPECT_EQ(begin, (Calls{"mover begin zone", "zone begin mover"}));
  for (int s = first + 2; s <= last + 1; ++s) {
    Calls calls = At(s);
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (Calls{"mover stay zone", "zone stay mover"})) << "step " << s;
  }
  Calls end = At(last + 2);
  std::sort(end.begin(), end.end());
  EXPECT_EQ(end, (Calls{"mover end zone", "zone end mover"}));
  for (int s = last + 3; s <= g_step; ++s) EXPECT_TRUE(At(s).empty()) << "step " << s;
}

TEST_F(PhysicsTest, DeactivationStopsContactsAndReactivationWorksElsewhere) {
  StaticBox("zone", {0, 0, 0}, {1, 1}, true);
  SceneObject& mover = Make("mover");
  Body* body = Floater(mover, {0, 0, 0}, {0.5f, 0.5f}, false);
  Steps(2);
  ASSERT_EQ(At(2).size(), 2u);  // stays

  body->SetVelocity({3, 0});
  mover.SetActive(false);
  const size_t bodies = Physics::BodyCount();
  Steps(3);
  // Only the side still active hears that the contact ended.
  EXPECT_EQ(At(3), (Calls{"zone end mover"}));
  EXPECT_TRUE(At(4).empty());
  EXPECT_TRUE(At(5).empty());
  EXPECT_EQ(Physics::BodyCount(), bodies);  // switched off, not freed
  EXPECT_FLOAT_EQ(mover.Position().x, 0.0f);

  // Back on far away: no contact, and at rest.
  mover.localPosition = {10, 0, 0};
  mover.SetActive(true);
  Steps(2);
  EXPECT_TRUE(At(6).empty());
  EXPECT_TRUE(At(7).empty());
  EXPECT_FLOAT_EQ(mover.Position().x, 10.0f);
  EXPECT_EQ(body->Velocity(), Vec2(0, 0));

  // Moved back in by its transform: the contact begins again.
  mover.localPosition = {0.2f, 0, 0};
  Steps(2);
  Calls begin = At(8);
  std::sort(begin.begin(), begin.end());
  EXPECT_EQ(begin, (Calls{"mover begin zone", "zone begin mover"}));
  EXPECT_EQ(At(9).size(), 2u);

  // Switched off and on again within one frame, as a pooled object is reused: the zone sees
  // the old life end and a new one begin; the object hears only of its new life.
  mover.SetActive(false);
  mover.localPosition = {-0.2f, 0, 0};
  mover.SetActive(true);
  Steps(2);
  Calls again = At(10);
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, (Calls{"mover begin zone", "zone begin mover", "zone end mover"}));
  EXPECT_EQ(At(11).size(), 2u);
}

TEST_F(PhysicsTest, MovingATransformMovesItsBodyStaticOnesToo) {
  SceneObject& marker = StaticBox("marker", {5, 0, 0}, {1, 1}, true);
  SceneObject& mover = Make("mover");
  Floater(mover, {0, 0, 0}, {0.5f, 0.5f}, false);
  Steps(2);
  EXPECT_TRUE(g_contacts.empty());

  marker.localPosition = {0.3f, 0, 0};  // a designer drags the marker onto the resting body
  Steps(2);
  EXPECT_EQ(At(3).size(), 2u);
  mover.localPosition = {-8, 0, 0};  // and the body moves off
  Steps(1);
  Calls end = At(5);
  std::sort(end.begin(), end.end());
  EXPECT_EQ(end, (Calls{"marker end mover", "mover end marker"}));
  EXPECT_FLOAT_EQ(mover.Position().x, -8.0f);
}

TEST_F(PhysicsTest, IgnoredLayersEndContactsAtTheNextStepAndUnignoringBeginsThemAgain) {
  const int zoneLayer = Layers::Index("PhysicsTestZone");
  const int moverLayer = Layers::Index("PhysicsTestMover");
  SceneObject& zone = StaticBox("zone", {0, 0, 0}, {1, 1}, true);
  zone.layer = zoneLayer;
  SceneObject& mover = Make("mover");
  mover.layer = moverLayer;
  Floater(mover, {0, 0, 0}, {0.5f, 0.5f}, false);
  Steps(2);
  ASSERT_EQ(At(2).size(), 2u);

  Physics::SetLayersIgnored(zoneLayer, moverLayer, true);
  EXPECT_TRUE(Physics::AreLayersIgnored(moverLayer, zoneLayer));
  EXPECT_FALSE(Physics::AreLayersIgnored(zoneLayer, zoneLayer));
  Steps(3);
  Calls end = At(3);
  std::sort(end.begin(), end.end());
  EXPECT_EQ(end, (Calls{"mover end zone", "zone end mover"}));
  EXPECT_TRUE(At(4).empty());
  EXPECT_TRUE(At(5).empty());

  // Set every frame, as items do: unchanged, so nothing happens.
  for (int i = 0; i < 3; ++i) {
    Physics::SetLayersIgnored(zoneLayer, moverLayer, true);
    Steps(1);
  }
  EXPECT_EQ(g_contacts.size(), 6u);

  Physics::SetLayersIgnored(moverLayer, zoneLayer, false);
  Steps(2);
  Calls begin = At(9);
  std::sort(begin.begin(), begin.end());
  EXPECT_EQ(begin, (Calls{"mover begin zone", "zone begin mover"}));
  EXPECT_EQ(At(10).size(), 2u);
}

TEST_F(PhysicsTest, IgnoredLayersLetSolidBodiesPassAndALayerChangeIsHonoured) {
  const int player = Layers::Index("PhysicsTestPlayer");
  const int thrown = Layers::Index("IgnorePlayer");
  Physics::SetLayersIgnored(player, thrown, true);

  SceneObject& floor = Make("floor");
  floor.layer = player;
  floor.localPosition = {0, -0.5f, 0};
  AddBox(floor, {20, 1});
  SceneObject& item = Make("item");
  item.localPosition = {0, 0.5f, 0};
  item.AddComponent<Body>();
  AddBox(item, {0.5f, 0.5f});
  Steps(60);
  ASSERT_NEAR(item.Position().y, 0.25f, 0.02f);  // resting on the floor
  item.layer = thrown;                           // thrown: must no longer touch the player's layer
  Steps(100);
  EXPECT_LT(item.Position().y, -2.0f);

  // And a trigger contact that goes on ends once the object moves to the ignored layer.
  SceneObject& zone = StaticBox("zone", {30, 0, 0}, {1, 1}, true);
  zone.layer = player;
  SceneObject& other = Make("other");
  Floater(other, {30, 0, 0}, {0.5f, 0.5f}, false);
  g_contacts.clear();
  Steps(2);
  ASSERT_EQ(At(g_step).size(), 2u);
  other.layer = thrown;
  Steps(3);
  Calls end = At(g_step - 2);
  std::sort(end.begin(), end.end());
  EXPECT_EQ(end, (Calls{"other end zone", "zone end other"}));
  EXPECT_TRUE(At(g_step - 1).empty());
  EXPECT_TRUE(At(g_step).empty());
}

TEST_F(PhysicsTest, RayCastHitsOnlyMaskedLayersWithinDistance) {
  const int groundLayer = Layers::Index("Ground");
  const int otherLayer = Layers::Index("PhysicsTestOther");
  SceneObject& ground = Make("ground");
  ground.layer = groundLayer;
  ground.localPosition = {0, -0.5f, 0};
  ground.localScale = {1, 2, 1};
  Collider* groundCollider = AddBox(ground, {20, 0.5f});  // scaled to 1 high: top at y = 0
  SceneObject& shelf = Make("shelf");
  shelf.layer = otherLayer;
  shelf.localPosition = {0, 2, 0};
  Collider* shelfCollider = AddBox(shelf, {1, 1}, true);  // a trigger, top at y = 2.5
  const uint32_t groundMask = Layers::Mask({"Ground"});
  EXPECT_EQ(groundMask, 1u << groundLayer);
  Steps(1);  // sizes set after AddComponent on a live object are built at the next step

  struct Case {
    Vec2 origin, direction;
    float distance;
    uint32_t mask;
    bool hit;
    Vec2 point;
    Collider* collider;
  };
  const Case cases[] = {
      {{0, 5}, {0, -1}, 10, groundMask, true, {0, 0}, groundCollider},
      {{0, 5}, {0, -3}, 10, groundMask, true, {0, 0}, groundCollider},  // normalised
      {{0, 5}, {0, -1}, 10, 1u << otherLayer, true, {0, 2.5f}, shelfCollider},
      {{0, 5}, {0, -1}, 10, groundMask | (1u << otherLayer), true, {0, 2.5f}, shelfCollider},
      {{0, 5}, {0, -1}, 4.9f, groundMask, false, {}, nullptr},  // beyond the distance
      {{0, 5}, {0, 1}, 10, groundMask, false, {}, nullptr},     // wrong way
      {{0, 5}, {0, 0}, 10, groundMask, false, {}, nullptr},     // no direction
      {{0, 5}, {0, -1}, 10, 0, false, {}, nullptr},             // no layers
  };
  for (const Case& c : cases) {
    const Physics::RayHit h = Physics::RayCast(c.origin, c.direction, c.distance, c.mask);
    SCOPED_TRACE(testing::Message()
                 << "mask " << c.mask << " dir " << c.direction.y << " distance " << c.distance);
    EXPECT_EQ(h.hit, c.hit);
    if (!c.hit) continue;
    EXPECT_NEAR(h.point.x, c.point.x, 1e-4f);
    EXPECT_NEAR(h.point.y, c.point.y, 1e-4f);
    EXPECT_NEAR(h.distance, c.origin.y - c.point.y, 1e-4f);
    EXPECT_EQ(h.collider, c.collider);
  }
}

TEST_F(PhysicsTest, AddTorqueActsOverOneStepOnly) {
  SceneObject& o = Make("spinner");
  auto* b = o.AddComponent<Body>();
  b->gravityScale = 0;
  b->angularDamping = 0;
  AddBox(o, {1, 1});  // mass 1, inertia 1/6
  b->AddTorque(10);
  Steps(1);
  EXPECT_NEAR(b->AngularVelocity(), 10 * kStep * 6, 1e-4f);
  Steps(5);
  EXPECT_NEAR(b->AngularVelocity(), 10 * kStep * 6, 1e-4f);  // a force, not a lasting push
  EXPECT_GT(o.Rotation().ZDegrees(), 1.0f);

  b->fixedRotation = true;
  b->SetAngularVelocity(0);
  b->AddTorque(10);
  Steps(1);
  EXPECT_EQ(b->AngularVelocity(), 0.0f);
}

TEST_F(PhysicsTest, TorqueOnASwitchedOffBodyIsDroppedUnlessItIsBackOnForTheStep) {
  SceneObject& o = Make("spinner");
  auto* b = o.AddComponent<Body>();
  b->gravityScale = 0;
  b->angularDamping = 0;
  AddBox(o, {1, 1});
  Steps(1);
  o.SetActive(false);
  b->AddTorque(10);
  Steps(1);
  o.SetActive(true);
  Steps(1);
  EXPECT_EQ(b->AngularVelocity(), 0.0f);

  o.SetActive(false);
  b->AddTorque(10);
  o.SetActive(true);
  Steps(1);
  EXPECT_NEAR(b->AngularVelocity(), 10 * kStep * 6, 1e-4f);
}

TEST_F(PhysicsTest, HandlersThatSwitchOffOrDestroyObjectsDuringDispatch) {
  // A rock that ends itself on contact: the ground still hears of it.
  SceneObject& ground = StaticBox("ground", {0, -0.5f, 0}, {20, 1}, false);
  SceneObject& rock = Make("rock");
  rock.AddComponent<EndsOnContact>();
  // 0.1 per step: the rock overlaps the ground after step 2, so the contact begins in step 3.
  Floater(rock, {0, 0.4f, 0}, {0.5f, 0.5f}, true)->SetVelocity({0, -5});
  Steps(4);
  EXPECT_FALSE(rock.IsActiveSelf());
  // The rock's own recorder comes after EndsOnContact: skipped, its object is off by then.
  EXPECT_EQ(g_contacts, (Calls{"3 ground begin rock", "4 ground end rock"}));

  // Pooled again: falls and ends again.
  g_contacts.clear();
  rock.localPosition = {2, 0.4f, 0};
  rock.SetActive(true);
  rock.GetComponent<Body>()->SetVelocity({0, -5});
  Steps(4);
  EXPECT_EQ(g_contacts, (Calls{"7 ground begin rock", "8 ground end rock"}));

  // A zone that destroys what enters: no later call may name the freed collider.
  ground.AddComponent<DestroysOther>();
  SceneObject& victim = Make("victim");
  Floater(victim, {-3, 0.4f, 0}, {0.5f, 0.5f}, true)->SetVelocity({0, -5});
  g_contacts.clear();
  Steps(4);
  Calls calls = g_contacts;
  std::sort(calls.begin(), calls.end());
  // The victim's recorder is skipped when the ground happens to be called first.
  EXPECT_TRUE(calls == (Calls{"11 ground begin victim"}) ||
              calls == (Calls{"11 ground begin victim", "11 victim begin ground"}))
      << testing::PrintToString(calls);
  EXPECT_EQ(Scene::FindByName("victim"), nullptr);
}

TEST_F(PhysicsTest, TriggerContactSurvivesAKinematicSwitch) {
  SceneObject& player = Make("player");
  Floater(player, {0, 0, 0}, {1, 1}, false);
  SceneObject& item = Make("item");
  Body* itemBody = Floater(item, {0.2f, 0, 0}, {0.5f, 0.5f}, true);
  itemBody->SetKinematic(true);
  EXPECT_TRUE(itemBody->IsKinematic());
  Steps(2);
  ASSERT_EQ(At(2).size(), 2u);

  itemBody->SetKinematic(false);  // Box2D re-creates the contact; the game sees it go on
  Steps(2);
  Calls calls = At(3);
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (Calls{"item stay player", "player stay item"}));
  EXPECT_EQ(At(4).size(), 2u);

  // Kinematic bodies ignore gravity; dynamic ones fall.
  itemBody->gravityScale = 1;
  itemBody->SetKinematic(true);
  item.localPosition = {10, 0, 0};
  Steps(10);
  EXPECT_FLOAT_EQ(item.Position().y, 0.0f);
  itemBody->SetKinematic(false);
  Steps(10);
  EXPECT_LT(item.Position().y, -0.1f);
}

TEST_F(PhysicsTest, SetTriggerSwitchesBetweenPassingAndColliding) {
  StaticBox("ground", {0, -0.5f, 0}, {20, 1}, false);
  SceneObject& a = Make("a");  // starts as a trigger, made solid while falling (a thrown item)
  a.localPosition = {-2, 2, 0};
  a.AddComponent<Body>();
  Collider* ac = AddBox(a, {0.5f, 0.5f}, true);
  SceneObject& b = Make("b");  // starts solid, made a trigger while resting
  b.localPosition = {2, 0.25f, 0};
  b.AddComponent<Body>();
  Collider* bc = AddBox(b, {0.5f, 0.5f});
  Steps(5);
  ac->SetTrigger(false);
  bc->SetTrigger(true);
  EXPECT_FALSE(ac->IsTrigger());
  Steps(100);
  EXPECT_NEAR(a.Position().y, 0.25f, 0.02f);  // landed
  EXPECT_LT(b.Position().y, -2.0f);           // fell through
}

TEST_F(PhysicsTest, CollidersAttachToTheNearestBodyAboveWhateverTheOrder) {
  // Collider added before the Body on the same object, and one on a child.
  SceneObject& parent = Make("parent");
  Collider* own = AddBox(parent, {1, 1});
  EXPECT_EQ(own->AttachedBody(), nullptr);  // static of its own for now
  SceneObject& child = Make("child", &parent);
  child.localPosition = {3, 0, 0};
  Collider* childCollider = AddBox(child, {1, 1});
  EXPECT_EQ(Physics::BodyCount(), 2u);

  auto* body = parent.AddComponent<Body>();
  body->gravityScale = 0;
  EXPECT_EQ(own->AttachedBody(), body);
  EXPECT_EQ(childCollider->AttachedBody(), body);
  EXPECT_EQ(Physics::BodyCount(), 1u);

  body->SetVelocity({0, 1});
  Steps(10);
  EXPECT_NEAR(parent.Position().y, 0.2f, 1e-4f);
  const Physics::RayHit hit = Physics::RayCast({3, 5}, {0, -1}, 10, ~0u);
  ASSERT_TRUE(hit.hit);
  EXPECT_EQ(hit.collider, childCollider);
  EXPECT_NEAR(hit.point.y, 0.7f, 1e-3f);

  // Removing the Body leaves the colliders static where they are.
  parent.RemoveComponent(body);
  Steps(1);
  EXPECT_EQ(own->AttachedBody(), nullptr);
  EXPECT_EQ(childCollider->AttachedBody(), nullptr);
  EXPECT_EQ(Physics::BodyCount(), 2u);
  EXPECT_TRUE(Physics::RayCast({3, 5}, {0, -1}, 10, ~0u).hit);

  // A second Body on one object is refused.
  LogCapture log;
  parent.AddComponent<Body>();
  parent.AddComponent<Body>();
  EXPECT_EQ(log.CountAt(LogLevel::Error), 1);
  EXPECT_EQ(Physics::BodyCount(), 1u);
}

TEST_F(PhysicsTest, DestroyAndResetFreeBodies) {
  SceneObject& a = Make("a");
  a.AddComponent<Body>();
  AddBox(a, {1, 1});
  StaticBox("b", {0, 0, 0}, {1, 1}, true);
  EXPECT_EQ(Physics::BodyCount(), 2u);
  Steps(2);
  ASSERT_EQ(At(2), (Calls{"b stay a"}));
  Destroy(a);
  Steps(2);
  EXPECT_EQ(Physics::BodyCount(), 1u);
  EXPECT_TRUE(At(4).empty());  // the freed body's contact ended without calls

  Physics::SetLayersIgnored(1, 2, true);
  Physics::SetGravity({0, 5});
  Engine::Reset();
  EXPECT_EQ(Physics::BodyCount(), 0u);
  EXPECT_FALSE(Physics::AreLayersIgnored(1, 2));
  SceneObject& c = Make("c");
  c.AddComponent<Body>();
  AddBox(c, {1, 1});
  Steps(1);
  EXPECT_LT(c.Position().y, 0.0f);  // default gravity again
}

TEST(LayersTest, NamesGetStableIndicesAndRunOutAtThirtyTwo) {
  EXPECT_EQ(Layers::Index("Default"), 0);
  const int a = Layers::Index("LayersTestA");
  EXPECT_GT(a, 0);
  EXPECT_EQ(Layers::Index("LayersTestA"), a);
  EXPECT_EQ(Layers::Name(a), "LayersTestA");
  EXPECT_EQ(Layers::Name(99), "");
  EXPECT_EQ(Layers::Mask({"Default", "LayersTestA"}), 1u | (1u << a));

  // Filling the table would leak into every later test: do it in a child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LogCapture log;
        for (int i = 0; i < Layers::kCount; ++i) Layers::Index("Filler" + std::to_string(i));
        const bool ok = Layers::Index("OneTooMany") == 0 && log.CountAt(LogLevel::Error) > 0 &&
                        Layers::Name(Layers::kCount - 1).rfind("Filler", 0) == 0 &&
                        Layers::Index("LayersTestA") == a;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
