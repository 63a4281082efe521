#include "game/items/TerrainItem.h"

#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"

TerrainItem::TerrainItem(Terrain* world, const std::string& modelName)
    : TerrainModel(world, modelName), objectId(world ? nextObjectId() : -1)
{
    className = "TerrainItem";
}

TerrainItem::~TerrainItem()
{
    // The terrain's list must never keep a deleted item.
    if (terrain)
        terrain->items.remove(this);
}

bool TerrainItem::canBeCollectedBy(TerrainCharacter*)
{
    return collectable && !isReleased();
}

void TerrainItem::collect(TerrainCharacter*)
{
    collectable = false;
    // Off the list it no longer hears of the terrain's end.
    if (terrain)
        terrain->items.remove(this);
    terrain = nullptr;
    release(1);
}
