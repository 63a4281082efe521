#pragma once

#include <cstdint>

#include "game/blocks/BlockTypeWord.h"
#include "velmar/engine/core/Object.h"

class BlockFace;
class TerrainCharacter;

// What a face can carry: armour plating (150), a ladder (153). Owned by its
// face; counted in the catalogue's built counts while attached.
class BlockFaceAddOn : public Object {
public:
    static constexpr int32_t kArmour = 150;
    static constexpr int32_t kLandMine = 151;
    static constexpr int32_t kDepthCharge = 152;
    static constexpr int32_t kLadder = 153;
    static constexpr int32_t kLight = 155;

    // Costs and climbing are copied from the face, then the type's own values.
    BlockFaceAddOn(BlockFace* face, int32_t type);
    ~BlockFaceAddOn() override;

    virtual void init();
    virtual void onAttached();
    virtual void onDetached(bool flag);
    // The face's attach level is at least 2; side faces only where so marked.
    virtual bool canAttachTo(const BlockFace* face) const;
    virtual void onCharacterEnter(TerrainCharacter* character);
    virtual void onCharacterExit(TerrainCharacter* character);

    int32_t getType() const { return typeWord.typeId; }

    bool sidesOnly = false;
    BlockFace* face; // not owned
    int32_t objectId;
    BlockTypeWord typeWord;
    uint8_t climbCostPercent;
    uint8_t moveCostPercent;
    bool climbable;
    uint8_t attachLevel = 1;
    float damageFactor = 1.0f;
    float damageAddend = 0.0f;
};

// Null for a type without an add-on class.
BlockFaceAddOn* createFaceAddOn(BlockFace* face, int32_t type, int32_t team, int32_t owner);
