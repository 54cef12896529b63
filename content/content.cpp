#include "content/content.h"

#include "engine/world.h"

void RegisterContent(bool synthesiseSounds) {
  // Once per world: each has its own templates, scenes and sounds.
  struct Registered {
    bool done = false;
  };
  bool& registered = World::Current().Get<Registered>().done;
  if (registered) return;
  registered = true;
  RegisterSounds(synthesiseSounds);
  RegisterWorldContent();
  RegisterPresentationContent();
  RegisterUiContent();
  Scenes::Register("boot", 0, BuildBootScene);
  Scenes::Register("demo", 1, BuildDemoScene);
}
