// The state of a run, held by GameManager.
#pragma once

#include <cstdint>

enum class GameState : int32_t { Menu = 0, Playing = 1, GameOver = 2, Success = 3, Pause = 4 };
