#include "game/blocks/BlockPower.h"

#include <algorithm>

namespace {

std::vector<BlockPower*>& participants()
{
    static std::vector<BlockPower*> list;
    return list;
}

} // namespace

const std::vector<BlockPower*>& blockPowers()
{
    return participants();
}

BlockPower::BlockPower(Block* owner, float needed, float supplied) : need(needed), supply(supplied), block(owner)
{
    className = "BlockPower";
    participants().push_back(this);
}

BlockPower::~BlockPower()
{
    auto& list = participants();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

float BlockPower::getNeed() const
{
    return need;
}

void BlockPower::setNeed(float value)
{
    need = value;
}

float BlockPower::getReceived() const
{
    return received;
}

void BlockPower::setReceived(float value)
{
    received = value;
}

bool BlockPower::isPowered() const
{
    return need <= received;
}

float BlockPower::getSupply() const
{
    return supply;
}

void BlockPower::setSupply(float value)
{
    supply = value;
}

void BlockPower::detachAndRelease(BlockPower*& object)
{
    if (!object)
        return;
    object->block = nullptr;
    object->release(1);
    object = nullptr;
}
