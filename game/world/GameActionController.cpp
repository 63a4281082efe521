#include "game/world/GameActionController.h"
