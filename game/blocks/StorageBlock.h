#pragma once

#include <vector>

#include "game/blocks/Block.h"

// The wooden crate (82) and the large crate (122): a store of gold and
// minerals that players put resources into (action 29) and take them out of
// (action 28). Its produced item is the content, capped in total.
class StorageBlock : public Block {
public:
    static constexpr int32_t kWoodenCrateType = 82;
    static constexpr int32_t kLargeCrateType = 122;
    static constexpr int32_t kCrateCapacity = 250;
    // Bytes 24-31 of the saved record: the first four entries of the content.
    static constexpr size_t kRecordAmountsOffset = 24;
    static constexpr size_t kRecordAmounts = 4;

    StorageBlock(Terrain* terrain, int32_t typeId);

    void init() override;
    void readSaveRecord(const uint8_t* record) override;
    void writeSaveRecord(uint8_t* record) const override;
    // Replaces the content by the given amount (capped) and releases it.
    void setProducedItem(GameCurrencyAmount* item) override;
    // A copy of the content, which is emptied; the caller owns the copy.
    GameCurrencyAmount* takeProducedItem() override;
    bool doGameAction(const TurnActionRecord& action) override;

    // The amount an action's parameters ask for: p1-p4 for the first four
    // storable currencies. A peer's negative or non-finite value asks for none.
    static GameCurrencyAmount* amountFromParams(const TurnActionRecord& action);

    int32_t storageCapacity = 64000;

    // Whether the amount fits into the room left under the cap.
    bool fits(const GameCurrencyAmount& amount) const;
    // Whether the player stays within every currency's maximum after the amount.
    static bool playerCanHold(const GameCurrencyAmount& amount, int32_t player);

private:
    bool put(const TurnActionRecord& action);
    bool get(const TurnActionRecord& action);
    void emptyContent();
};
