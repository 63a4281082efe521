#pragma once

#include "game/blocks/Block.h"

// A farm (type 74) or a crop (115-118): it grows with game time and light and
// a character eats it to regain hit points. The farm picks its crop from the
// ground it is placed on.
class FoodBlock : public ActiveBlock {
public:
    static constexpr int32_t kEatAction = 28;
    static constexpr float kGrowthTime = 240.0f;

    enum CropKind : int32_t { NoCrop = -1, Rice = 0, BerryTree = 1, Wheat = 2 };

    FoodBlock(Terrain* terrain, int32_t typeId);
    ~FoodBlock() override;

    void init() override;
    void onAddedToTerrain() override;
    void applyObjectStats() override;
    bool canBeAddedAt(int32_t x, int32_t y, int32_t z) override;
    GameCurrencyAmount* takeProducedItem() override;
    bool doGameAction(const TurnActionRecord& action) override;
    void updateTurn() override;
    void readSaveRecord(const uint8_t* record) override;
    void writeSaveRecord(uint8_t* record) const override;

    virtual void addGrowth(float amount, float seconds);
    // Clamped to 0..1 and tweened there on the turn clock.
    virtual void setGrowth(float value, float seconds);
    virtual float getGrowth() const;

    // The saved record keeps growth as whole hundredths.
    static int32_t growthToRecord(float growth);
    // A stored value outside 0-100 is brought back into range.
    static float growthFromRecord(int32_t stored);

    float growth = 0.0f;
    int32_t cropKind = NoCrop;
    bool scalesHeightOnly = false;
    float growthTime = 0.0f;
    int32_t nourishment = 100;

private:
    // Eaten or harvested: nothing of the growth is left, a running tween included.
    void clearGrowth();
    void chooseCrop();
    void scaleModel();
};
