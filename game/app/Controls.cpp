#include "game/app/Controls.h"

Controls::Controls()
{
    className = "Controls";
}

Controls::~Controls() = default;

void Controls::handlePlayerAction(const TurnActionRecord&) {}
