#include "game/multiplayer/LocalPlayer.h"

int32_t getLocalPlayerNumber()
{
    return 0;
}
