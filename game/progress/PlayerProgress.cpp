#include "game/progress/PlayerProgress.h"

int32_t getPlayerCharacterLevel()
{
    // A new profile starts at level 1.
    return 1;
}
