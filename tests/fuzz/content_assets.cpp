// The content's own asset files, read where the game reads them: the first byte picks the
// asset, the rest replaces it in a copy of the asset folder, and the piece that reads it runs
// (boot.json builds the boot scene; prices, ads, pool and levels build the game scene;
// sounds.json renders every clip, in a child process; characters, rocks, items, pictures and
// field read their records).
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "content/content.h"
#include "content/world_content_parts.h"
#include "engine/assets.h"
#include "engine/core.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

const char* const kAssets[] = {"boot",  "prices", "ads",      "pool",  "levels", "sounds",
                               "characters", "rocks", "items", "pictures", "field"};
constexpr size_t kAssetCount = sizeof kAssets / sizeof kAssets[0];

fs::path& Root() {
  static fs::path root;
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Root() = fuzz::ScratchDir() / "assets";
  fs::copy(Assets::Root(), Root(), fs::copy_options::recursive);
  Assets::SetRoot(Root().string());
  RegisterContent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string name = kAssets[data[0] % kAssetCount];
  const fs::path file = Root() / (name + ".json");
  const std::string original = fuzz::ReadFile(file);
  fuzz::WriteFile(file, fuzz::Text(data + 1, size - 1));

  Engine::Reset();
  if (name == "boot") {
    Scenes::Load("boot");
  } else if (name == "sounds") {
    // Registered clips stay allocated for the process by design, so each try renders in a
    // child of its own; its coverage is lost, its crashes are not.
    const pid_t child = ::fork();
    if (child == 0) {
      RegisterSounds();
      ::_exit(0);
    }
    if (child < 0) fuzz::Fail("cannot fork to render the sounds");
    // libFuzzer's timer (SIGALRM) interrupts the wait; that is no crash of the child.
    int status = 0;
    pid_t waited = -1;
    do {
      waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      fuzz::Fail("rendering the sounds crashed (its report is above)");
  } else if (name == "characters") {
    std::vector<world_content::CharacterDef> characters;
    std::string error;
    if (!world_content::ReadCharacters(characters, error) && error.empty())
      fuzz::Fail("characters refused without a reason");
  } else if (name == "rocks") {
    std::vector<world_content::RockDef> rocks;
    std::string error;
    if (!world_content::ReadRocks(rocks, error) && error.empty())
      fuzz::Fail("rocks refused without a reason");
  } else if (name == "items") {
    world_content::ItemsDef items;
    std::string error;
    if (!world_content::ReadItems(items, error) && error.empty())
      fuzz::Fail("items refused without a reason");
  } else if (name == "pictures") {
    // What it registers stays for the later tries: pictures the shipped file also has.
    std::string error;
    if (!world_content::RegisterPictures(error) && error.empty())
      fuzz::Fail("pictures refused without a reason");
  } else if (name == "field") {
    FieldLayout field;
    std::string error;
    if (!Assets::Load("field", field, &error) && error.empty())
      fuzz::Fail("the field refused without a reason");
  } else {
    Scenes::Load("demo");
    Engine::Frame(1.0f / 30);
  }
  Engine::Reset();

  fuzz::WriteFile(file, original);
  return 0;
}
