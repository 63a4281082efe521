/*
 * Makes wood in two ways: updateTurn pays a fixed amount into the wallets each time progress fills
 * up, and collect returns a new payout object. Both need power.
 */
#include "game/blocks/LumberBlock.h"

#include "game/blocks/BlockPower.h"
#include "game/blocks/BlockSetup.h"
#include "game/blocks/MiningBlock.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "velmar/engine/math/MathHelpers.h"

namespace {

constexpr float kLumberHp = 20.0f;
constexpr float kMillInterval = 10.0f;
constexpr float kMillYield = 100.0f;
constexpr float kDustChance = 0.16f;
constexpr int32_t kDust = 2;

bool isTrunk(const Block* block)
{
    return block && block->getTypeId() >= 17 && block->getTypeId() <= 20;
}

} // namespace

LumberBlock::LumberBlock(Terrain* world, int32_t typeId) : ActiveBlock(world, typeId)
{
    production::setUpProducer(*this, BlockKindLumber, kLumberHp);
    replacesTarget = true;
    setSideAttachLevels(*this, 1);
    // Only type 107 gets a yield and the shorter interval; another type keeps 0 wood and 12
    // seconds.
    if (typeId == kLumberMillType) {
        interval = kMillInterval;
        yield = kMillYield;
    }
    setModel(new TerrainModel(terrain, "mining_lumber.vqb2"));
}

bool LumberBlock::canBeAddedAt(int32_t x, int32_t y, int32_t z)
{
    // The cell asked for must already hold a trunk; an empty one is refused.
    if (!terrain || !isTrunk(terrain->getBlockAt(x, y, z)))
        return false;
    const Block* below = terrain->getBlockAt(x, y - 1, z);
    return below && below->getKind() == BlockKindNatural;
}

GameCurrencyAmount* LumberBlock::collect(TerrainCharacter*)
{
    if (dead || markedForDeletion || !powerObject || !powerObject->isPowered())
        return nullptr;
    auto* payout = new GameCurrencyAmount();
    payout->add("wood", truncateToInt32(yield));
    return payout;
}

void LumberBlock::updateTurn()
{
    ActiveBlock::updateTurn();
    if (!powerObject || !powerObject->isPowered())
        return;
    production::emitDust(*this, kDustChance, kDust, 51, 51, 51, center.y);
    // advanceTrickle comes last in the test, so progress stands still, and is not lost, while
    // lumberRuns is off or producedItem is set. At an interval of 10 the mill pays 10 wood about
    // every 10 seconds.
    if (lumberRuns && !producedItem && production::advanceTrickle(progress, interval))
        production::payEveryWallet("wood", kTrickleWood);
}
