// The level list loader, with the real templates registered so template names resolve.
#include <nlohmann/json.hpp>

#include "content/content.h"
#include "game/hazards/level.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RegisterContent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto j = nlohmann::json::parse(fuzz::Text(data, size), nullptr, false);
  if (j.is_discarded()) return 0;
  std::vector<Level> levels;
  std::string error;
  if (!LevelsFromJson(j, levels, &error) && error.empty()) fuzz::Fail("refused without a reason");
  for (Level& l : levels) l.KeepChancesConsistent();
  return 0;
}
