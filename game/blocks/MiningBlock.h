#pragma once

#include <cstdint>
#include <string>

#include "game/blocks/Block.h"

class TerrainResourceBlock;

// The mine shaft (72), the mining drill (73) and the drill variant (108): a
// powered block on natural ground that trickles resources into every wallet
// while the game runs and pays minerals at the end of each wave, drawing on
// the mineral deposit under it. Drills stack up to three high; only the
// bottom one works, for the whole stack.
class MiningBlock : public ActiveBlock {
public:
    static constexpr int32_t kShaftType = 72;
    static constexpr int32_t kDrillType = 73;
    static constexpr int32_t kDrillVariantType = 108;
    // A deposit that is empty (or missing) makes every payment this much slower.
    static constexpr float kNoDepositSlowdown = 5.0f;
    // The smallest share of the yield a wave payout gives.
    static constexpr float kLeastPayoutShare = 0.2f;
    static constexpr int32_t kMostStackedDrills = 3;
    static constexpr int64_t kWarningSeconds = 9;

    MiningBlock(Terrain* terrain, int32_t typeId);

    bool canBeAddedAt(int32_t x, int32_t y, int32_t z) override;
    // Warns the player (display only), then takes the hit as any block.
    bool takeDamageAt(int32_t source, float amount, float x, float y, float z) override;
    void moveToCell(int32_t x, int32_t y, int32_t z) override;
    // The wave payout; null when dead, marked or unpowered. One synchronised
    // draw for the rare mineral when the block has a chance of one.
    GameCurrencyAmount* collect(TerrainCharacter* target) override;
    void updateTurn() override;
    // Leaving the game is a change of the mining layout; it is counted here,
    // inside the turn, and not when the block is finally deleted.
    void markForDeletion(bool queue) override;

    virtual void recomputeRates();
    // What the deposit gave, 0 without one.
    virtual int32_t takeFromDeposit(int32_t count);
    // The first natural block below, when it is a mineral deposit.
    virtual TerrainResourceBlock* findDeposit() const;

    // The currency of the trickle: gold for the variant, minerals otherwise.
    const char* trickleCurrency() const;
    // Drills stacked straight above this block.
    int32_t drillsAbove() const;

    bool countsForLayout = false;
    int32_t layoutStamp = 0;
    float progress = 0.0f;
    float interval = 0.0f;
    float yield = 0.0f;
    float rareChance = 0.0f;
    float baseInterval = 0.0f;
    int32_t trickleAmount = 1;
    int32_t baseYield = 0;
    float baseRareChance = 0.0f;
    // World units around the block within which other mines change its
    // production; 0: none shown.
    float areaRadius = 0.0f;

    // Wall-clock seconds of the last "under attack" warning, shared by every
    // mining block; 0 at start.
    static int64_t lastMiningWarningTime;

private:
    void layoutChanged();
    // The drill's stack turns in step with it.
    void turnStackModels();
    bool stackAbovePowered() const;
    void payTrickle();
};

// Shared steps of the resource-producing blocks (mining and lumber).
namespace production {
// Drawn by its model, drawing 1 from its team's grid.
void setUpProducer(ActiveBlock& block, uint8_t kind, float hp);
// One turn of a trickle of `interval` seconds; true (and progress back at 0)
// when a payment falls due. A block whose rates are not set yet never pays.
bool advanceTrickle(float& progress, float interval);
// A new amount of n of one currency into every wallet.
void payEveryWallet(const std::string& currency, int32_t n);
// Looks only (the free generator): one dust particle now and then while the
// block's chunk is in view.
void emitDust(const Block& block, float chance, int32_t type, int32_t r, int32_t g, int32_t b, float y);
} // namespace production
