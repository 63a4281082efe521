#pragma once

#include "game/world/GameActionController.h"

class Block;
class BlockFace;
class TerrainCharacter;

// The game's controller: resolves each record's owner and target in the world
// (checking that the acting player may act on the owner) and hands the record over.
class CVGameActionController : public GameActionController {
public:
    CVGameActionController();
    ~CVGameActionController() override;

    void writeActionPayload(int32_t code) override;
    void readActionPayload(int32_t sender, int32_t code, const uint8_t* bytes, int32_t size) override;
    bool executeAction(const TurnActionRecord& action) override;

    virtual TerrainCharacter* findCharacter(int32_t kind, int32_t id);
    virtual Block* findBlock(int32_t kind, int32_t id, int32_t x, int32_t y, int32_t z);
    virtual BlockFace* findBlockFace(int32_t kind, int32_t id, int32_t x, int32_t y, int32_t z);

    // Whether a player may act through a block: one of its own, one of its
    // team's, or one that belongs to nobody.
    static bool playerMayUseBlock(int32_t player, const Block* block);
    // Whether a player may act through a character: its own character or bot.
    static bool playerMayUseCharacter(int32_t player, const TerrainCharacter* character);

private:
    bool executeBlockAction(const TurnActionRecord& action);
    bool executeCharacterAction(const TurnActionRecord& action);
    void readPlayerRecordPayload(int32_t sender, int32_t code, const uint8_t* bytes, int32_t size);
    void readModificationsPayload(int32_t sender, const uint8_t* bytes, int32_t size);
};
