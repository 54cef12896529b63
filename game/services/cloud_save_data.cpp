#include "game/services/cloud_save_data.h"

#include <nlohmann/json.hpp>

#include "engine/data_file.h"

namespace GameServices {

std::string CloudSaveData::ToJson() const {
  DataFile::JsonWriter writer;
  std::string out;
  WriteJson(claimedRewardKeys, writer, out);
  return out;
}

void CloudSaveData::WriteJson(const std::vector<std::string>& keys, DataFile::JsonWriter& writer,
                              std::string& out) {
  // A compact dump of {"claimedRewardKeys": keys}; a key that is not valid UTF-8 is written
  // with U+FFFD rather than making the save throw.
  out.assign(R"({"claimedRewardKeys":)");
  writer.AppendStrings(keys, out);
  out.push_back('}');
}

std::optional<CloudSaveData> CloudSaveData::FromJson(const std::string& json) {
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  CloudSaveData data;
  const auto it = j.find("claimedRewardKeys");
  if (it == j.end() || it->is_null()) return data;
  if (!it->is_array()) return std::nullopt;
  for (const nlohmann::json& key : *it) {
    if (!key.is_string()) return std::nullopt;
    data.claimedRewardKeys.push_back(key.get<std::string>());
  }
  return data;
}

}  // namespace GameServices
