#pragma once

#include "game/blocks/Block.h"

// One cell of a door column: two door cells (86) that open by themselves for
// the player's side and a door top (87) above them, held together by a door
// structure whose lowest block carries the door's model and does the
// watching for the whole column.
class DoorBlock : public ActiveBlock {
public:
    static constexpr int32_t kDoorType = 86;
    static constexpr int32_t kDoorTopType = 87;
    static constexpr const char* kModelName = "door.vqb2";
    static constexpr const char* kSoundName = "barracks_door.wav";

    DoorBlock(Terrain* terrain, int32_t typeId);

    bool canBeAddedAt(int32_t x, int32_t y, int32_t z) override;
    // A lower door cell built in a built world builds the rest of its column,
    // or takes itself out again: a door stands whole or not at all.
    void onAddedToTerrain() override;
    void setStructure(BlockStructure* structure) override;
    void updateTurn() override;

    virtual void open();
    virtual void close();
    virtual bool isOpen() const;

    bool opened = false;
    float triggerDistance = 150.0f;
    bool doorPanel;

private:
    void buildColumn();
    // Sets opened, passable and shootThrough together and plays the swing.
    void swing(bool toOpen);
};

// The block is a door cell (86), not a door top.
bool isDoorPanel(const Block* block);
