#pragma once

#include <cstdint>

#include "game/world/Terrain.h"
#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/scene/DisplayObject.h"

// What the terrain's queries and the path search read and set of a character
// of the world. The characters themselves (players, soldiers, enemies, bots)
// derive from it and replace the operations they answer differently.
class TerrainCharacter : public DisplayObject {
public:
    // The state placeCharacterAt gives a character that lands.
    static constexpr int16_t kLandedState = 320;

    explicit TerrainCharacter(Terrain* terrain);
    ~TerrainCharacter() override;

    virtual Terrain* getTerrain() const { return terrain; }
    // The node's own position (Object3D x, y, z); setPosition moves it.
    virtual Vec3 getPosition() const { return Vec3{x, y, z}; }
    // Height in world units: 47.5 x size x model scale.
    virtual float getHeight() const;
    // The position / 50: the current cell as three floats.
    virtual CellCoords getCellPosition() const;
    virtual CellCoords getOccupiedCell() const { return occupiedCell; }
    virtual void setOccupiedCell(float x, float y, float z, int32_t flag);
    // The face index 0-5 of the occupied cell's block it stands on.
    virtual int32_t getOccupiedFace() const { return occupiedFace; }
    virtual bool isImmobilized() const { return immobilizeCount != 0; }
    virtual bool isAirborne() const { return airborne; }
    virtual void setVelocity(const Vec3& value) { velocity = value; }
    virtual void updateWaterState();
    // The landing handler; nothing in the base.
    virtual void onLand() {}
    virtual bool isDead() const { return dead; }
    virtual bool isLocalPlayer() const { return localPlayer; }

    int32_t getCharacterId() const { return characterId; }
    int32_t getTeam() const { return team; }
    int32_t getWalkMode() const { return walkMode; }
    bool allowsAnyAttachLevel() const { return anyAttachLevel; }

    Terrain* terrain;
    Vec3 velocity;
    CellCoords occupiedCell{-1.0f, -1.0f, -1.0f};
    int32_t occupiedFace = 0;
    int32_t characterId = -1;
    int8_t team = 0;
    // 0-3: which faces the path search may use (TerrainPath).
    int32_t walkMode = 2;
    // Faces of any attach level may be stood on, not only those above 0.
    bool anyAttachLevel = false;
    int32_t immobilizeCount = 0;
    bool airborne = false;
    bool jumping = false;
    bool dead = false;
    bool localPlayer = false;
    bool inWater = false;
    float size = 1.0f;
    float modelScale = 1.0f;
};
