// The playable characters, one template each, from assets/characters.json.

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <type_traits>

#include "content/world_content_parts.h"
#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/core.h"
#include "engine/numbers.h"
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

template <class T>
T Field(const json& e, const char* field, T def, const std::string& where) {
  auto it = e.find(field);
  if (it == e.end()) return def;
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    // nlohmann would cast a float unchecked.
    if (const std::optional<T> v = Numbers::JsonToInt<T>(*it)) return *v;
    throw std::invalid_argument(where + "/" + field + ") must be a whole number in range, but is " +
                                it->dump());
  } else {
    try {
      return it->get<T>();
    } catch (const std::exception&) {
      throw std::invalid_argument(where + "/" + field + ") has the wrong type (" +
                                  it->type_name() + ")");
    }
  }
}

}  // namespace

namespace world_content {

bool ReadCharacters(std::vector<CharacterDef>& out, std::string& error) {
  json j;
  if (!Assets::ReadJson("characters", j, error)) return false;
  const std::string path = Assets::PathOf("characters");
  if (!j.is_object() || !j.contains("characters") || !j.at("characters").is_array()) {
    error = Assets::ErrorText(path, "(/characters) must be a list of characters");
    return false;
  }
  const json& list = j.at("characters");
  if (list.empty()) {
    error = Assets::ErrorText(path, "(/characters) must hold at least one character");
    return false;
  }
  std::vector<CharacterDef> read;
  std::map<int32_t, size_t> identities;  // identity number -> index of its character
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string where = "(/characters/" + std::to_string(i);
    try {
      const json& e = list[i];
      if (!e.is_object()) throw std::invalid_argument(where + ") must be an object");
      CharacterDef c;
      c.name = Field<std::string>(e, "name", "", where);
      if (c.name.empty()) throw std::invalid_argument(where + "/name) is missing");
      // A file from before characters had ids: the name keys the unlock, as it did then.
      c.idFromName = !e.contains("id");
      c.id = Field<std::string>(e, "id", c.name, where);
      if (c.id.empty()) throw std::invalid_argument(where + "/id) must not be empty");
      // Two characters under one identity would share one unlock.
      const auto [other, fresh] = identities.emplace(Template::IdOf(CharacterIdentityKey(c.id)), i);
      if (!fresh) {
        const std::string& otherId = read[other->second].id;
        throw std::invalid_argument(
            where + "/id) '" + c.id + "' " +
            (otherId == c.id ? "is already the id of" : "gives the same identity number as") +
            " /characters/" + std::to_string(other->second));
      }
      c.picture = Field<std::string>(e, "picture", "char_rocky", where);
      c.head = Field<std::string>(e, "head", "head_rocky", where);
      c.unlockDefault = Field<bool>(e, "unlockDefault", false, where);
      c.price = Field<int32_t>(e, "price", 10, where);
      c.speed = Field<float>(e, "speed", 35, where);
      c.smoothMove = Field<float>(e, "smoothMove", 1, where);
      c.shieldOnStart = Field<bool>(e, "shieldOnStart", false, where);
      c.runSoundVolume = Field<float>(e, "runSoundVolume", 0.5f, where);
      if (c.price < 0) throw std::invalid_argument(where + "/price) must not be negative");
      if (c.speed <= 0) throw std::invalid_argument(where + "/speed) must be above 0");
      if (c.smoothMove < 0)
        throw std::invalid_argument(where + "/smoothMove) must not be negative");
      if (c.runSoundVolume < 0 || c.runSoundVolume > 1)
        throw std::invalid_argument(where + "/runSoundVolume) must be between 0 and 1");
      if (!Pictures::Find(c.picture))
        throw std::invalid_argument(where + "/picture) unknown picture '" + c.picture + "'");
      if (!Pictures::Find(c.head))
        throw std::invalid_argument(where + "/head) unknown picture '" + c.head + "'");
      read.push_back(std::move(c));
    } catch (const std::exception& e) {
      // Half a roster is not the game the file describes (a character the player owns could
      // be missing from it).
      error = Assets::ErrorText(path, e.what());
      return false;
    }
  }
  out = std::move(read);
  return true;
}

std::string CharacterIdentityKey(const std::string& id) { return "Character " + id; }

const Template* RegisterCharacter(const CharacterDef& params) {
  std::vector<const SoundClip*> deaths;
  for (const char* name : {"death_1", "death_2"})
    if (const SoundClip* c = SoundClips::Find(name)) deaths.push_back(c);
  const SoundClip* footsteps = SoundClips::Find("footsteps");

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
