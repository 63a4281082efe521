/*
 * Forwards to the network service's own lookup and keeps no state.
 */
#include "game/multiplayer/LocalPlayer.h"

#include "velmar/services/IGameNetwork.h"

int32_t getLocalPlayerNumber()
{
    return getNetworkLocalPlayerNumber();
}
