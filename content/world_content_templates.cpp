// Templates of the things that lie and pop: items, flames, effects (rock kinds are data:
// world_content_rocks.cpp).

#include <exception>
#include <string>
#include <vector>

#include "content/content.h"
#include "content/world_content_parts.h"
#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/core.h"
#include "engine/json_fields.h"
#include "engine/particle_emitter.h"
#include "engine/physics.h"
#include "engine/picture.h"
#include "engine/sprite_view.h"
#include "game/player/auto_disable.h"
#include "game/player/collect_item.h"
#include "game/player/deal_damage.h"
#include "game/player/item_type.h"
#include "game/player/shield_item.h"
#include "game/player/speed_item.h"
#include "game/presentation/anim_disable_auto.h"

namespace {

// Fades an effect's sprite out over its lifetime, from each activation.
class EffectFade : public Component {
 public:
  SpriteView* sprite = nullptr;
  float lifetime = 0.5f;

  // Restarts the fade on activation, because a pooled copy comes back with its old age and the
  // faded alpha it ended with.
  void OnEnable() override {
    age_ = 0;
    if (sprite) sprite->color.a = 1;
  }
  void OnFrame() override {
    age_ += Time::Delta();
    // Falls in a straight line from 1 to 0: with a lifetime of 0.5, an age of 0.2 gives 1 - 0.4 =
    // 0.6. The clamp holds it at 0 once the age passes the lifetime, and a lifetime of 0 or less
    // skips the division and leaves the sprite opaque.
    if (sprite && lifetime > 0) sprite->color.a = Clamp01(1 - age_ / lifetime);
  }

 private:
  float age_ = 0;
};

// Look and timing of one effect. The single lifetime sets the particles' life, and in
// RegisterPopEffect also the clip length and the fade, so these stay in step when it is changed.
struct EffectStyle {
  const char* picture;
  Color particles;
  float lifetime;
  int burst;
  float speedMax;
  float gravity;
};

SpriteView* AddSprite(SceneObject& o, const char* picture, int order) {
  auto* s = o.AddComponent<SpriteView>();
  s->picture = Pictures::Get(picture);
  s->order = order;
  return s;
}

ParticleEmitter* AddBurst(SceneObject& o, const EffectStyle& e) {
  auto* p = o.AddComponent<ParticleEmitter>();
  p->burst = e.burst;
  // Leaves eight slots beyond the burst, so a burst of 10 gets room for 18.
  p->maxParticles = e.burst + 8;
  p->lifetime = e.lifetime;
  // The slowest particles get 30% of the top speed, which spreads the burst out instead of forming
  // a ring: a speedMax of 2.5 gives 0.75 to 2.5.
  p->speedMin = e.speedMax * 0.3f;
  p->speedMax = e.speedMax;
  p->gravity = e.gravity;
  p->colorStart = e.particles;
  // Keeps the start colour and drops only the alpha, so particles fade out without shifting in
  // hue.
  p->colorEnd = {e.particles.r, e.particles.g, e.particles.b, 0};
  p->duration = 0.1f;
  return p;
}

// A pooled effect that pops at a random size and switches itself off when its clip has played.
const Template* RegisterPopEffect(const char* name, EffectStyle e, Vec2 minScale, Vec2 maxScale) {
  // The style is captured by value because the recipe can run after this function has returned.
  // Its picture is copied only as a pointer, so the name must outlive the template, as a string
  // literal does.
  return Templates::Add(name, [e, minScale, maxScale](SceneObject& root) {
    SpriteView* sprite = AddSprite(root, e.picture, 20);
    auto* anim = root.AddComponent<Animator>();
    // A clip is just a name and a length. It makes the animator count as initialized and lets the
    // effect's play time be read from it.
    anim->AddClip("clipTrigger", e.lifetime);
    auto* pop = root.AddComponent<AnimDisableAuto>();
    pop->anim = anim;
    pop->minScale = minScale;
    pop->maxScale = maxScale;
    AddBurst(root, e);
    auto* fade = root.AddComponent<EffectFade>();
    fade->sprite = sprite;
    fade->lifetime = e.lifetime;
  });
}

void Body2D(SceneObject& o, BodyType type, float gravityScale) {
  auto* b = o.AddComponent<Body>();
  b->type = type;
  b->gravityScale = gravityScale;
  // Follows the type passed in here, so a body created as Static or Kinematic starts with its
  // rotation locked. Changing the type later does not bring this line back into play.
  b->fixedRotation = type != BodyType::Dynamic;
}

Collider* Circle(SceneObject& o, float radius, bool trigger) {
  auto* c = o.AddComponent<Collider>();
  c->shape = Collider::Shape::Circle;
  c->radius = radius;
  c->SetTrigger(trigger);
  return c;
}

const Template* Find(const char* name) { return Templates::Get(name); }

// What every power-up on the field is: a resting trigger with its picture.
void PowerUpBody(SceneObject& root, const char* picture) {
  root.tag = "Item";
  root.layer = Layers::Index("PowerUp");  // the gems' ignore rule must not hide power-ups
  Body2D(root, BodyType::Static, 0);
  Circle(root, 0.3f, true);
  AddSprite(root, picture, 5);
}

}  // namespace

