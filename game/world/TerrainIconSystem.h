#pragma once

#include <cstdint>

#include "velmar/engine/drawables/ParticleSystem.h"

class Block;
class Event;
class Terrain;

// An icon over a block: a particle record that follows its block.
struct BlockIcon : public Particle {
    int32_t blockId = -1;   // the block's objectId; -1 for none
    int32_t faceIndex = -1; // -1 at the block's centre, 0-5 beside that face
    Block* block = nullptr; // not owned; cleared when the block goes
};

// Small icons over blocks (warnings, markers) that stay on their blocks and
// fade out when hidden or when their block leaves the terrain. Every record
// of this system is a BlockIcon.
class TerrainIconSystem : public ParticleSystem {
public:
    static constexpr int32_t kMineShaftType = 72;

    explicit TerrainIconSystem(Terrain* terrain);
    ~TerrainIconSystem() override;

    Particle* createParticle() override;
    void updateParticle(Particle* particle, int32_t index) override;

    // Stops following the old terrain (its icons die) and follows the new one.
    virtual void attachToTerrain(Terrain* newTerrain);
    virtual void onBlockRemoved(Event* event);
    // Null for a block that is gone or going.
    virtual BlockIcon* showIcon(Block* block, int32_t kind);
    virtual void hideIcon(Block* block, int32_t kind);
    // Every icon of the block (of the kind, unless negative) fades out where it is.
    virtual void hideIconsOf(int32_t blockId, int32_t kind);
    virtual BlockIcon* createIcon(Block* block);

    float iconLift = 5.0f; // how far an icon floats beyond the block's face
    Terrain* terrain = nullptr;

protected:
    Particle* newParticleRecord() override;
    void deleteParticleRecord(Particle* particle) override;
};
