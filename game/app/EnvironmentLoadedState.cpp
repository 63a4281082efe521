// The world layer's half of loading a saved game.
#include "game/app/Environment.h"

bool Environment::applyLoadedState()
{
    return false;
}
