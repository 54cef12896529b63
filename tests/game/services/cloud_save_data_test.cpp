/*
 * Pins the stored text of the claimed-reward list: compact JSON with one array in list order,
 * non-ASCII text left unescaped, and a parse that gives back an equal list.
 */
#include "game/services/cloud_save_data.h"

#include <gtest/gtest.h>

namespace {

using GameServices::CloudSaveData;

TEST(CloudSaveDataTest, WritesCompactJsonInListOrder) {
  EXPECT_EQ(CloudSaveData{}.ToJson(), R"({"claimedRewardKeys":[]})");
  EXPECT_EQ((CloudSaveData{{"b", "a", "ü"}}).ToJson(),
            "{\"claimedRewardKeys\":[\"b\",\"a\",\"ü\"]}");
}

TEST(CloudSaveDataTest, ReadsBackWhatItWrites) {
  const CloudSaveData data{{"first", "second"}};
  const auto back = CloudSaveData::FromJson(data.ToJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->claimedRewardKeys, data.claimedRewardKeys);
}

}  // namespace
