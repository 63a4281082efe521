#include "game/blocks/BlockSetup.h"

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/multiplayer/LocalPlayer.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"

void setFaceMaterials(Block& block, uint8_t top, uint8_t bottom, uint8_t sides)
{
    for (int32_t i = 0; i < Block::kFaceCount; ++i)
        block.faces[i]->material = i == FaceTop ? top : i == FaceBottom ? bottom : sides;
}

void setUpperAttachLevels(Block& block, uint8_t level)
{
    for (int32_t i = 0; i < Block::kFaceCount; ++i)
        if (i != FaceBottom)
            block.faces[i]->attachLevel = level;
}

void setSideAttachLevels(Block& block, uint8_t level)
{
    for (int32_t i = FaceMinusX; i <= FacePlusZ; ++i)
        block.faces[i]->attachLevel = level;
}

void setHitPoints(Block& block, float hp)
{
    block.hp = hp;
    block.maxHp = hp;
}

void setPaint(Block& block, int32_t r, int32_t g, int32_t b)
{
    block.setPaintColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255);
}

void setSidesClimbable(Block& block)
{
    for (int32_t i = FaceMinusX; i <= FacePlusZ; ++i)
        block.faces[i]->climbable = true;
}

const BuildableObjectModification* appliedModifications(const Block& block)
{
    BuildableObject* object = getBuildableObject(block.getTypeId(), block.getOwner());
    if (!object || !object->hasInstalledModifications() || !object->areModificationsApplied())
        return nullptr;
    return object->modificationTotals;
}

void alertActingPlayer(const TurnActionRecord& action, const std::string& text)
{
    if (action.playerNumber == getLocalPlayerNumber() && topLayer)
        topLayer->showAlertMessage(text, -1);
}
