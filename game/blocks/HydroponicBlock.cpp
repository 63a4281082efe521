/*
 * The constructor does all the work here; every later behaviour of the block is Block's own.
 */
#include "game/blocks/HydroponicBlock.h"

#include "game/blocks/BlockSetup.h"

HydroponicBlock::HydroponicBlock(Terrain* world, int32_t typeId) : Block(world, typeId)
{
    typeWord.kind = BlockKindOther;
    setHitPoints(*this, 100.0f);
    setFaceMaterials(*this, 48, 48, 48);
    setSideAttachLevels(*this, 1);
    setSidesClimbable(*this);
}
