#include "game/services/cloud_save_data.h"

#include <nlohmann/json.hpp>

namespace GameServices {

std::string CloudSaveData::ToJson() const {
  nlohmann::json j = nlohmann::json::object();
  j["claimedRewardKeys"] = claimedRewardKeys;
  // A key that is not valid UTF-8 must not make the save throw.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
