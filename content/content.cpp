#include "content/content.h"

void RegisterContent() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterSounds();
  RegisterWorldContent();
  RegisterPresentationContent();
  RegisterUiContent();
  Scenes::Register("boot", 0, BuildBootScene);
  Scenes::Register("demo", 1, BuildDemoScene);
}
