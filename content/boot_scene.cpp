/*
 * Builds the first screen in code: a camera, a canvas with the title and a loading panel, and the
 * component that receives the boot settings. The settings are read from the boot asset before any
 * object is made. The component comes last because it is handed pointers to the panel, percentage
 * label and slider built before it.
 */
#include <string>

#include "content/content.h"
#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/json_fields.h"
#include "engine/ui.h"
#include "game/core/setup_default_value.h"

namespace {

// The boot scene's tunables (assets/boot.json).
struct BootConfig {
  int fps = 30;
  int defaultGems = 10;
  float showTime = 0.8f;
  std::string loadSceneName = "demo";
};

// Every field must be present: a missing key throws, whether it is read through JsonFields or with
// at().
void from_json(const nlohmann::json& j, BootConfig& c) {
  JsonFields::Read(j, "fps", c.fps, JsonFields::Need::Required);
  // Only these two rates have an FPSType, and BuildBootScene turns anything other than 60 into
  // FPS_30, so another number must be refused here.
  if (c.fps != 30 && c.fps != 60)
    JsonFields::Fail(j.at("fps"), "must be 30 or 60, but is " + std::to_string(c.fps));
  JsonFields::Read(j, "defaultGems", c.defaultGems, JsonFields::Need::Required);
  j.at("showTime").get_to(c.showTime);
  j.at("loadSceneName").get_to(c.loadSceneName);
}

// A bad or missing file has been logged by the loader; the boot still runs on the defaults.
BootConfig LoadBootConfig() {
  BootConfig config;
  Assets::Load("boot", config);
  return config;
}

SceneObject& UiChild(SceneObject& parent, const std::string& name, Vec2 anchor, Vec2 size,
                     Vec2 offset = {0, 0}) {
  SceneObject& o = parent.CreateChild(name);
  o.AddComponent<UiRect>()->Place(anchor, size, offset);
  return o;
}

}  // namespace

void BuildBootScene(Scene& scene) {
  const BootConfig config = LoadBootConfig();

  SceneObject& cam = scene.CreateObject("Main Camera");
  cam.tag = "MainCamera";
  cam.localPosition = {0, 0, -10};
  cam.AddComponent<Camera>()->background = {0.08f, 0.07f, 0.1f, 1};

  SceneObject& canvasObj = scene.CreateObject("Boot Canvas");
  canvasObj.AddComponent<Canvas>();

  SceneObject& title = UiChild(canvasObj, "Title", {0.5f, 0.6f}, {1200, 200});
  auto* titleLabel = title.AddComponent<Label>();
  titleLabel->text = "ROCKFALL";
  titleLabel->fontSize = 140;
  titleLabel->bold = true;
  titleLabel->color = Color::Yellow();

  // The loading panel: a bar and the percentage under it.
  SceneObject& panel = UiChild(canvasObj, "Loading", {0.5f, 0.25f}, {900, 160});
  SceneObject& bar = UiChild(panel, "Bar", {0.5f, 0.7f}, {900, 40});
  auto* back = bar.AddComponent<UiImage>();
  back->color = {0.2f, 0.2f, 0.25f, 1};
  // The fill is a child of the bar with an image of its own, so its filled part can change while
  // the bar's image stays whole as the background.
  SceneObject& fill = bar.CreateChild("Fill");
  fill.AddComponent<UiRect>()->Stretch(4);
  auto* fillImage = fill.AddComponent<UiImage>();
  fillImage->color = Color::Yellow();
  fillImage->fill = UiImage::Fill::Horizontal;
  // Starts empty, to agree with the "0%" the label shows until progress is written.
  fillImage->fillAmount = 0;
  auto* slider = bar.AddComponent<Slider>();
  // The slider sits on the bar but drives the child's image, so that image has to exist first.
  slider->fillImage = fillImage;

  SceneObject& percent = UiChild(panel, "Percent", {0.5f, 0.2f}, {400, 60});
  auto* percentLabel = percent.AddComponent<Label>();
  percentLabel->text = "0%";
  percentLabel->fontSize = 40;

  SceneObject& setup = scene.CreateObject("SetupDefaultValue");
  auto* values = setup.AddComponent<SetupDefaultValue>();
  values->setFPS = config.fps == 60 ? FPSType::FPS_60 : FPSType::FPS_30;
  values->defaultGems = config.defaultGems;
  values->showTime = config.showTime;
  values->loadSceneName = config.loadSceneName;
  // The whole panel is handed over, which takes in the bar and the percentage, since both are its
  // children.
  values->loadSceneObj = &panel;
  values->progressTxt = percentLabel;
  values->slider = slider;
}
