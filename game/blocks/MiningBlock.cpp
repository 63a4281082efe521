/*
 * Pays minerals or gold from shafts and drills, and holds the steps that other producing blocks
 * share. In a stack the block on natural ground runs the trickle for all, while collect makes a
 * payout for each block by itself. Rates are cached and worked out again when layoutStamp falls
 * behind gameState.miningLayoutCount, which building, moving or marking a mining block raises.
 * Both kinds of payment draw on the deposit under the stack, and its end slows the trickle.
 */
#include "game/blocks/MiningBlock.h"

#include <algorithm>
#include <ctime>

#include "game/blocks/BlockPower.h"
#include "game/blocks/BlockSetup.h"
#include "game/blocks/TerrainResourceBlock.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"
#include "game/world/TerrainModel.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/MathHelpers.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr float kMiningHp = 120.0f;
constexpr uint8_t kShaftHeight = 12;
constexpr float kShaftDustChance = 0.15f;
constexpr int32_t kShaftDust = 4;
constexpr int32_t kDrillDust = 2;
constexpr float kEasierYieldFactor = 1.5f;
// Per drill stacked above: a shorter interval (never below half) and more
// of the yield and the rare chance.
constexpr float kStackIntervalStep = 0.15f;
constexpr float kStackShortestInterval = 0.5f;
constexpr float kStackYieldStep = 0.15f;
constexpr float kStackRareStep = 0.25f;

struct MiningType {
    int32_t typeId;
    float interval; // seconds, before the game's interval factor
    int32_t yield;
    float rareChance;
    const char* model;
};

constexpr MiningType kMiningTypes[] = {
    {MiningBlock::kShaftType, 18.0f, 20, 0.05f, "mining_shaft.vqb2"},
    {MiningBlock::kDrillType, 10.0f, 28, 0.1f, "mining_drill.vqb2"},
    {MiningBlock::kDrillVariantType, 5.0f, 50, 0.0f, "mining_drill.vqb2"},
};

// Null for a type outside the table; the constructor then leaves the base rates and the model
// alone.
const MiningType* miningType(int32_t typeId)
{
    for (const MiningType& type : kMiningTypes)
        if (type.typeId == typeId)
            return &type;
    return nullptr;
}

bool isDrill(const Block* block)
{
    return block && block->getTypeId() == MiningBlock::kDrillType;
}

// The generator's own mineral comes first, and without a generator the current terrain type
// decides. The result may be empty, which collect checks.
std::string worldRareMineral(const Terrain* terrain)
{
    if (terrain && terrain->generator)
        return terrain->generator->rareMineral;
    return getRareMineralForTerrainType(getCurrentTerrainType());
}

} // namespace

int64_t MiningBlock::lastMiningWarningTime = 0;

MiningBlock::MiningBlock(Terrain* world, int32_t typeId) : ActiveBlock(world, typeId)
{
    production::setUpProducer(*this, BlockKindMining, kMiningHp);
    lightPassesThrough = true;
    if (const MiningType* type = miningType(typeId)) {
        baseInterval = type->interval * gameState.miningIntervalFactor;
        baseYield = type->yield;
        baseRareChance = type->rareChance;
    }
    switch (typeId) {
    case kShaftType:
        setHeight(kShaftHeight);
        setUpperAttachLevels(*this, 0);
        transparent = true;
        lightPassesThrough = false;
        break;
    case kDrillType:
        setSideAttachLevels(*this, 1);
        break;
    default:
        setUpperAttachLevels(*this, 0);
        break;
    }
    // The easier game gives more yield but fewer rare finds: a drill's 28 becomes 42 and its rare
    // chance of 0.1 becomes 0.05.
    if (difficulty == DifficultyEasier) {
        baseYield = truncateToInt32(static_cast<float>(baseYield) * kEasierYieldFactor);
        baseRareChance *= 0.5f;
    }
    if (const MiningType* type = miningType(typeId))
        setModel(new TerrainModel(terrain, type->model));
    // Only a block built into a world counts here, so one made without it does not force the
    // others to recompute.
    if (world) {
        countsForLayout = true;
        layoutChanged();
    }
}

void MiningBlock::layoutChanged()
{
    ++gameState.miningLayoutCount;
}

const char* MiningBlock::trickleCurrency() const
{
    return getTypeId() == kDrillVariantType ? "gold" : "minerals";
}

bool MiningBlock::canBeAddedAt(int32_t x, int32_t y, int32_t z)
{
    const Block* below = terrain ? terrain->getBlockAt(x, y - 1, z) : nullptr;
    if (!below)
        return false;
    if (below->getKind() == BlockKindNatural)
        return true;
    if (getTypeId() != kDrillType)
        return false;
    // A stack holds at most three drills; what carries them is not examined.
    int32_t drills = 0;
    // With two drills below, the count is 2 and a third may go on top; with three it is refused.
    for (int32_t at = y - 1; isDrill(terrain->getBlockAt(x, at, z)); --at)
        ++drills;
    return drills >= 1 && drills < kMostStackedDrills;
}

