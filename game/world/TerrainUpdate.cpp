#include "game/world/Terrain.h"

void Terrain::updateTurn() {}

void Terrain::pause() {}

void Terrain::resume() {}
