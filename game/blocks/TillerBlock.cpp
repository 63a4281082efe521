/*
 * Counts game time on a block and then replaces it with tilled soil. Both types share the count,
 * so tilled soil is replaced by a new block of its own type whose count starts at zero.
 */
#include "game/blocks/TillerBlock.h"

#include "game/blocks/BlockSetup.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"

TillerBlock::TillerBlock(Terrain* world, int32_t typeId) : ActiveBlock(world, typeId)
{
    typeWord.kind = BlockKindOther;
    setHitPoints(*this, 100.0f);
    setFaceMaterials(*this, 3, 3, 3);
    if (typeId == kTiller) {
        replacesTarget = true;
        setSideAttachLevels(*this, 0);
    } else {
        setSidesClimbable(*this);
    }
}

bool TillerBlock::canBeAddedAt(int32_t x, int32_t y, int32_t z)
{
    if (getTypeId() != kTiller)
        return true;
    // It takes the place of the natural ground it is aimed at.
    const Block* target = terrain ? terrain->getBlockAt(x, y, z) : nullptr;
    return target && target->getKind() == BlockKindNatural && !target->liquid;
}

void TillerBlock::updateTurn()
{
    ActiveBlock::updateTurn();
    // The count stands still while the block falls.
    if (falling)
        return;
    // Counted in seconds rather than turns, so the wait does not depend on the frame rate.
    tillElapsed += frameSeconds;
    if (tillElapsed > tillTime && terrain)
        terrain->replaceBlock(this, kTilledSoil); // this block is queued for deletion
}