bool MiningBlock::takeDamageAt(int32_t source, float amount, float x, float y, float z)
{
    // Display only: the wall clock never enters the game state.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The time is shared by all mining blocks, so hits on several of them in a short span show one
    // message. The damage is dealt whether or not the message appears.
    if (now - lastMiningWarningTime >= kWarningSeconds) {
        showMessage("One of your mining blocks is under attack!", -1, 2.0f);
        lastMiningWarningTime = now;
    }
    return Block::takeDamageAt(source, amount, x, y, z);
}

void MiningBlock::moveToCell(int32_t x, int32_t y, int32_t z)
{
    // The old cell has to be compared before Block::moveToCell runs; afterwards there would be no
    // difference left to see. Steps of a falling block are not counted.
    if (countsForLayout && !falling && (x != cellX || y != cellY || z != cellZ))
        layoutChanged();
    Block::moveToCell(x, y, z);
}

void MiningBlock::markForDeletion(bool queue)
{
    // Tested before the base call marks the block, so marking it twice raises the count once.
    if (countsForLayout && !markedForDeletion)
        layoutChanged();
    ActiveBlock::markForDeletion(queue);
}

TerrainResourceBlock* MiningBlock::findDeposit() const
{
    // Walks down past whatever stands below to the first natural block, so every drill of a stack
    // finds the same deposit. The result is null if that block is a placeholder or not of type 80.
    Block* below = getBlockBelow();
    while (below && below->getKind() != BlockKindNatural)
        below = below->getBlockBelow();
    if (!below || below->placeholder || below->getTypeId() != 80)
        return nullptr;
    return dynamic_cast<TerrainResourceBlock*>(below);
}

int32_t MiningBlock::takeFromDeposit(int32_t count)
{
    TerrainResourceBlock* deposit = findDeposit();
    return deposit ? deposit->takeMinerals(count) : 0;
}

int32_t MiningBlock::drillsAbove() const
{
    int32_t h = 0;
    for (const Block* above = getBlockAbove(); isDrill(above); above = above->getBlockAbove())
        ++h;
    return h;
}

void MiningBlock::recomputeRates()
{
    // Stamped before the early return, so a block that gets no rates is not tried again on every
    // turn.
    layoutStamp = gameState.miningLayoutCount;
    if (!countsForLayout || !terrain || dead)
        return;
    const TerrainResourceBlock* deposit = findDeposit();
    // An empty deposit counts the same as none: both stretch the interval, but leave the yield as
    // it is.
    const float slowdown = deposit && deposit->getMineralAmount() > 0 ? 1.0f : kNoDepositSlowdown;
    interval = slowdown * baseInterval;
    yield = static_cast<float>(baseYield);
    rareChance = baseRareChance;
    if (getTypeId() != kDrillType)
        return;
    // With two drills above, h is 2: a base interval of 10 becomes 7, a yield of 28 becomes 36.4
    // and a rare chance of 0.1 becomes 0.15. The lower limit on the interval would first apply at
    // h = 4.
    const auto h = static_cast<float>(drillsAbove());
    interval *= std::max(1.0f - kStackIntervalStep * h, kStackShortestInterval);
    yield *= 1.0f + kStackYieldStep * h;
    rareChance *= 1.0f + kStackRareStep * h;
    // The drills above never get here by themselves, since updateTurn stops for a block that is
    // not on natural ground. The bottom one hands them the yield and chance that their own collect
    // uses; their interval does not matter, as they do not trickle.
    for (Block* above = getBlockAbove(); isDrill(above); above = above->getBlockAbove())
        if (auto* drill = dynamic_cast<MiningBlock*>(above)) {
            drill->yield = yield;
            drill->rareChance = rareChance;
        }
}

bool MiningBlock::stackAbovePowered() const
{
    // One unpowered drill stops the whole stack, the bottom one included. With no drill above, the
    // answer is true.
    for (const Block* above = getBlockAbove(); isDrill(above); above = above->getBlockAbove())
        if (!above->powerObject || !above->powerObject->isPowered())
            return false;
    return true;
}

void MiningBlock::turnStackModels()
{
    if (!model)
        return;
    // The bottom model leads and the others copy its frame, so a drill added later turns in step
    // with the rest.
    model->nextFrame();
    const float frame = model->getCurrentFrame();
    for (Block* above = getBlockAbove(); isDrill(above); above = above->getBlockAbove())
        if (above->model)
            above->model->setFrame(frame);
}

