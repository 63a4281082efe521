/*
 * A block that is used once: init offers the action to the local team, and doGameAction carries it
 * out and then destroys the block. Other actions go on to Block.
 */
#include "game/blocks/KillAllBlock.h"

#include <vector>

#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockSetup.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "game/world/TurnActionRecord.h"

KillAllBlock::KillAllBlock(Terrain* world, int32_t typeId) : Block(world, typeId)
{
    typeWord.kind = BlockKindOther;
    visible = false;
    setHitPoints(*this, 120.0f);
    // Only the bottom face holds: it stands on a floor.
    for (int32_t i = 0; i < kFaceCount; ++i)
        if (i != FaceBottom)
            faces[i]->attachLevel = 0;
    if (terrain)
        setModel(new TerrainModel(terrain, "turret_obliterator.vqb2"));
}

void KillAllBlock::init()
{
    Block::init();
    if (getTeam() == gameState.localTeam)
        getAction(ActionUseSpecial, "Explode");
}

bool KillAllBlock::doGameAction(const TurnActionRecord& action)
{
    if (action.actionType != ActionUseSpecial)
        return Block::doGameAction(action);
    if (terrain) {
        // A death may take a character off the list: walk a copy, in list order.
        const std::vector<TerrainCharacter*> everyone(terrain->characters.begin(), terrain->characters.end());
        // Team 0 is spared along with the block's own team: for a block of team 1, characters of
        // teams 2 and 3 die while those of 0 and 1 live.
        for (TerrainCharacter* character : everyone)
            if (character->team != 0 && character->team != getTeam())
                character->kill();
    }
    // Runs even without a terrain, so the action uses the block up either way.
    destroy();
    return true;
}
