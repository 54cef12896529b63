/*
 * Keeps its object across scene loads, then starts the game services without a completion
 * callback.
 */
#include "game/services/game_service_initializer.h"

#include "game/services/game_service_manager.h"

void GameServiceInitializer::OnCreate() { KeepAcrossLoads(Object()); }

void GameServiceInitializer::OnStart() {
  GameServices::GameServiceManager::Initialize(nullptr, useSavedGame, useAchievements);
}
