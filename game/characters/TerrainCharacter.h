#pragma once

#include <cstdint>

#include "game/items/Destructable.h"
#include "game/items/Stats.h"
#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/scene/DisplayObject.h"

class Block;
class BlockFace;
class GameWeapon;
class Terrain;
struct TurnActionRecord;

// A character of the block world as the terrain, its queries and the path
// search see it: where it is and which cell it holds, its team and ids, and
// the movement state they read. The character classes build on it.
class TerrainCharacter : public Destructable<Stats<DisplayObject>> {
public:
    static constexpr int32_t kRemovedEvent = 72802;

    TerrainCharacter();
    ~TerrainCharacter() override;

    virtual Vec3 getPosition() const;
    // 47.5 x size x the vertical scale.
    virtual float getHeight() const;
    // The position / 50: the current cell as floats.
    virtual Vec3 getCellPosition() const;
    virtual Vec3 getOccupiedCell() const;
    virtual void setOccupiedCell(float cx, float cy, float cz, bool flag);
    // The face index 0-5 it stands on.
    virtual int32_t getOccupiedFace() const;
    // True while it climbs (the player character).
    virtual bool hasOccupiedFace() const;
    virtual bool isAirborne() const;
    virtual bool isImmobilized() const;
    // Counts requests up (1) and down (0), never below 0.
    virtual void setImmobilized(int32_t on);
    // Ignored while immobilised; adds while airborne, else sets. The clamp
    // keeps x and z within 15 and y within 20.
    virtual void applyVelocity(bool clamp, float vx, float vy, float vz);
    // In water: the cell's block is liquid or the cell is below the water level.
    virtual bool isInWater() const;
    // The head's cell as well.
    virtual bool isSubmerged() const;
    virtual void updateWaterState();
    virtual void onLand();
    // A hit from a weapon (null: no attacker) with its status effects, armour
    // and invulnerability, then the hit-point mix-in's damage.
    virtual void takeDamageFrom(GameWeapon* attacker, float damage, float dx, float dy, float dz);
    // The character's own per-turn update (the terrain's turn update calls it).
    virtual void updateTurn();
    virtual bool isNonPlayerCharacter() const;
    virtual bool doGameAction(const TurnActionRecord& action);
    virtual bool doCharacterTargetAction(const TurnActionRecord& action, TerrainCharacter* character);
    virtual bool doBlockTargetAction(const TurnActionRecord& action, Block* block);
    virtual bool doBuildAction(const TurnActionRecord& action, BlockFace* face);

    Terrain* terrain = nullptr; // not owned
    int8_t team = 0;            // 0 nobody, 2 the enemies
    int32_t objectId = -1;
    int32_t characterId = -1;
    int32_t playerNumber = -1;
    float radius = 20.0f;
    float size = 1.0f;
    bool airborne = false;
    bool jumping = false;
    bool collecting = false;
    int32_t immobilizeCount = 0;
    Vec3 velocity;
    Vec3 occupiedCell{-1.0f, -1.0f, -1.0f};
    int32_t occupiedFace = 0;
    float pushResistance = 0.0f; // 1 or more: never pushed
    int32_t walkMode = 0;        // 0-3, read by the path search
    // The path search may use faces of any attach level, not only those above 0.
    bool anyAttachLevel = false;
    // The local player's own character: screen picks never return it.
    bool localPlayer = false;
    bool targetable = true;
    bool inWater = false;
    bool submerged = false;
};
