#include "game/app/Controls.h"

#include "game/world/GameSession.h"

Controls::Controls()
{
    className = "Controls";
    currentControls = this;
}

Controls::~Controls()
{
    if (currentControls == this)
        currentControls = nullptr;
}

void Controls::handlePlayerAction(const TurnActionRecord&) {}
