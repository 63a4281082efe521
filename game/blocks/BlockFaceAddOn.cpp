#include "game/blocks/BlockFaceAddOn.h"

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/world/GameStateRecord.h"

BlockFaceAddOn::BlockFaceAddOn(BlockFace* carrier, int32_t type)
    : face(carrier),
      objectId(carrier && carrier->block && carrier->block->terrain ? nextObjectId() : -1),
      climbCostPercent(carrier ? carrier->climbCostPercent : 0),
      moveCostPercent(carrier ? carrier->moveCostPercent : 0),
      climbable(carrier && carrier->climbable)
{
    className = "BlockFaceAddOn";
    typeWord.typeId = static_cast<uint8_t>(type);
    if (type == kArmour) {
        sidesOnly = true;
        damageFactor = 0.5f;
        damageAddend = -1.0f;
    } else if (type == kLadder) {
        sidesOnly = true;
        climbCostPercent = 0;
        moveCostPercent = 100;
        climbable = true;
    }
}

BlockFaceAddOn::~BlockFaceAddOn() = default;

void BlockFaceAddOn::init() {}

void BlockFaceAddOn::onAttached()
{
    incrementBuiltCount(typeWord.typeId);
}

void BlockFaceAddOn::onDetached(bool)
{
    decrementBuiltCount(typeWord.typeId);
}

bool BlockFaceAddOn::canAttachTo(const BlockFace* target) const
{
    // The face's own level: while this add-on is being attached it already
    // stands in the face and would answer for it.
    if (!target || target->attachLevel < 2)
        return false;
    return !sidesOnly || target->direction >= FaceMinusX;
}

void BlockFaceAddOn::onCharacterEnter(TerrainCharacter*) {}

void BlockFaceAddOn::onCharacterExit(TerrainCharacter*) {}

BlockFaceAddOn* createFaceAddOn(BlockFace* face, int32_t type, int32_t team, int32_t owner)
{
    if (type != BlockFaceAddOn::kArmour && type != BlockFaceAddOn::kLadder)
        return nullptr;
    auto* addOn = new BlockFaceAddOn(face, type);
    addOn->typeWord.team = static_cast<uint8_t>(team);
    addOn->typeWord.owner = static_cast<uint8_t>(owner);
    addOn->init();
    return addOn;
}