void MiningBlock::updateTurn()
{
    ActiveBlock::updateTurn();
    if (!powerObject || !powerObject->isPowered())
        return;
    const Block* below = getBlockBelow();
    // A shaft with nothing under it destroys itself, while a drill only stands idle.
    if (!below) {
        if (getTypeId() == kShaftType)
            destroy();
        return;
    }
    // Only the bottom block of a stack works.
    if (below->getKind() != BlockKindNatural)
        return;
    if (getTypeId() == kDrillType) {
        if (!stackAbovePowered())
            return;
        turnStackModels();
    }
    production::emitDust(*this, kShaftDustChance, getTypeId() == kShaftType ? kShaftDust : kDrillDust, 73, 62, 44,
                         corner.y + 10.0f);
    // Has to come before advanceTrickle, so that progress is measured against the interval of the
    // present stack and deposit.
    if (layoutStamp < gameState.miningLayoutCount)
        recomputeRates();
    if (gameState.miningRuns && !producedItem && production::advanceTrickle(progress, interval))
        payTrickle();
}

void MiningBlock::payTrickle()
{
    if (const TerrainResourceBlock* deposit = findDeposit()) {
        // Kept to catch the one step from some minerals to none; later payments over an empty
        // deposit do not recompute.
        const int32_t before = deposit->getMineralAmount();
        takeFromDeposit(trickleAmount);
        // The last mineral gone: the trickle slows down.
        if (before >= 1 && deposit->getMineralAmount() < 1)
            recomputeRates();
    }
    // Paid whatever the deposit still holds.
    production::payEveryWallet(trickleCurrency(), trickleAmount);
}

GameCurrencyAmount* MiningBlock::collect(TerrainCharacter*)
{
    if (dead || markedForDeletion || !powerObject || !powerObject->isPowered())
        return nullptr;
    // The part of the yield that the deposit could cover, with a lower limit that also stands when
    // there is no deposit. If 14 are taken for a yield of 28, the share is 0.5 and 14 minerals are
    // paid, provided the limit is not higher.
    float share = kLeastPayoutShare;
    if (const TerrainResourceBlock* deposit = findDeposit()) {
        const int32_t before = deposit->getMineralAmount();
        const int32_t taken = takeFromDeposit(truncateToInt32(yield));
        if (before >= 1 && deposit->getMineralAmount() < 1)
            recomputeRates();
        // A block whose rates are not set yet has no yield to divide by.
        if (yield > 0.0f)
            share = std::max(static_cast<float>(taken) / yield, kLeastPayoutShare);
    }
    auto* payout = new GameCurrencyAmount();
    payout->add("minerals", truncateToInt32(share * yield));
    // The one synchronised draw of the payout (none without a chance).
    if (syncedRandomChance(rareChance)) {
        // Looked up after the draw, so an empty name pays nothing extra but does not change how
        // many synchronised draws are made.
        const std::string mineral = worldRareMineral(terrain);
        if (!mineral.empty())
            payout->add(mineral, 1);
    }
    return payout;
}

// ---- shared steps of the producing blocks -----------------------------------

namespace production {

void setUpProducer(ActiveBlock& block, uint8_t kind, float hp)
{
    block.typeWord.kind = kind;
    block.visible = false;
    block.powerObject = new BlockPower(&block, 1.0f, 0.0f);
    setHitPoints(block, hp);
}

bool advanceTrickle(float& progress, float interval)
{
    // Written as a negation so that NaN is turned away along with zero and negative intervals,
    // before the division.
    if (!(interval > 0.0f))
        return false;
    // At an interval of 10 and 30 turns a second each turn adds 1/300, so a payment falls due
    // after about 300 turns. What goes beyond 1 is dropped by the reset.
    progress += (1.0f / interval) / framesPerSecond;
    if (progress < 1.0f)
        return false;
    progress = 0.0f;
    return true;
}

void payEveryWallet(const std::string& currency, int32_t n)
{
    auto* amount = new GameCurrencyAmount();
    amount->add(currency, n);
    addAmount(*amount, CurrencyOwner::kEveryWallet);
    // The amount is needed only for the call above, so the reference made here is given up at
    // once.
    amount->release(1);
}

void emitDust(const Block& block, float chance, int32_t type, int32_t r, int32_t g, int32_t b, float y)
{
    if (!block.chunk || block.chunk->isCulled())
        return;
    SingleParticleEffects* particles = sharedSingleParticles();
    // Whether this line is reached depends on culling, so the draw is a plain randomChance and not
    // the synchronised one that collect uses.
    if (!particles || !randomChance(chance))
        return;
    particles->emitParticle(type, r, g, b, randomFloat(30.0f, 50.0f), block.center.x, y, block.center.z, 0.0f, 0.0f,
                            0.0f);
}

} // namespace production
