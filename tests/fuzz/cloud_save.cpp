// The cloud-save payload parser: any text gives a value or none, and a value survives its own
// round trip.
#include "game/services/cloud_save_data.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parsed = GameServices::CloudSaveData::FromJson(std::string(fuzz::Text(data, size)));
  if (!parsed) return 0;
  const auto again = GameServices::CloudSaveData::FromJson(parsed->ToJson());
  if (!again || again->claimedRewardKeys != parsed->claimedRewardKeys)
    fuzz::Fail("a payload does not survive ToJson and FromJson");
  return 0;
}
