/*
 * Holds one terrain light and drives its intensity turn by turn. The constructor adds the light,
 * translate moves it to the block's cell and records lightCell, and updateTurn switches it between
 * 0 and lightLevelOn. Until the first translate lightCell keeps its negative x, which updateTurn
 * takes as not placed and therefore dark.
 */
#include "game/blocks/LightBlock.h"

#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/BlockSetup.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainLight.h"
#include "game/world/TerrainModel.h"
#include "game/world/TurnActionRecord.h"

namespace {

constexpr int32_t kTopBarracksLevel = 2;

} // namespace

// Type 4 gets level 9 and radius 350, other types 16 and 500. Only those others get a powerObject,
// and updateTurn takes a null one as powered.
LightBlock::LightBlock(Terrain* world, int32_t typeId)
    : ActiveBlock(world, typeId),
      lightLevelOn(typeId == kBarracksLightType ? 9 : 16),
      lightRadius(typeId == kBarracksLightType ? 350.0f : 500.0f)
{
    setHitPoints(*this, 100.0f);
    visible = false;
    if (isBarracksLight()) {
        typeWord.kind = BlockKindBarracks;
        setSideAttachLevels(*this, 3);
    } else {
        typeWord.kind = BlockKindLight;
        noCornerShade = true;
        for (BlockFace* face : faces)
            face->attachLevel = 3;
        powerObject = new BlockPower(this, 1.0f, 0.0f);
    }
    if (!terrain)
        return;
    // The barracks light starts lit; a lamp waits for its first powered turn.
    terrainLight = terrain->addLightAt(isBarracksLight() ? lightLevelOn : 0, cellX, cellY, cellZ, lightRadius);
    if (isBarracksLight())
        terrainLight->ownerFlag = 0;
    else
        setModel(new TerrainModel(terrain, "light.vqb2"));
}

LightBlock::~LightBlock()
{
    releaseBlockLight(terrainLight);
}

void LightBlock::init()
{
    ActiveBlock::init();
    if (isBarracksLight() && getTeam() == gameState.localTeam && gameState.baseLevel <= kTopBarracksLevel)
        getAction(ActionUpgrade, "Upgrade");
}

void LightBlock::markForDeletion(bool queue)
{
    // Without a terrain (the terrain is going), the light is the terrain's to release.
    if (terrain)
        releaseBlockLight(terrainLight);
    else
        terrainLight = nullptr;
    ActiveBlock::markForDeletion(queue);
}

void LightBlock::translate(float dx, float dy, float dz)
{
    ActiveBlock::translate(dx, dy, dz);
    lightCell = getCell();
    if (terrainLight && terrain)
        terrain->setLightCell(terrainLight, cellX, cellY, cellZ, false);
}

void LightBlock::updateTurn()
{
    ActiveBlock::updateTurn();
    if (!terrainLight)
        return;
    const bool shines = lightCell.x >= 0.0f && (!powerObject || powerObject->isPowered());
    if (shines) {
        // Only a level below the target is raised, so pending is set at the switch and not on
        // every turn: a lamp at 0 goes to 16 on its first powered turn and is then left alone.
        if (terrainLight->intensity < lightLevelOn) {
            terrainLight->intensity = lightLevelOn;
            terrainLight->pending = true;
        }
    } else if (terrainLight->intensity != 0) {
        terrainLight->intensity = 0;
        terrainLight->pending = true;
    }
}
