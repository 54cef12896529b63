// The playable characters, one template each, from assets/characters.json.

#include <exception>
#include <map>
#include <string>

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
#include "game/player/player.h"
#include "game/presentation/character_pose.h"

namespace {

using nlohmann::json;

// The shield picture shows while its "using" parameter is set.
class ShieldView : public Component {
 public:
  Animator* anim = nullptr;
  SpriteView* sprite = nullptr;

  void OnFrame() override {
    if (anim && sprite) sprite->SetEnabled(anim->GetBool("using"));
  }
};

}  // namespace

namespace world_content {

void from_json(const json& e, CharacterDef& c) {
  using JsonFields::Fail;
  using JsonFields::Read;
  using JsonFields::ReadInRange;
  if (!e.is_object()) Fail(e, "must be an object");
  Read(e, "name", c.name, JsonFields::Need::Required);
  if (c.name.empty()) Fail(e.at("name"), "must not be empty");
  // A file from before characters had ids: the name keys the unlock, as it did then.
  c.idFromName = !e.contains("id");
  c.id = c.name;
  Read(e, "id", c.id);
  if (c.id.empty()) Fail(e.at("id"), "must not be empty");
  Read(e, "picture", c.picture);
  Read(e, "head", c.head);
  Read(e, "unlockDefault", c.unlockDefault);
  Read(e, "price", c.price);
  if (c.price < 0) Fail(e.at("price"), "must not be negative");
  Read(e, "speed", c.speed);
  if (c.speed <= 0) Fail(e.at("speed"), "must be above 0");
  Read(e, "smoothMove", c.smoothMove);
  if (c.smoothMove < 0) Fail(e.at("smoothMove"), "must not be negative");
  Read(e, "shieldOnStart", c.shieldOnStart);
  ReadInRange(e, "runSoundVolume", c.runSoundVolume, 0.0f, 1.0f);
  if (!Pictures::Find(c.picture))
    Fail(e.contains("picture") ? e.at("picture") : e, "unknown picture '" + c.picture + "'");
  if (!Pictures::Find(c.head))
    Fail(e.contains("head") ? e.at("head") : e, "unknown picture '" + c.head + "'");
}

bool ReadCharacters(std::vector<CharacterDef>& out, std::string& error) {
  json j;
  if (!Assets::ReadJson("characters", j, error)) return false;
  const std::string path = Assets::PathOf("characters");
  try {
    if (!j.is_object() || !j.contains("characters") || !j.at("characters").is_array())
      throw JsonFields::Error(j, "characters", "must be a list of characters");
    const json& list = j.at("characters");
    if (list.empty()) JsonFields::Fail(list, "must hold at least one character");
    std::vector<CharacterDef> read;
    std::map<int32_t, size_t> identities;  // identity number -> index of its character
    for (size_t i = 0; i < list.size(); ++i) {
      CharacterDef c = list[i].get<CharacterDef>();
      // Two characters under one identity would share one unlock.
      const auto [other, fresh] = identities.emplace(Template::IdOf(CharacterIdentityKey(c.id)), i);
      if (!fresh) {
        const std::string& otherId = read[other->second].id;
        JsonFields::Fail(
            list[i].contains("id") ? list[i].at("id") : list[i].at("name"),
            "'" + c.id + "' " +
                (otherId == c.id ? "is already the id of" : "gives the same identity number as") +
                " /characters/" + std::to_string(other->second));
      }
      read.push_back(std::move(c));
    }
    out = std::move(read);
    return true;
  } catch (const std::exception& e) {
    // Half a roster is not the game the file describes (a character the player owns could be
    // missing from it).
    error = Assets::ErrorText(path, e.what());
    return false;
  }
}

std::string CharacterIdentityKey(const std::string& id) { return "Character " + id; }

const Template* RegisterCharacter(const CharacterDef& params) {
  const std::vector<const SoundClip*> deaths = SoundRoleClips("Player", "deadSound");
  const SoundClip* footsteps = SoundRole("Player", "runSound");

  const std::string name = "Character " + params.name;
  const std::string key = CharacterIdentityKey(params.id);
  return Templates::Add(name, key, [params, deaths, footsteps](SceneObject& root) {
    root.tag = "Player";
    root.layer = Layers::Index("Player");
    auto* body = root.AddComponent<Body>();
    body->type = BodyType::Dynamic;
    body->fixedRotation = true;
    body->gravityScale = 2;
    auto* collider = root.AddComponent<Collider>();
    collider->size = {0.6f, 0.9f};
    collider->friction = 0;

    auto* anim = root.AddComponent<Animator>();
    anim->AddClip("idle", 1);
    anim->AddClip("run", 0.5f);
    anim->AddClip("throw", 0.3f);
    anim->AddClip("dead", 1);
    anim->SetBool(Player::IS_RUNNING, false);
    anim->SetBool(Player::IS_THROWING, false);
    anim->SetBool(Player::IS_DEAD, false);
    anim->SetInt(Player::DIRECTION, -1);
    auto* sprite = root.AddComponent<SpriteView>();
    sprite->picture = Pictures::Get(params.picture);
    sprite->order = 10;

    SceneObject& hold = root.CreateChild("holdObj");
    hold.localPosition = {-0.33f, 0, -1};
    hold.localScale = {0.7f, 0.7f, 1};
    auto* holdSprite = hold.AddComponent<SpriteView>();
    holdSprite->order = 11;
    hold.SetActive(false);

    SceneObject& shield = root.CreateChild("Shield");
    auto* shieldAnim = shield.AddComponent<Animator>();
    shieldAnim->AddClip("shield", 0.5f);
    shieldAnim->SetBool("using", false);
    auto* shieldSprite = shield.AddComponent<SpriteView>();
    shieldSprite->picture = Pictures::Get("shield_bubble");
    shieldSprite->order = 12;
    shieldSprite->SetEnabled(false);
    auto* shieldView = shield.AddComponent<ShieldView>();
    shieldView->anim = shieldAnim;
    shieldView->sprite = shieldSprite;

    SceneObject& skid = root.CreateChild("SkidFX");
    skid.localPosition = {0, -0.4f, 0};
    auto* skidSprite = skid.AddComponent<SpriteView>();
    skidSprite->picture = Pictures::Get("skid_dust");
    skidSprite->order = 9;
    auto* dust = skid.AddComponent<ParticleEmitter>();
    dust->burst = 8;
    dust->maxParticles = 12;
    dust->lifetime = 0.35f;
    dust->speedMin = 0.5f;
    dust->speedMax = 1.5f;
    dust->directionDegrees = 150;  // kicked up behind the turn
    dust->spreadDegrees = 50;
    dust->colorStart = {0.75f, 0.65f, 0.5f, 1};
    dust->colorEnd = {0.75f, 0.65f, 0.5f, 0};
    skid.AddComponent<AutoDisable>()->delay = 0.4f;

    SceneObject& dead = root.CreateChild("DeadFX");
    auto* deadSprite = dead.AddComponent<SpriteView>();
    deadSprite->picture = Pictures::Get("dead_burst");
    deadSprite->order = 13;
    auto* burst = dead.AddComponent<ParticleEmitter>();
    burst->burst = 24;
    burst->maxParticles = 28;
    burst->lifetime = 0.8f;
    burst->speedMin = 1;
    burst->speedMax = 3;
    burst->gravity = 4;
    burst->colorStart = {1, 0.85f, 0.4f, 1};

    auto* p = root.AddComponent<Player>();
    p->unlockDefault = params.unlockDefault;
    p->price = params.price;
    p->shieldOnStart = params.shieldOnStart;
    p->speed = params.speed;
    p->smoothMove = params.smoothMove;
    p->skidFX = &skid;
    p->deadFX = &dead;
    p->shieldObj = shieldAnim;
    p->deadSound = deaths;
    p->runSound = footsteps;
    p->runSoundVolume = params.runSoundVolume;
    p->holdObj = holdSprite;
    p->forceThrowItem = {5, 2};
    // After the Player, so that it shows what the Player's frame made of this one.
    auto* pose = root.AddComponent<CharacterPose>();
    pose->anim = anim;
    pose->sprite = sprite;
    pose->player = p;
  });
}

}  // namespace world_content
