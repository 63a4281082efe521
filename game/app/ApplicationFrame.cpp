// The application's frame: the lockstep turn loop on the game screen, the
// engine's own frame step elsewhere.
#include "game/app/Application.h"

#include "game/app/TurnLoop.h"

void Application::update()
{
    turnLoop->update(*this, turnTimeBudget, turnTimeBudgetMax);
}
