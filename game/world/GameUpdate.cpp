#include "game/world/GameSession.h"

void updateGame() {}
