#pragma once

#include <cstdint>
#include <string>

#include "game/blocks/BlockTypeWord.h"
#include "velmar/engine/core/Object.h"

class BlockFace;
class TerrainCharacter;
class TerrainModel;

// What a face can carry: armour plating (150), a ladder (153), the traps
// (151 land mine, 152 depth charge, TrapAddOn) and the small light (155,
// LightAddOn). Owned by its face; counted in the catalogue's built counts
// while attached. Made only by createFaceAddOn.
class BlockFaceAddOn : public Object {
public:
    static constexpr int32_t kArmour = 150;
    static constexpr int32_t kLandMine = 151;
    static constexpr int32_t kDepthCharge = 152;
    static constexpr int32_t kLadder = 153;
    static constexpr int32_t kLight = 155;

    // Costs and climbing are copied from the face, then the type's own values;
    // a face whose block stands in a terrain gets the type's model.
    BlockFaceAddOn(BlockFace* face, int32_t type);
    ~BlockFaceAddOn() override;

    // ---- virtual operations, in slot order ----
    virtual void init();
    virtual void onAttached();
    virtual void onDetached(bool flag);
    // Drops the current model; a non-empty name with a terrain makes a new
    // one, turned and placed one unit out from the face centre.
    virtual void setModelName(const std::string& name);
    virtual void removeModel();
    // The face's attach level is at least 2; side faces only where so marked.
    virtual bool canAttachTo(const BlockFace* face) const;
    virtual void translate(float dx, float dy, float dz);
    virtual void onCharacterEnter(TerrainCharacter* character);
    virtual void onCharacterExit(TerrainCharacter* character);

    int32_t getType() const { return typeWord.typeId; }
    int32_t getTeam() const { return typeWord.team; }
    int32_t getOwner() const { return typeWord.owner; }

    bool sidesOnly = false;
    BlockFace* face; // not owned
    TerrainModel* model = nullptr;
    int32_t objectId;
    BlockTypeWord typeWord;
    uint8_t climbCostPercent;
    uint8_t moveCostPercent;
    bool climbable;
    uint8_t attachLevel = 1;
    float damageFactor = 1.0f;
    float damageAddend = 0.0f;

protected:
    // The face's block, when it stands in a terrain.
    bool inTerrain() const;
};

// Turn and offset of an add-on's model on a face of that direction.
struct AddOnPlacement {
    float rotationX, rotationY;
    float offsetX, offsetY, offsetZ;
};
AddOnPlacement addOnPlacement(int32_t direction);

// Null for a type without an add-on class. Team and owner are stamped before init.
BlockFaceAddOn* createFaceAddOn(BlockFace* face, int32_t type, int32_t team, int32_t owner);
// The sound of a hit on the add-on (free generator); without one the default impact.
std::string getAddOnImpactSound(const BlockFaceAddOn* addOn);
