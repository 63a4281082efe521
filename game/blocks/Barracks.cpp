#include "game/blocks/Barracks.h"

Barracks::Barracks(Terrain* terrain) : BlockStructure(terrain, 3, 3, 3)
{
    kind = kStructureBarracks;
}

Barracks::~Barracks() = default;

void Barracks::update() {}
