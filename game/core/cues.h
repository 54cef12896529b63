// Cues: what the lower folders of game/ ask of the ones above them (a sound, the camera's
// shake, the flash, floating text, the focus fade, the menus shown again, the HUD's head
// picture, a place on the HUD) without knowing who answers. Each cue is an event raised where the
// request happens. One class answers each: it subscribes when an instance is made and its handler
// forwards to the class's current Instance, so with none in the scene a cue does nothing, as a call
// through a null Instance did.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/event.h"
#include "engine/math.h"
#include "engine/world.h"

class SceneObject;
struct SoundClip;

// The sound manager's own clips that play asks for by what happened.
enum class SharedSound { CollectGems, Shield, Boost, GameFinish };

namespace Cues {

// An effect on the effects channel (null: nothing plays).
inline PerWorld<Event<const SoundClip*>> PlaySound;
// One of the clips, picked at random (the pick draws from the game's random numbers only when
// a sound manager answers, as before).
inline PerWorld<Event<const std::vector<const SoundClip*>&>> PlayOneSoundOf;
inline PerWorld<Event<SharedSound>> PlaySharedSound;
inline PerWorld<Event<>> ShakeCamera;
// The screen flash: colour, then the seconds it shows, holds and hides.
inline PerWorld<Event<Color, float, float, float>> Flash;
inline PerWorld<Event<const std::string&, Vec2, Color>> ShowFloatingText;
// The fade closing on the current character: its radius and the seconds it takes.
inline PerWorld<Event<float, float>> FocusOnCharacter;
// A screen-space piece (a floating text) goes under the HUD's canvas, so the UI draws it.
inline PerWorld<Event<SceneObject&>> PutOnHud;
// The menus come back after the level change.
inline PerWorld<Event<>> ShowMenus;
// The character spawned is the roster's entry `index` (the HUD shows its head).
inline PerWorld<Event<int>> CharacterShown;
// A tap on the play field (the current character turns).
inline PerWorld<Event<>> Tap;

// Makes `handler` the answer to `cue`; a later call keeps the first (each forwards to its
// class's current Instance, so one is enough).
template <class... Args, class Handler>
void Answer(const PerWorld<Event<Args...>>& cue, Handler handler) {
  if (!cue->Contains(&cue)) cue->Add(&cue, std::move(handler));
}

// The answering class's last instance went.
template <class... Args>
void Withdraw(const PerWorld<Event<Args...>>& cue) {
  cue->RemoveAll(&cue);
}

}  // namespace Cues
