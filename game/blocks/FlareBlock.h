#pragma once

#include <cstdint>

#include "game/blocks/Block.h"

// A launcher (type 78) standing on a floor: each Use sends one flare straight
// up, which flashes the screen when it reaches the top of the world. It holds
// three; a paid Reload fills it again.
class FlareBlock : public Block {
public:
    static constexpr int32_t kType = 78;

    FlareBlock(Terrain* terrain, int32_t typeId);
    ~FlareBlock() override;

    // The local team gets the Use and Reload actions.
    void init() override;
    // A count outside 0 to the capacity is brought into it.
    void readSaveRecord(const uint8_t* record) override;
    void writeSaveRecord(uint8_t* record) const override;
    bool doGameAction(const TurnActionRecord& action) override;

    virtual void reload();
    virtual bool needsReload() const;

    int32_t flaresLeft = 3;
    int32_t flareCapacity = 3;
    GameCurrencyAmount* reloadCost = nullptr; // owned

private:
    bool launch(const TurnActionRecord& action);
};
