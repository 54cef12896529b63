// The game scene's presentation: the camera's glide and shake, the focus fade over the
// character, the white flash, the floating text manager, and the rock block over the throw
// zone (with an item drop where the block crumbles).
#include <vector>

#include "content/content.h"
#include "content/focus_overlay_view.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/particle_emitter.h"
#include "engine/physics.h"
#include "engine/picture.h"
#include "engine/sprite_view.h"
#include "game/hazards/block_rock_trigger.h"
#include "game/hazards/spawn_item_helper.h"
#include "game/hazards/spawn_item_manager.h"
#include "game/presentation/camera_main.h"
#include "game/presentation/camera_shake.h"
#include "game/presentation/fade_effect.h"
#include "game/presentation/fade_in_out_effect.h"
#include "game/presentation/floating_text_manager.h"

namespace {

// Sprite orders: above the world, the flash above everything.
constexpr int kBlockOrder = 40;
constexpr int kFocusOrder = 900;
constexpr int kFlashOrder = 1000;

// The overlay is dark everywhere but a soft circle of radius 1.2 in its middle; wide open (12)
// that hole covers the whole view from anywhere on the field, closed (1.5) it frames the
// character while the dark still covers the screen.
constexpr Vec2 kFocusPictureSize{20, 20};

constexpr Vec2 kBlockSize{1.6f, 1.4f};

// The menu's close-up (view size 1.43, 2.86 units high) looks at the character standing on the
// ground, right of the Play button and below the title; its lower edge is the ground art's
// (1 under the ground's top), so no sky shows under the dirt. The glide to the play view starts
// from here.
constexpr float kMenuViewSize = 1.43f;
Vec2 MenuViewCentre() { return {-1.15f, PlayField().groundTop - 1.0f + kMenuViewSize + 0.01f}; }

void BuildCamera(DemoRefs& refs) {
  SceneObject& cam = *refs.camera;
  const Vec2 menuView = MenuViewCentre();
  cam.SetPosition({menuView.x, menuView.y, cam.Position().z});
  auto* main = cam.AddComponent<CameraMain>();
  main->zoomIn = kMenuViewSize;
  main->zoomOut = 3.6f;
  main->speed = 1;
  auto* shake = cam.AddComponent<CameraShake>();
  shake->sound = SoundRole("CameraShake", "sound");
  shake->Target = &cam;

  // The flash is a child of the camera, so it covers the view wherever the camera goes. The
  // effect and its sprite sit on separate objects: hiding the sprite must not stop the effect.
  SceneObject& flash = cam.CreateChild("ScreenFlash");
  flash.localPosition = {0, 0, 10};
  auto* effect = flash.AddComponent<FadeInOutEffect>();
  SceneObject& image = flash.CreateChild("FlashImage");
  auto* sprite = image.AddComponent<SpriteView>();
  sprite->picture = Pictures::Get("flash_white");
  sprite->color = {1, 1, 1, 0};
  sprite->order = kFlashOrder;
  image.localScale = {1.3f, 1.3f, 1};  // 16 x 9 units, past the edges of the play view
  effect->image = sprite;
}

void BuildFocusFade(Scene& scene) {
  SceneObject& root = scene.CreateObject("FocusFade");
  auto* fade = root.AddComponent<FadeEffect>();
  fade->offset = {0, 0.4f};  // the character's middle, above its feet
  SceneObject& overlay = root.CreateChild("FocusOverlay");
  overlay.localScale = {fade->fadeOutSize, fade->fadeOutSize, fade->fadeOutSize};
  auto* sprite = overlay.AddComponent<SpriteView>();
  sprite->picture = Pictures::Get("focus_overlay");
  sprite->order = kFocusOrder;
  // Built wide open, so hidden: the scene's first frame is drawn before the view's first step.
  sprite->SetEnabled(false);
  auto* view = overlay.AddComponent<FocusOverlayView>();
  view->sprite = sprite;
  view->openScale = fade->fadeOutSize;
  fade->fadeObj = &overlay;
}

// The gems the first level drops: what the crumbling block leaves behind.
std::vector<const Template*> GemTemplates(Scene& scene) {
  for (const auto& o : scene.Objects())
    if (const auto* spawner = o->GetComponent<SpawnItemManager>())
      if (!spawner->levels.empty()) return spawner->levels.front().collectItems;
  return {};
}

void BuildRockBlock(Scene& scene, DemoRefs& refs) {
  if (!refs.rockBlockArea || !refs.throwZone) {
    Log::Error("BuildPresentation: the world has no rock block area or throw zone");
    return;
  }
  SceneObject& area = *refs.rockBlockArea;
  auto* trigger = area.AddComponent<BlockRockTrigger>();
  trigger->blockTime = 3;
  trigger->triggerCollect = refs.throwZone;
  // The world gives the area its static trigger; one is added only if it has none.
  if (!area.GetComponent<Collider>()) {
    auto* zone = area.AddComponent<Collider>();
    zone->size = {1.2f, 1.0f};
    zone->SetTrigger(true);
  }

  // The block is a child: the trigger hides it, and must keep running while it is hidden.
  SceneObject& block = area.CreateChild("BlockRock");
  block.SetPosition(
      {area.Position().x, PlayField().groundTop + kBlockSize.y / 2, 0});  // stands on the ground
  auto* sprite = block.AddComponent<SpriteView>();
  sprite->picture = Pictures::Get("block_rock");
  sprite->color = {0.78f, 0.7f, 0.62f, 1};  // r, g, b kept; the trigger fades the opacity
  sprite->order = kBlockOrder;
  trigger->blockRock = sprite;

  SceneObject& dust = area.CreateChild("BlockDust");
  auto* particles = dust.AddComponent<ParticleEmitter>();
  particles->playOnEnable = false;
  particles->burst = 28;
  particles->lifetime = 0.7f;
  particles->speedMin = 1;
  particles->speedMax = 3.5f;
  particles->spreadDegrees = 160;
  particles->gravity = 6;
  particles->sizeStart = 0.22f;
  particles->colorStart = {0.7f, 0.6f, 0.5f, 1};
  particles->colorEnd = {0.7f, 0.6f, 0.5f, 0};
  trigger->particleSys = particles;

  // When the block crumbles it may leave a gem on the ground just right of the zone, where the
  // character picks it up on its way back in. Built hidden, so the trigger's first hide at
  // start is no switch-off and drops nothing.
  auto* drop = block.AddComponent<SpawnItemHelper>();
  drop->chanceSpawn = 0.5f;
  drop->Items = GemTemplates(scene);
  SceneObject& dropPoint = area.CreateChild("BlockDropPoint");
  dropPoint.SetPosition({area.Position().x + 1.3f, PlayField().groundTop + 0.3f, 0});
  drop->spawnPoint = &dropPoint;
  block.SetActive(false);
}

}  // namespace

void RegisterPresentationContent() {
  Pictures::Add({"focus_overlay", kFocusPictureSize});
  Pictures::Add({"flash_white", {16, 9}});
  Pictures::Add({"block_rock", kBlockSize});
  // The start menu's close-up: the first level's backdrop, the ground and the throw zone are
  // its large pieces, the ones worth rasterising while the boot screen shows.
  Pictures::SetOpening(
      {{"bg_level_1", kMenuViewSize}, {"ground", kMenuViewSize}, {"throw_zone", kMenuViewSize}});
}

void BuildPresentation(Scene& scene, DemoRefs& refs) {
  if (refs.camera) BuildCamera(refs);
  BuildFocusFade(scene);
  if (refs.gameManager) {
    auto* texts = refs.gameManager->AddComponent<FloatingTextManager>();
    texts->FloatingText = Templates::Get(kFloatingLabelTemplate);
  }
  BuildRockBlock(scene, refs);
}
