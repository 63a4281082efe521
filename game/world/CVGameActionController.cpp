#include "game/world/CVGameActionController.h"
