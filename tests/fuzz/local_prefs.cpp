// The preference file loader: any bytes on disk open without a crash, and what was kept
// reads back the same after a save.
#include "engine/local_prefs.h"

#include <cstdio>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const fs::path dir = fuzz::ScratchDir() / "prefs";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "prefs.json").string();
  fuzz::WriteFile(path, fuzz::Text(data, size));

  LocalPrefs::Open(path);
  const std::string kept = LocalPrefs::Contents();
  LocalPrefs::GetInt("GemsAll");
  LocalPrefs::GetFloat("BestTimeSeconds");
  LocalPrefs::GetString("GameSaveData");
  LocalPrefs::Close();  // writes back the sound entries of a partly bad file

  // A file the store wrote itself always loads whole.
  fuzz::WriteFile(path, kept);
  LocalPrefs::Open(path);
  if (LocalPrefs::Contents() != kept) fuzz::Fail("a saved store does not read back the same");
  LocalPrefs::Close();
  return 0;
}
