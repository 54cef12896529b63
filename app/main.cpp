// rockfall: the game — a desktop window with sound, or headless for tests, soak runs and replays.

#include "app/game_session.h"

int main(int argc, char** argv) {
  GameSession session;
  return session.Main(argc, argv);
}