// Called by nlohmann's conversion through argument-dependent lookup, so it has to stay outside the
// anonymous namespace, beside Picture. Bad input throws, and RegisterPictures turns the exception
// into its error text.
void from_json(const nlohmann::json& j, Picture& p) {
  JsonFields::OnlyKnown(j, {"name", "size"});
  JsonFields::Read(j, "name", p.name, JsonFields::Need::Required);
  if (p.name.empty()) JsonFields::Fail(j.at("name"), "must not be empty");
  if (!j.contains("size")) throw JsonFields::Error(j, "size", "is missing");
  const nlohmann::json& size = j.at("size");
  if (!size.is_array() || size.size() != 2) JsonFields::Fail(size, "must be [width, height]");
  // Checks both numbers before either is stored: [64, 0] fails on its second value, while 1000
  // itself is still accepted.
  for (const nlohmann::json& v : size)
    if (!v.is_number() || !(v.get<double>() > 0) || v.get<double>() > 1000)
      JsonFields::Fail(v, "must be a size above 0 and at most 1000, but is " + v.dump());
  p.size = {size[0].get<float>(), size[1].get<float>()};
}

namespace world_content {

// Must run before ReadItems, since a gem's picture is looked up among the registered ones. On
// failure it returns false with the reason in error.
bool RegisterPictures(std::string& error) {
  std::vector<Picture> pictures;
  nlohmann::json j;
  if (!Assets::ReadJson("pictures", j, error)) return false;
  try {
    if (!j.is_object() || !j.contains("pictures") || !j.at("pictures").is_array())
      throw JsonFields::Error(j, "pictures", "must be a list of {name, size}");
    j.at("pictures").get_to(pictures);
  } catch (const std::exception& e) {
    error = Assets::ErrorText(Assets::PathOf("pictures"), e.what());
    return false;
  }
  // Reached only when the whole list has converted, so one bad entry leaves no picture of the list
  // registered.
  for (Picture& p : pictures) Pictures::Add(std::move(p));
  return true;
}

// Has to run before RegisterItems, which looks up the sparkle and the two power-up pops by name
// and keeps the pointers.
void RegisterEffects() {
  const Color dust{0.72f, 0.62f, 0.5f, 1};
  const Color stone{0.55f, 0.5f, 0.48f, 1};
  const Color fire{1.0f, 0.55f, 0.15f, 1};
  RegisterPopEffect("Rock Dust", {"fx_dust", dust, 0.45f, 10, 1.6f, 3}, {0.8f, 0.6f}, {1.2f, 1});
  RegisterPopEffect("Rock Burst", {"fx_burst", stone, 0.4f, 12, 2.5f, 6}, {0.6f, 0.6f}, {1, 1});
  // Gravity is negative here, so these particles are pulled the opposite way to the dust and stone
  // ones.
  RegisterPopEffect("Fire Burst", {"fx_fire_burst", fire, 0.5f, 14, 2.2f, -1}, {0.7f, 0.7f},
                    {1.1f, 1.1f});
  RegisterPopEffect("Shield Pop", {"fx_shield_pop", {0.4f, 0.8f, 1, 1}, 0.5f, 12, 2, 0},
                    {0.9f, 0.9f}, {1.1f, 1.1f});
  RegisterPopEffect("Speed Pop", {"fx_speed_pop", {1, 0.9f, 0.3f, 1}, 0.5f, 12, 2, 0}, {0.9f, 0.9f},
                    {1.1f, 1.1f});

  // The gem pick-up effect is a new copy each time (not pooled), so it destroys itself.
  Templates::Add("Gem Sparkle", [](SceneObject& root) {
    SpriteView* sprite = AddSprite(root, "fx_sparkle", 20);
    AddBurst(root, {"fx_sparkle", {1, 1, 0.7f, 1}, 0.5f, 10, 1.8f, 0});
    auto* fade = root.AddComponent<EffectFade>();
    fade->sprite = sprite;
    fade->lifetime = 0.5f;
    auto* timer = root.AddComponent<AutoDisable>();
    // Outlasts the 0.5 second fade, and also covers a particle emitted at the end of the burst's
    // 0.1 second duration: 0.1 + 0.5 = 0.6.
    timer->delay = 0.6f;
    timer->destroy = true;
  });
}

// Reads one gem kind, which later becomes two templates: the item at rest and its thrown form.
// Throws on the first bad field, and ReadItems catches it.
void from_json(const nlohmann::json& j, GemDef& g) {
  JsonFields::OnlyKnown(j, {"name", "thrown", "picture", "gems", "heavy"});
  JsonFields::Read(j, "name", g.name, JsonFields::Need::Required);
  JsonFields::Read(j, "thrown", g.thrown, JsonFields::Need::Required);
  for (const char* field : {"name", "thrown"}) {
    const std::string& name = j.at(field).get_ref<const std::string&>();
    if (name.empty()) JsonFields::Fail(j.at(field), "must not be empty");
    // Sees only templates registered so far. Clashes inside the list being read are found by
    // ReadItems, because its gems are not registered yet.
    if (Templates::Find(name))
      JsonFields::Fail(j.at(field), "'" + name + "' is already the name of a template");
  }
  JsonFields::Read(j, "picture", g.picture, JsonFields::Need::Required);
  if (!Pictures::Find(g.picture))
    JsonFields::Fail(j.at("picture"), "unknown picture '" + g.picture + "'");
  JsonFields::ReadInRange(j, "gems", g.gems, 0, 1000000, JsonFields::Need::Required);
  // Not marked Required, unlike the fields above. The lower bound keeps the value away from zero
  // and negatives.
  JsonFields::ReadInRange(j, "heavy", g.heavy, 0.1f, 100.0f);
}

// Reads and checks the item settings without registering anything; RegisterItems does that from
// the result. Any exception on the way becomes false plus an error naming the asset.
bool ReadItems(ItemsDef& out, std::string& error) {
  nlohmann::json j;
  if (!Assets::ReadJson("items", j, error)) return false;
  try {
    JsonFields::OnlyKnown(j, {"gems", "shieldItem", "speedItem"});
    if (!j.contains("gems") || !j.at("gems").is_array())
      throw JsonFields::Error(j, "gems", "must be a list of gem items");
    ItemsDef items;
    for (const nlohmann::json& e : j.at("gems")) {
      GemDef g = e.get<GemDef>();
      // Compares both names of the new gem with both names of the gems before it, as they share
      // one set of template names. A gem thrown as "X" therefore clashes with a later gem named
      // "X".
      for (const GemDef& other : items.gems)
        for (const std::string* name : {&other.name, &other.thrown})
          if (*name == g.name || *name == g.thrown)
            JsonFields::Fail(e, "'" + *name + "' names two templates of this list");
      items.gems.push_back(std::move(g));
    }
    if (!j.contains("shieldItem")) throw JsonFields::Error(j, "shieldItem", "is missing");
    const nlohmann::json& shield = j.at("shieldItem");
    JsonFields::OnlyKnown(shield, {"time"});
    JsonFields::ReadInRange(shield, "time", items.shieldTime, 0.0f, 3600.0f,
                            JsonFields::Need::Required);
    if (!j.contains("speedItem")) throw JsonFields::Error(j, "speedItem", "is missing");
    const nlohmann::json& speed = j.at("speedItem");
    JsonFields::OnlyKnown(speed, {"mulSpeed", "time"});
    JsonFields::ReadInRange(speed, "mulSpeed", items.speedMul, 0.1f, 100.0f,
                            JsonFields::Need::Required);
    JsonFields::ReadInRange(speed, "time", items.speedTime, 0.0f, 3600.0f,
                            JsonFields::Need::Required);
    // Assigned last, so a failed read leaves the caller's settings as they were.
    out = std::move(items);
    return true;
  } catch (const std::exception& e) {
    error = Assets::ErrorText(Assets::PathOf("items"), e.what());
    return false;
  }
}

// Hands back the two power-up templates through the reference parameters; the gem and flame
// templates are reachable by name.
void RegisterItems(const ItemsDef& items, const Template*& shieldItem, const Template*& speedItem) {
  const Template* sparkle = Find("Gem Sparkle");
  for (const GemDef& g : items.gems) {
    // Registered before the resting item so that the item's recipe can capture the pointer. The
    // gem is captured by value, since the recipes must not depend on the caller's list staying
    // alive.
    const Template* thrown = Templates::Add(g.thrown, [g](SceneObject& root) {
      root.layer = Layers::Index("IgnorePlayer");
      Body2D(root, BodyType::Kinematic, 1);  // the throw makes it fully simulated
      // A trigger gives no collision response, so the bounce counts only once the collider has
      // been made solid.
      Circle(root, 0.2f, true)->restitution = 0.3f;
      AddSprite(root, g.picture.c_str(), 6);
      root.AddComponent<ItemType>()->gems = g.gems;
    });
    Templates::Add(g.name, [g, thrown, sparkle](SceneObject& root) {
      root.tag = "Item";
      root.layer = Layers::Index("Item");
      // Items lie where they land: static, so Box2D gives each no island of its own to solve.
      Body2D(root, BodyType::Static, 0);
      Circle(root, 0.28f, true);
      AddSprite(root, g.picture.c_str(), 5);
      auto* c = root.AddComponent<CollectItem>();
      c->gems = g.gems;
      c->objSprite = Pictures::Find(g.picture);
      c->collectFX = sparkle;
      // Links the resting item to its own thrown form, which carries the same gem count.
      c->collectObj = thrown;
      c->heavy = g.heavy;
    });
  }

  const Template* shieldPop = Find("Shield Pop");
  const Template* speedPop = Find("Speed Pop");
  const SoundClip* shieldPickup = SoundRole("ShieldItem", "sound");
  const SoundClip* speedPickup = SoundRole("SpeedItem", "sound");
  // Plain copies for the recipes to capture, so they hold no reference to items.
  const float shieldTime = items.shieldTime;
  shieldItem =
      Templates::Add("Shield Item", [shieldPop, shieldPickup, shieldTime](SceneObject& root) {
        PowerUpBody(root, "item_shield");
        auto* s = root.AddComponent<ShieldItem>();
        s->time = shieldTime;
        s->fx = shieldPop;
        s->sound = shieldPickup;
      });
  const float speedMul = items.speedMul, speedTime = items.speedTime;
  speedItem =
      Templates::Add("Speed Item", [speedPop, speedPickup, speedMul, speedTime](SceneObject& root) {
        PowerUpBody(root, "item_speed");
        auto* s = root.AddComponent<SpeedItem>();
        s->mulSpeed = speedMul;
        s->time = speedTime;
        s->fx = speedPop;
        s->sound = speedPickup;
      });

  // What a fireball leaves burning where it lands: deadly to touch for a few seconds.
  Templates::Add("Fire Flame", [](SceneObject& root) {
    root.tag = "FireFlame";
    root.layer = Layers::Index("Hazard");
    Body2D(root, BodyType::Static, 0);  // burns where it fell, like a resting item
    auto* c = root.AddComponent<Collider>();
    // Taller than wide, unlike the round trigger of the items.
    c->size = {0.45f, 0.6f};
    c->SetTrigger(true);
    AddSprite(root, "fire_flame", 7);
    auto* p = root.AddComponent<ParticleEmitter>();
    p->loop = true;
    p->rate = 18;
    p->burst = 4;
    p->lifetime = 0.5f;
    p->speedMin = 0.4f;
    p->speedMax = 1.0f;
    p->spreadDegrees = 40;
    p->colorStart = {1, 0.6f, 0.2f, 1};
    p->colorEnd = {1, 0.2f, 0, 0};
    // Enough for the steady state: 18 a second living 0.5 seconds makes about 9, plus the opening
    // burst of 4 gives 13.
    p->maxParticles = 16;
    root.AddComponent<DealDamage>();
    auto* timer = root.AddComponent<AutoDisable>();
    timer->delay = 4;
    timer->destroy = false;  // a pool copy: it must come back
  });
}

}  // namespace world_content
