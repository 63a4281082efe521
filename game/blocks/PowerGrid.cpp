// The power grid: every team's capacity and what each consumer receives.
#include "game/world/Terrain.h"

void Terrain::updatePowerGrid() {}
