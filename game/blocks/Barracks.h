#pragma once

#include <cstdint>
#include <string>

#include "game/blocks/BlockStructure.h"
#include "game/items/Upgradable.h"
#include "velmar/engine/math/Vec3.h"

class Block;
class ParticleSystem;
class Terrain;
class TerrainModel;

// The fortress to defend: 18 blocks around an anchor that carries the
// barracks model with its four doors, one pool of hit points raised by two
// upgrades, attack warnings, and event 12373 when it is destroyed.
//
// Made unplaced: the blocks hold their offsets (0-2, 0-1, 0-2) as cells until
// Terrain::placeStructureAt puts the structure's corner at a cell.
class Barracks : public Upgradable<BlockStructure> {
public:
    static constexpr int32_t kKilledEvent = 12373;
    static constexpr int32_t kMaxLevel = 3;
    static constexpr float kHitPointsPerLevel = 1500.0f;

    explicit Barracks(Terrain* terrain);
    ~Barracks() override;

    // The pooled damage rule, then the warnings (display only).
    bool takeDamage(int32_t damageType, float amount, float piercing) override;
    void kill() override;
    void releaseBlocks() override;
    void destroyWithBlocks() override;
    void removeBlock(Block* block) override;
    void onLevelChanged(int32_t previousLevel) override;

    virtual void stopPulse();
    // (-1, -1, -1) without an anchor.
    virtual Vec3 getAnchorCell();
    virtual Vec3 getAnchorPosition();
    // The free door cell nearest a cell; (-1, -1, -1) when every door is blocked.
    virtual Vec3 findNearestDoor(int32_t x, int32_t y, int32_t z);
    virtual Vec3 findNearestDoorAlt(int32_t x, int32_t y, int32_t z);
    virtual bool isDoorCell(int32_t x, int32_t y, int32_t z);
    virtual bool isDoorCellAlt(int32_t x, int32_t y, int32_t z);
    // The barracks block on the side that faces a world point.
    virtual Block* getDoorToward(const Vec3& point);
    virtual void openDoor(const Vec3& point);
    virtual void closeDoor(const Vec3& point);
    // Once per turn, right after the terrain's turn update.
    virtual void update();

    // The door model ("door1"-"door4") on the side facing a world point.
    std::string doorNameToward(const Vec3& point);
    // The barracks model while the anchor still carries it, else null.
    TerrainModel* getBarracksModel() const;

    int32_t lastWarningTime = 0;
    Block* anchorBlock = nullptr;           // owned by the terrain
    TerrainModel* barracksModel = nullptr;  // the anchor's model
    TerrainModel* decorationModel = nullptr;
    ParticleSystem* decorationGlow = nullptr;

protected:
    // Whole seconds since the epoch: the warnings' clock.
    virtual int32_t wallClockSeconds() const;
    virtual void showWarning(const std::string& text);

private:
    void buildModel(Block* anchor);
    void addDecoration();
    void forgetAnchor();
    void playDoor(const Vec3& point, float speed);
    void updateDecorationLights(int32_t wholeSeconds);

    int32_t decorationTurns = 0;  // turns the decoration has lived through
};
