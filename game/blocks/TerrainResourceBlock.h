#pragma once

#include <string>

#include "game/blocks/Block.h"

// The mineral deposit (type 80): natural ground that mining blocks draw from,
// dressed as the ground around it.
class TerrainResourceBlock : public Block {
public:
    // With a terrain the deposit holds 200-400 minerals (synchronised draw).
    TerrainResourceBlock(Terrain* terrain, int32_t typeId);

    // Always saved with its amount.
    bool hasFaceAddOns() override;
    // Chooses the crystal for the world's rare mineral (its turn drawn from
    // the synchronised generator), then sizes it by the amount.
    void onAddedToTerrain() override;
    // Only the amount icon goes; built counts are left alone.
    void onRemovedFromTerrain() override;
    // Amount and ground type; a negative amount read back is taken as empty.
    void readSaveRecord(const uint8_t* record) override;
    void writeSaveRecord(uint8_t* record) const override;

    // Below 1 or 80: the generated type of the cell. A type that is not
    // natural falls back to the generated type as well.
    virtual void setGroundType(int32_t type);

    // Only a natural block: takes its type and the materials of its faces.
    virtual void copyGroundFrom(const Block* block);
    virtual int32_t getMineralAmount() const;
    // At most what is left; a deposit at 0 keeps its cell.
    virtual int32_t takeMinerals(int32_t n);
    virtual void setMineralAmount(int32_t n);

    // The crystal's model file for a rare mineral, "" for none.
    static const char* crystalModelFor(const std::string& rareMineral);

    int32_t mineralAmount = 0;
    int32_t groundType = 0;
    // The crystal shown on top: model file ("" none), turn about the vertical
    // axis in degrees and scale, which shrinks as the deposit is mined.
    std::string crystalModel;
    float crystalRotation = 0.0f;
    float crystalScale = 0.0f;
};
