// The game's content: every template, clip and picture, the boot scene and the game scene
// "demo", built from the assets. Each subsystem's pieces live in their own file.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core.h"

struct Picture;
struct SoundClip;

// Registers sounds, pictures, templates and both scenes in the current world; once per world
// (later calls in it do nothing). The boot scene is build index 0, "demo" is 1. Without
// `synthesiseSounds` (no device will play them) the clips keep their names and lengths but get
// no samples.
void RegisterContent(bool synthesiseSounds = true);

// After RegisterContent: what is wrong with the assets the game cannot be played without (the
// levels, the rock kinds and the characters), one message naming the file and the JSON path, or
// "" when they are sound. The others have defaults of their own and are reported where they are
// read.
std::string RequiredAssetsError();

// Tells the preference store what each of the game's keys holds (the stored values, the ad
// cap, the best time, the cloud save), so an entry of another kind is found as damage when the
// file is read. Before LocalPrefs::Open.
void DeclareStoredKeys();

void BuildBootScene(Scene& scene);
void BuildDemoScene(Scene& scene);

// What the pieces of the demo scene hand each other while it is built.
struct DemoRefs {
  SceneObject* gameManager = nullptr;  // GameManager and CharacterContainer
  SceneObject* camera = nullptr;       // the main camera (tag "MainCamera")
  SceneObject* canvas = nullptr;       // the HUD canvas; MenuManager lives on it
  std::vector<SceneObject*> backgrounds;  // one per level index
  SceneObject* throwZone = nullptr;    // tag "TriggerThrow"
  SceneObject* rockBlockArea = nullptr;  // where cave rocks fall onto the throw zone
  SceneObject* redPoint = nullptr;     // the cave rock's spawn point
};

// --- pieces, one file each (called in this order by BuildDemoScene)
// content/world_content.cpp: ground, turn markers, throw zone, spawn points, backgrounds,
// placeholder character, pool, spawner, sound manager.
void BuildWorld(Scene& scene, DemoRefs& refs);
// content/presentation_content.cpp: camera glide and shake, focus fade, flash, floating text
// manager, the rock block over the throw zone.
void BuildPresentation(Scene& scene, DemoRefs& refs);
// content/ui_content.cpp: the canvas, the menu manager and every panel.
void BuildUi(Scene& scene, DemoRefs& refs);
// content/services_content.cpp: best-time tracker, game-service and analytics starters.
void BuildServices(Scene& scene, DemoRefs& refs);
// content/ads_content.cpp: the ads controller and the daily cap.
void BuildAds(Scene& scene, DemoRefs& refs);

// --- registration, one per file (called by RegisterContent before any scene is built)
void RegisterSounds(bool synthesise = true);  // content/sounds.cpp: clips from assets/sounds.json
// What sounds.json's "roles" give a component's sound field (SoundRole("SoundManager",
// "soundClick")): null, or an empty list, when it names none (that sound is off).
const SoundClip* SoundRole(std::string_view component, std::string_view field);
std::vector<const SoundClip*> SoundRoleClips(std::string_view component, std::string_view field);
void RegisterWorldContent();    // content/world_content.cpp: characters, rocks, items, effects
void RegisterPresentationContent();  // content/presentation_content.cpp
void RegisterUiContent();       // content/ui_content.cpp: the floating label, panels' pictures

// The play field of assets/field.json (content/world_content.cpp reads it at registration; a
// bad file is a RequiredAssetsError).
struct FieldLayout {
  float groundTop = 0;  // the ground's top surface
  float groundX = 0;
  Vec2 groundSize;
  Vec2 backgroundAt;
  std::vector<std::string> backgroundPictures;  // one per level, repeating
  float turnLeftX = 0, turnRightX = 0;
  Vec2 turnLeftSize, turnRightSize;
  float throwZoneX = 0;
  Vec2 throwZoneSize;
  float rockBlockAreaHeight = 0;  // its centre above the ground, over the throw zone
  Vec2 rockBlockAreaSize;
  float spawnY = 0;
  std::vector<float> spawnXs;
  float characterStartHeight = 0;  // the character's centre above the ground
};
const FieldLayout& PlayField();
// Throws naming the JSON path of a bad field.
void from_json(const nlohmann::json& j, FieldLayout& out);

// --- shared lookups (content/world_content.cpp)
const Template* DefaultCharacter();
std::vector<const Template*> CharacterRoster();          // in menu order
std::vector<const Picture*> CharacterHeadPictures();     // indexed like the roster
const Template* ShieldItemTemplate();
const Template* SpeedItemTemplate();

// Name of the floating label template (content/ui_content.cpp registers it; the pool preloads it).
inline constexpr const char* kFloatingLabelTemplate = "Floating Label";
