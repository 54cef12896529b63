// CloudSaveData: the payload of the cloud save "GameSaveData", the claimed achievement rewards.
// Written as compact UTF-8 JSON: {"claimedRewardKeys":["first","second"]}.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace DataFile {
class JsonWriter;
}

namespace GameServices {

struct CloudSaveData {
  std::vector<std::string> claimedRewardKeys;

  // Compact, keys in list order.
  std::string ToJson() const;
  // The same text for `keys`, into `out` (replacing what it held) through `writer`: once `out`
  // has room, nothing allocates.
  static void WriteJson(const std::vector<std::string>& keys, DataFile::JsonWriter& writer,
                        std::string& out);
  // Members other than "claimedRewardKeys" are ignored and a missing list reads as empty.
  // Text that is not JSON, not an object, or whose list is not an array of strings gives
  // no value.
  static std::optional<CloudSaveData> FromJson(const std::string& json);
};

}  // namespace GameServices
