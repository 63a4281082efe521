#include "game/app/Environment.h"

Environment::Environment()
{
    className = "Environment";
}

Environment::~Environment() = default;

void Environment::handlePlayerAction(const TurnActionRecord&) {}
