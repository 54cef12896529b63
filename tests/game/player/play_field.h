// A small play field for the character, item and hazard tests, built from test templates: a
// controller without a roster (the placed character stays the current one), ground, throw zone,
// turn markers, a pool, a sound manager and a floating-text manager whose labels can be read.
// Frames are 0.02 s, so every frame runs exactly one physics step.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/core.h"
#include "engine/physics.h"
#include "engine/sprite_view.h"
#include "engine/ui_label.h"
#include "game/core/game_manager.h"
#include "game/core/global_value.h"
#include "game/hazards/asteroid.h"
#include "game/hazards/spawn_item_manager.h"
#include "game/core/spawn_system_helper.h"
#include "game/player/auto_disable.h"
#include "game/player/collect_item.h"
#include "game/player/deal_damage.h"
#include "game/player/item_type.h"
#include "game/player/player.h"
#include "game/player/shield_item.h"
#include "game/player/speed_item.h"
#include "game/presentation/floating_text.h"
#include "game/presentation/floating_text_manager.h"
#include "game/presentation/sound_manager.h"
#include "tests/support/engine_fixture.h"

namespace play_test {

constexpr float kStep = 0.02f;
constexpr float kGroundTop = -2.6f;
// Half the character's box height of 0.9 above the ground, so the box stands exactly on it at y =
// -2.15.
constexpr float kStandY = kGroundTop + 0.45f;
constexpr float kZoneX = -6.0f;

// Returns the registered clip of that name or registers a new one, so repeated calls share one
// clip and loading a scene again adds no duplicates.
inline const SoundClip* Clip(const std::string& name) {
  if (const SoundClip* c = SoundClips::Find(name)) return c;
  SoundClip c;
  c.name = name;
  c.sampleRate = 100;
  c.samples.assign(100, 0.1f);  // one second
  return SoundClips::Add(std::move(c));
}

// Gives the object a body that gravity does not move and a trigger that reports touches without
// blocking. `size` is the radius of a circle but the full side of a box: 0.5 makes a circle 1 wide
// and a box 0.5 wide.
inline void Kinematic(SceneObject& o, bool circle, float size) {
  auto* b = o.AddComponent<Body>();
  b->type = BodyType::Kinematic;
  b->gravityScale = 0;
  auto* c = o.AddComponent<Collider>();
  c->shape = circle ? Collider::Shape::Circle : Collider::Shape::Box;
  c->radius = size;
  c->size = {size, size};
  c->SetTrigger(true);
}

// Templates are registered once per process; the recipes hold no per-test state.
struct Templates_ {
  const Template* character;
  const Template* thrown;
  const Template* sparkle;
  const Template* gem;
  const Template* pop;
  const Template* shieldItem;
  const Template* speedItem;
  const Template* airFx;
  const Template* groundFx;
  const Template* flame;
  const Template* rock;
  const Template* fireball;
  const Template* label;
};

// Registers the templates on the first call and returns the same table after that. The order
// inside matters: a recipe that refers to another template captures a copy of `r` as filled so
// far, and a pointer set later would stay null in it.
inline const Templates_& T() {
  static const Templates_ t = [] {
    Templates_ r{};
    r.character = Templates::Add("Test Character", [](SceneObject& root) {
      root.layer = Layers::Index("Player");
      auto* body = root.AddComponent<Body>();
      body->fixedRotation = true;
      auto* col = root.AddComponent<Collider>();
      col->size = {0.6f, 0.9f};
      col->friction = 0;
      auto* anim = root.AddComponent<Animator>();
      anim->AddClip("run", 0.5f);
      SceneObject& hold = root.CreateChild("holdObj");
      hold.AddComponent<SpriteView>();
      hold.SetActive(false);
      SceneObject& shield = root.CreateChild("Shield");
      auto* shieldAnim = shield.AddComponent<Animator>();
      shieldAnim->AddClip("shield", 1);
      SceneObject& skid = root.CreateChild("SkidFX");
      SceneObject& dead = root.CreateChild("DeadFX");
      auto* p = root.AddComponent<Player>();
      p->skidFX = &skid;
      p->deadFX = &dead;
      p->shieldObj = shieldAnim;
      p->holdObj = hold.GetComponent<SpriteView>();
      p->deadSound = {Clip("t_death")};
      p->runSound = Clip("t_run");
    });
    r.thrown = Templates::Add("Test Thrown", [](SceneObject& root) {
      root.layer = Layers::Index("IgnorePlayer");
      // Starts as a trigger that does not fall; the banking test expects the throw to turn it into
      // a solid moving body with velocity (-5, 2).
      Kinematic(root, true, 0.2f);
      root.AddComponent<SpriteView>();
      root.AddComponent<ItemType>();
    });
    r.sparkle = Templates::Add("Test Sparkle", [](SceneObject& root) {
      auto* a = root.AddComponent<AutoDisable>();
      a->delay = 0.5f;
      a->destroy = true;
    });
    r.gem = Templates::Add("Test Gem", [t = r](SceneObject& root) {
      root.tag = "Item";
      root.layer = Layers::Index("Item");
      Kinematic(root, true, 0.28f);
      auto* c = root.AddComponent<CollectItem>();
      c->gems = 2;
      c->heavy = 1.5f;
      c->collectObj = t.thrown;
      c->collectFX = t.sparkle;
    });
    // An empty recipe will do, since the tests only count active copies; without an AutoDisable
    // the pop does not switch itself off before the count.
    r.pop = Templates::Add("Test Pop", [](SceneObject&) {});
    r.shieldItem = Templates::Add("Test Shield Item", [t = r](SceneObject& root) {
      root.tag = "Item";
      // Not the gem's layer: the rule that hides gems from a carrying character covers the layer
      // Item, so power-ups can still be touched.
      root.layer = Layers::Index("PowerUp");
      Kinematic(root, true, 0.3f);
      auto* s = root.AddComponent<ShieldItem>();
      s->fx = t.pop;
      s->sound = Clip("t_pickup");
    });
    r.speedItem = Templates::Add("Test Speed Item", [t = r](SceneObject& root) {
      root.tag = "Item";
      root.layer = Layers::Index("PowerUp");
      Kinematic(root, true, 0.3f);
      auto* s = root.AddComponent<SpeedItem>();
      s->fx = t.pop;
      s->sound = Clip("t_pickup");
    });
    r.airFx = Templates::Add("Test Air FX", [](SceneObject&) {});
    r.groundFx = Templates::Add("Test Ground FX", [](SceneObject&) {});
    r.flame = Templates::Add("Test Flame", [](SceneObject& root) {
      root.tag = "FireFlame";
      root.layer = Layers::Index("Hazard");
      Kinematic(root, false, 0.5f);
      root.AddComponent<DealDamage>();
      root.AddComponent<AutoDisable>()->delay = 4;
    });
    // Builds the recipe shared by both rocks, which differ only in tag and in the item they force.
    // The captures are by value because the recipe runs after this call has returned; the effects
    // must already be registered in the table passed in.
    auto rock = [](const char* tag, const Template* force, Templates_ t) {
      return [tag, force, t](SceneObject& root) {
        root.tag = tag;
        root.layer = Layers::Index("Rock");
        auto* b = root.AddComponent<Body>();
        b->gravityScale = 0;
        b->fixedRotation = true;
        auto* c = root.AddComponent<Collider>();
        c->shape = Collider::Shape::Circle;
        c->radius = 0.25f;
        c->SetTrigger(true);
        auto* a = root.AddComponent<Asteroid>();
        a->destroyFXAir = t.airFx;
        a->destroyFXGround = t.groundFx;
        a->forceSpawnItem = force;
        a->soundHitGround = Clip("t_ground");
        a->soundHitPlayer = Clip("t_player");
        a->soundHitItem = Clip("t_item");
      };
    };
    r.rock = Templates::Add("Test Rock", rock("Asteroid 1", nullptr, r));
    r.fireball = Templates::Add("Test Fireball", rock("Asteroid Fireball", r.flame, r));
    r.label = Templates::Add("Test Label", [](SceneObject& root) {
      auto* label = root.AddComponent<Label>();
      root.AddComponent<FloatingText>()->floatingText = label;
    });
    return r;
  }();
  return t;
}

// The layer rules the game's content sets up.
inline void SetUpLayers() {
  // The pair of Player and Item is not set here, because the game switches it as the hand fills
  // and empties.
  Physics::SetLayersIgnored(Layers::Index("Player"), Layers::Index("IgnorePlayer"), true);
  Physics::SetLayersIgnored(Layers::Index("Rock"), Layers::Index("Rock"), true);
  Physics::SetLayersIgnored(Layers::Index("Rock"), Layers::Index("Zone"), true);
  Physics::SetLayersIgnored(Layers::Index("Rock"), Layers::Index("Hazard"), true);
}

struct FieldOptions {
  bool ground = true;
  bool zones = true;  // turn markers
  // Counts only when `zones` is true as well, because Load adds the throw zone together with the
  // turn markers.
  bool throwZone = true;
  bool character = true;
  float characterX = 0;
  // Also brings the floating-text manager; Place, ActiveCopies and Labels need the pool.
  bool pool = true;
  bool soundManager = true;
  bool spawner = false;  // a SpawnItemManager with `levels` and three points
  std::vector<Level> levels{};
  bool spawnRedpoint = false;
  // Extra objects, built with the scene.
  std::function<void(Scene&)> extra{};
};

// Shorthands for the usual variations.
inline FieldOptions CharacterAt(float x) {
  FieldOptions o;
  o.characterX = x;
  return o;
}
inline FieldOptions NoCharacter() {
  FieldOptions o;
  o.character = false;
  return o;
}
// The turn markers stay, so a carrying character runs back and forth without banking its gem.
inline FieldOptions NoThrowZone() {
  FieldOptions o;
  o.throwZone = false;
  return o;
}

// Builds the field and offers short calls into it. A test calls Load first, then Play, then places
// objects; it may load again in a loop, and Gm() and P() then return the new scene's objects
// because they look them up on each call.
class PlayTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    GlobalValue::ResetInMemory();
    Audio::ClearStarted();
    T();
  }
  // Resets the global values again after the base has finished, so gems or switches changed by a
  // test do not reach a later one, even in another fixture.
  void TearDown() override {
    EngineTest::TearDown();
    GlobalValue::ResetInMemory();
  }

  // Builds and loads the field, then runs one frame: the pool has preloaded, the controller
  // has registered its listeners.
  void Load(const FieldOptions& o = {}) {
    // Registers the scene anew on each call, with the options captured by copy, since the
    // registered builder outlives the argument.
    Scenes::Register("play-test", 9, [o](Scene& scene) {
      SetUpLayers();
      SceneObject& gmObj = scene.CreateObject("GameManager");
      gmObj.AddComponent<GameManager>()->useSlowMotionDie = false;
      if (o.character) {
        SceneObject* c = Instantiate(*T().character, {o.characterX, kStandY, 0}, Quat::Identity());
        c->SetName("Character");
      }
      if (o.ground) {
        SceneObject& g = scene.CreateObject("Ground");
        g.tag = "Ground";
        g.layer = Layers::Index("Ground");
        // The box is 1 high, so its centre lies half a unit below the ground top; it spans x from
        // -8 to 8, beyond both turn markers.
        g.localPosition = {0, kGroundTop - 0.5f, 0};
        g.AddComponent<Collider>()->size = {16, 1};
      }
      if (o.zones) {
        auto trigger = [&scene](const char* name, const char* tag, Vec3 at, Vec2 size) {
          SceneObject& z = scene.CreateObject(name);
          z.tag = tag;
          z.layer = Layers::Index("Zone");
          z.localPosition = at;
          auto* c = z.AddComponent<Collider>();
          c->size = size;
          c->SetTrigger(true);
        };
        // Running left, the character reaches this zone first: its near edge is at x = -5.5, that
        // of the left marker at -6.25, so a gem is banked before the marker can turn the
        // character.
        if (o.throwZone)
          trigger("TriggerThrow", "TriggerThrow", {kZoneX, kGroundTop + 0.6f, 0}, {1.0f, 1.2f});
        trigger("Turn Left", "Turn", {-6.4f, kGroundTop + 0.75f, 0}, {0.3f, 1.5f});
        trigger("Turn Right", "Turn", {6.0f, kGroundTop + 0.75f, 0}, {0.3f, 1.5f});
      }
      if (o.pool) {
        auto* pool = scene.CreateObject("Pool").AddComponent<SpawnSystemHelper>();
        const Templates_& t = T();
        // The character and the sparkle are not listed because they are made with Instantiate.
        for (const Template* p : {t.thrown, t.gem, t.pop, t.shieldItem, t.speedItem, t.airFx,
                                  t.groundFx, t.flame, t.rock, t.fireball, t.label}) {
          // The two lists run in parallel: entry i of the second is the number of copies for
          // template i, here 4.
          pool->objectsToPreload.push_back(p);
          pool->objectsToPreloadTimes.push_back(4);
        }
        auto* ft = scene.CreateObject("FloatingTextManager").AddComponent<FloatingTextManager>();
        ft->FloatingText = t.label;
      }
      if (o.soundManager) {
        auto* sm = scene.CreateObject("SoundManager").AddComponent<SoundManager>();
        // Each sound has its own clip name, so Sounded can tell them apart.
        sm->musicsMenu = Clip("t_menu");
        sm->musicsGame = Clip("t_game");
        sm->soundCollectGems = Clip("t_collect");
        sm->soundShield = Clip("t_shield");
        sm->soundBoost = Clip("t_boost");
        sm->soundPause = Clip("t_pause");
        sm->soundGameover = Clip("t_gameover");
        sm->soundNextWave = Clip("t_nextwave");
      }
      if (o.spawner) {
        auto* sp = scene.CreateObject("Spawner").AddComponent<SpawnItemManager>();
        sp->levels = o.levels;
        sp->spawnRedpoint = o.spawnRedpoint;
        for (float x : {-3.0f, 0.0f, 3.0f}) {
          SceneObject& p = scene.CreateObject("Point");
          p.localPosition = {x, 4.5f, 0};
          sp->points.push_back(&p);
        }
        SceneObject& red = scene.CreateObject("redPoint");
        red.localPosition = {kZoneX, 4.5f, 0};
        sp->redPoint = &red;
      }
      // Runs last, so a test's own objects can build on the finished field.
      if (o.extra) o.extra(scene);
    });
    ASSERT_TRUE(Scenes::Load("play-test"));
    Step(1);
  }

  static void Step(int n) { Engine::RunFrames(n, kStep); }
  // Rounds to the nearest whole frame, since a quotient such as 0.6 / 0.02 may come out just under
  // 30 and truncate to 29; less than 0.01 s runs no frame.
  static void Seconds(float s) { Step(static_cast<int>(s / kStep + 0.5f)); }

  static GameManager& Gm() { return *GameManager::Instance; }
  static Player& P() { return *GameManager::Instance->Player; }
  // Starts a run (IPlay to every listener).
  static void Play() { Gm().StartGame(); }

  // A pool copy placed at a point, switched on.
  static SceneObject* Place(const Template* t, Vec3 at) {
    // Switched on first and moved afterwards, with no frame in between. Place returns null if the
    // pool hands out no copy.
    SceneObject* o = SpawnSystemHelper::GetNextObject(t, true);
    if (o) o->SetPosition(at);
    return o;
  }

  // The active pool copies of a template.
  static int ActiveCopies(const Template* t) {
    int n = 0;
    // Reads the pool's own list, so copies made with Instantiate are not counted.
    for (SceneObject* o : SpawnSystemHelper::instance->instantiatedObjects[t->Id()])
      if (o->IsActive()) ++n;
    return n;
  }

  // Effects started since the last ClearStarted with this clip.
  static int Sounded(const std::string& clip) {
    int n = 0;
    for (const StartedVoice& v : Audio::Started())
      if (v.clip == clip) ++n;
    return n;
  }

  // The texts of every floating label switched on now.
  static std::vector<std::string> Labels() {
    std::vector<std::string> out;
    for (SceneObject* o : SpawnSystemHelper::instance->instantiatedObjects[T().label->Id()])
      if (o->IsActive()) out.push_back(o->GetComponent<Label>()->text);
    return out;
  }
};

}  // namespace play_test
