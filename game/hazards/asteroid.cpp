#include "game/hazards/asteroid.h"

#include <algorithm>
#include <string_view>

#include "engine/physics.h"
#include "engine/world.h"
#include "game/core/cues.h"
#include "game/core/game_manager.h"
#include "game/core/spawn_system_helper.h"
#include "game/hazards/spawn_item_manager.h"
#include "game/player/player.h"

namespace {

// Each world numbers its own layers. Looked up at each call (a scan of a few names): a state
// of its own would be made at the first landing, an allocation in a frame of play.
uint32_t GroundMask() { return 1u << Layers::Index("Ground"); }

}  // namespace

void Asteroid::OnStart() {
  rig = GetComponent<Body>();
  if (!spawnPoint) spawnPoint = &Object();
}

void Asteroid::OnPhysicsStep() {
  if (rig) rig->SetVelocity({0, -speed});
}

void Asteroid::OnContactBegin(Collider& other) {
  // Several contacts may begin in one step; the first one ends the rock.
  if (!Object().IsActive()) return;
  SceneObject& hit = other.Object();
  Player* player = GameManager::Instance ? GameManager::Instance->Player : nullptr;
  const Body* hitBody = other.AttachedBody();
  const bool isPlayer =
      player && (&hit == &player->Object() || (hitBody && &hitBody->Object() == &player->Object()));
  if (isPlayer) {
    Log::Warning("KILL PLAYER");
    player->KillPlayer();
    Cues::PlaySound->Raise(soundHitPlayer);
  } else if (hit.CompareTag("Item")) {
    hit.SetActive(false);
    Cues::PlaySound->Raise(soundHitItem);
  }

  if (hit.CompareTag("Ground")) {
    Cues::ShakeCamera->Raise();
    Spawn();
    Cues::PlaySound->Raise(soundHitGround);
    if (destroyFXGround) {
      const Vec3 p = Object().Position();
      const Physics::RayHit ground = Physics::RayCast({p.x, p.y}, {0, -1}, 10, GroundMask());
      if (ground.hit) {
        if (SceneObject* fx = SpawnSystemHelper::GetNextObject(destroyFXGround, true))
          fx->SetPosition({ground.point.x, ground.point.y, 0});
      }
    }
  } else if (destroyFXAir) {
    if (SceneObject* fx = SpawnSystemHelper::GetNextObject(destroyFXAir, true))
      fx->SetPosition(Object().Position());
  }
  Object().SetActive(false);
}

void Asteroid::Spawn() {
  const SceneObject& point = spawnPoint ? *spawnPoint : Object();
  const Vec3 at = point.Position();
  const Vec3 safe = GetSafeSpawnPosition(at);
  if (forceSpawnItem) {
    char line[96];  // formatted on the stack: a landing must not allocate
    const auto written = fmt::format_to_n(
        line, sizeof line, "Force Spawn Position: ({:.2f}, {:.2f}, {:.2f})", at.x, at.y, at.z);
    Log::Warning(std::string_view(line, std::min(written.size, sizeof line)));
    if (SceneObject* item = SpawnSystemHelper::GetNextObject(forceSpawnItem, true))
      item->SetPosition(safe);
    return;
  }
  SpawnItemManager* spawner = SpawnItemManager::Instance;
  const Template* drawn = spawner ? spawner->GetItem() : nullptr;
  if (!drawn) return;
  if (SceneObject* item = SpawnSystemHelper::GetNextObject(drawn, true)) item->SetPosition(at);
}

Vec3 Asteroid::GetSafeSpawnPosition(Vec3 basePosition) const {
  const Physics::RayHit ground =
      Physics::RayCast({basePosition.x, basePosition.y + 2}, {0, -1}, 5, GroundMask());
  if (ground.hit) return {ground.point.x, ground.point.y + 0.5f, 0};
  return basePosition;
}
