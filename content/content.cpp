#include "content/content.h"

void RegisterContent(bool synthesiseSounds) {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterSounds(synthesiseSounds);
  RegisterWorldContent();
  RegisterPresentationContent();
  RegisterUiContent();
  Scenes::Register("boot", 0, BuildBootScene);
  Scenes::Register("demo", 1, BuildDemoScene);
}
