#pragma once

#include <cstdint>
#include <vector>

#include "game/blocks/Block.h"

class TerrainPlayerCharacter;

// A numbered pad (type 79): a player character that steps onto it while it
// is powered is moved on top of the pad it sends to. The first two pads of a
// built world pair up by themselves; later ones send to the first until
// their owner aims them elsewhere with the Target action.
class TeleporterBlock : public Block {
public:
    static constexpr int32_t kType = 79;

    TeleporterBlock(Terrain* terrain, int32_t typeId);
    ~TeleporterBlock() override;

    void destroy() override;
    void init() override;
    void readSaveRecord(const uint8_t* record) override;
    void writeSaveRecord(uint8_t* record) const override;
    void markForDeletion(bool queue) override;
    bool doFaceTargetAction(const TurnActionRecord& action, BlockFace* face) override;

    // Takes the pad off the list of pads once; links to it stay.
    virtual void unregisterTeleporter();
    virtual bool isInTeleporterList() const;
    // Moves the character on top of the linked pad; false (and nothing moved)
    // when either pad is unpowered or covered, there is no such pad, or the
    // character has no room there.
    virtual bool teleport(TerrainPlayerCharacter* character);

    int32_t teleporterId = 0;
    int32_t linkedTeleporterId = 0; // 0 or less: none
    bool inTeleporterList = false;

private:
    bool isUsable() const;
};

// Every pad of the running game in creation order, and the last number given out.
extern std::vector<TeleporterBlock*> teleporters;
extern int32_t teleporterIdCounter;
