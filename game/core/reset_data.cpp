#include "game/core/reset_data.h"

#include "engine/local_prefs.h"

void ResetData::Reset() {
  // Every key goes, not only ours: a reset means a fresh install. The in-memory values of
  // GlobalValue stay as they are.
  LocalPrefs::DeleteAll();
  Scenes::Load(Engine::ActiveScene().Name());
}
