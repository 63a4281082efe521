#include "game/world/GameAction.h"

GameAction::GameAction(int32_t type) : actionType(type) {}

GameAction::~GameAction() = default;
